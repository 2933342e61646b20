#include "CanberraSoundPlayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <canberra.h>

namespace {

// The freedesktop sound theme's name for an incoming chat message.
const char *const kFallbackEvent = "message-new-instant";

bool isReadableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

} // namespace

QString findSoundFile(const QString &fileName, const QStringList &dirs)
{
    if (fileName.isEmpty())
        return {};
    if (QFileInfo(fileName).isAbsolute())
        return isReadableFile(fileName) ? fileName : QString();
    for (const QString &dir : dirs) {
        const QString path = QDir(dir).filePath(fileName);
        if (isReadableFile(path))
            return path;
    }
    return {};
}

QStringList soundSearchDirs()
{
    // A narrow string, so the folder is plain text in the program file, as a package check reads
    // it.
    return {QDir::currentPath(), QFile::decodeName(PARLANE_DATADIR)};
}

std::unique_ptr<SoundPlayer> SoundPlayer::createSystem()
{
    return std::make_unique<CanberraSoundPlayer>();
}

CanberraSoundPlayer::CanberraSoundPlayer() : m_worker([this] { run(); }) { }

CanberraSoundPlayer::~CanberraSoundPlayer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_queue.clear();
    }
    m_wake.notify_one();
    m_worker.join();
}

void CanberraSoundPlayer::playAsync(const QString &fileName)
{
    // The lookup happens here, so the current directory is the one at the moment of the call.
    Request request {0, findSoundFile(fileName, soundSearchDirs()), QString()};
    if (request.fileName.isEmpty())
        request.eventId = QString::fromLatin1(kFallbackEvent);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        request.id = m_nextId++;
        m_queue.push_back(std::move(request));
    }
    m_wake.notify_one();
}

CanberraSoundPlayer::Playback CanberraSoundPlayer::lastPlayback() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_last;
}

int CanberraSoundPlayer::failures() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failures;
}

void CanberraSoundPlayer::run()
{
    // Opening the context loads the output driver, and starting a sound opens the device; with a
    // sound server that does not answer either can wait, so both stay on this thread.
    ca_context *context = nullptr;
    for (;;) {
        Request request;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                break;
            request = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (!context && ca_context_create(&context) == CA_SUCCESS) {
            ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Parlane",
                                    CA_PROP_APPLICATION_ID, "org.parlane.Parlane", nullptr);
        }
        play(context, request);
    }
    // Stops the sounds still playing; each reports CA_ERROR_DESTROYED to the callback, which
    // still finds this object alive.
    if (context)
        ca_context_destroy(context);
}

void CanberraSoundPlayer::play(ca_context *context, const Request &request)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_last = Playback {request.id, request.fileName, request.eventId, Pending, Pending};
    }
    int result = CA_ERROR_INVALID;
    ca_proplist *props = nullptr;
    if (context && ca_proplist_create(&props) == CA_SUCCESS) {
        if (request.fileName.isEmpty()) {
            ca_proplist_sets(props, CA_PROP_EVENT_ID, kFallbackEvent);
        } else {
            const QByteArray path = QFile::encodeName(request.fileName);
            ca_proplist_sets(props, CA_PROP_MEDIA_FILENAME, path.constData());
        }
        ca_proplist_sets(props, CA_PROP_MEDIA_ROLE, "event");
        ca_proplist_sets(props, CA_PROP_EVENT_DESCRIPTION, "New message");
        // The callback may run before this returns: a short sound on a fast device is over by then.
        result = ca_context_play_full(context, request.id, props, &finishedCallback, this);
        ca_proplist_destroy(props);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (result != CA_SUCCESS)
        ++m_failures;
    if (m_last.id == request.id)
        m_last.started = result;
}

void CanberraSoundPlayer::finishedCallback(ca_context *, quint32 id, int result, void *self)
{
    auto *player = static_cast<CanberraSoundPlayer *>(self);
    std::lock_guard<std::mutex> lock(player->m_mutex);
    if (result != CA_SUCCESS && result != CA_ERROR_DESTROYED)
        ++player->m_failures;
    if (player->m_last.id == id)
        player->m_last.finished = result;
}
