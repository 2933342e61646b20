#include "InstanceMarker.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// An abstract Unix socket: its name lives in the kernel only, it can be bound by one socket at
// a time, and it goes away with the last descriptor, so with the process however it ends.
class AbstractSocketMarker : public InstanceMarker
{
public:
    ~AbstractSocketMarker() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    Result create(const QString &name) override
    {
        const QByteArray bytes = name.toUtf8();
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // Leading zero byte: the abstract namespace. The name is not zero-terminated.
        if (bytes.isEmpty() || std::size_t(bytes.size()) > sizeof(address.sun_path) - 1)
            return fail(ENAMETOOLONG);
        std::memcpy(address.sun_path + 1, bytes.constData(), std::size_t(bytes.size()));
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + bytes.size());

        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return fail(errno);
        if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0) {
            const int error = errno;
            ::close(fd);
            return error == EADDRINUSE ? Result::AlreadyExists : fail(error);
        }
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
        return Result::Created;
    }

    QString errorText() const override { return m_errorText; }

private:
    Result fail(int error)
    {
        m_errorText = QString::fromLocal8Bit(std::strerror(error));
        while (m_errorText.endsWith(QLatin1Char('.')) || m_errorText.endsWith(QLatin1Char(' ')))
            m_errorText.chop(1);
        return Result::Failed;
    }

    int m_fd = -1;
    QString m_errorText;
};

} // namespace

std::unique_ptr<InstanceMarker> InstanceMarker::createSystemMarker()
{
    return std::make_unique<AbstractSocketMarker>();
}

QString InstanceMarker::nameForThisUser(const QString &baseName)
{
    return baseName + QLatin1Char('-') + QString::number(::getuid());
}
