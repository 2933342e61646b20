#include "SmbBrowseSource.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QSet>
#include <QUrl>

#include <libsmbclient.h>

#include <memory>

namespace {

// Configuration, logging and name caches of libsmbclient are process-wide.
QMutex smbMutex;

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
        const QString name = QString::fromUtf8(entry->name).trimmed();
        if (isCleanName(name))
            names.append(name);
    }
    smbc_getFunctionClosedir(context)(context, dir);
    return names;
}

} // namespace

QString SmbBrowseSource::name() const
{
    return QStringLiteral("smb");
}

QList<DiscoveredComputer> SmbBrowseSource::discover(int timeoutMs)
{
    QList<DiscoveredComputer> found;
    const QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&smbMutex);
    const Context context = newContext();
    if (!context || deadline.hasExpired())
        return found;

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
        for (const QString &server : servers) {
            if (seenComputers.contains(server.toUpper()))
                continue;
            seenComputers.insert(server.toUpper());
            found.append({ group, server, QString() });
        }
    }
    return found;
}
