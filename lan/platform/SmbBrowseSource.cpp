#include "SmbBrowseSource.h"

#include <QDeadlineTimer>
#include <QSet>
#include <QUrl>

#include <libsmbclient.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// libsmbclient's configuration, logging and name caches are process-wide, so one browse runs
// at a time. A browse that overstays its time keeps the turn until libsmbclient returns.
std::mutex turnMutex;
std::condition_variable turnFree;
bool browsing = false;

/** What one browse has found so far, shared by the caller and the browsing thread. */
struct Browse
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    QList<DiscoveredComputer> found;
};

void anonymous(SMBCCTX *, const char *, const char *, char *, int, char *user, int userLength,
               char *password, int passwordLength)
{
    if (userLength > 0)
        user[0] = '\0';
    if (passwordLength > 0)
        password[0] = '\0';
}

void discardLog(void *, int, const char *) { }

struct ContextDeleter
{
    void operator()(SMBCCTX *context) const { smbc_free_context(context, 1); }
};
using Context = std::unique_ptr<SMBCCTX, ContextDeleter>;

Context newContext()
{
    Context context(smbc_new_context());
    if (!context)
        return nullptr;
    SMBCCTX *c = context.get();
    smbc_setDebug(c, 0);
    smbc_setLogCallback(c, nullptr, discardLog);
    smbc_setFunctionAuthDataWithContext(c, anonymous);
    smbc_setOptionUseKerberos(c, 0);
    smbc_setOptionFallbackAfterKerberos(c, 0);
    smbc_setOptionUseCCache(c, 0);
    smbc_setOptionNoAutoAnonymousLogin(c, 0);
    // Browse lists are served over SMB1 only; this context is used for nothing else.
    smbc_setOptionProtocols(c, "NT1", "NT1");
    if (!smbc_init_context(c))
        return nullptr;
    return context;
}

bool isCleanName(const QString &name)
{
    // NetBIOS names have at most 15 characters; a browse list may hold longer comments, never
    // longer names.
    if (name.isEmpty() || name.size() > 15)
        return false;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || c == u'/' || c == u'\\')
            return false;
    }
    return true;
}

/** The names of the entries of one type in a browse list. Blocking. */
QStringList listEntries(SMBCCTX *context, const QByteArray &url, unsigned int type,
                        const QDeadlineTimer &deadline)
{
    QStringList names;
    const qint64 remaining = deadline.remainingTime();
    if (remaining <= 0)
        return names;
    smbc_setTimeout(context, int(qMin<qint64>(remaining, 60000)));
    SMBCFILE *dir = smbc_getFunctionOpendir(context)(context, url.constData());
    if (!dir)
        return names;
    while (const smbc_dirent *entry = smbc_getFunctionReaddir(context)(context, dir)) {
        if (entry->smbc_type != type)
            continue;
        // name is declared as a one-char array that runs on past its end: read it as a C string.
        const QString name = QString::fromUtf8(static_cast<const char *>(entry->name)).trimmed();
        if (isCleanName(name))
            names.append(name);
    }
    smbc_getFunctionClosedir(context)(context, dir);
    return names;
}

/** Blocking: the workgroups of the root, then the servers of each, added as they come. */
void browseLists(Browse &browse, const QDeadlineTimer &deadline)
{
    const Context context = newContext();
    if (!context)
        return;
    QSet<QString> seenGroups;
    const QStringList groups
            = listEntries(context.get(), QByteArrayLiteral("smb://"), SMBC_WORKGROUP, deadline);
    for (const QString &group : groups) {
        if (seenGroups.contains(group.toUpper()))
            continue;
        seenGroups.insert(group.toUpper());
        QSet<QString> seenComputers;
        const QStringList servers = listEntries(
                context.get(), "smb://" + QUrl::toPercentEncoding(group), SMBC_SERVER, deadline);
        std::lock_guard<std::mutex> lock(browse.mutex);
        for (const QString &server : servers) {
            if (seenComputers.contains(server.toUpper()))
                continue;
            seenComputers.insert(server.toUpper());
            browse.found.append({group, server, QString()});
        }
    }
}

} // namespace

QString SmbBrowseSource::name() const
{
    return QStringLiteral("smb");
}

QList<DiscoveredComputer> SmbBrowseSource::discover(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    {
        std::unique_lock<std::mutex> turn(turnMutex);
        if (!turnFree.wait_until(turn, until, [] { return !browsing; }))
            return {};
        browsing = true;
    }

    // libsmbclient bounds the wait for answers, not the connection and name lookups before
    // them (a server that stalls on its own DNS holds a connection for tens of seconds), so
    // the browse runs on a thread of its own and this call leaves when its time is up.
    auto browse = std::make_shared<Browse>();
    std::thread([browse, deadline] {
        browseLists(*browse, deadline);
        {
            std::lock_guard<std::mutex> lock(browse->mutex);
            browse->done = true;
        }
        browse->finished.notify_all();
        {
            std::lock_guard<std::mutex> turn(turnMutex);
            browsing = false;
        }
        turnFree.notify_all();
    }).detach();

    std::unique_lock<std::mutex> lock(browse->mutex);
    browse->finished.wait_until(lock, until, [&] { return browse->done; });
    return browse->found;
}
