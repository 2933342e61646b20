#include "SystemNameResolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

QString SystemNameResolver::resolveIPv4(const QString &hostName)
{
    // A name with a NUL in it would be cut short on its way to the resolver and then find
    // some other host.
    if (hostName.isEmpty() || hostName.contains(QChar(0)))
        return QString();

    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *answers = nullptr;
    if (getaddrinfo(hostName.toUtf8().constData(), nullptr, &hints, &answers) != 0)
        return QString();

    QString address;
    for (const addrinfo *a = answers; a && address.isEmpty(); a = a->ai_next) {
        if (a->ai_family != AF_INET || !a->ai_addr)
            continue;
        char text[INET_ADDRSTRLEN];
        const auto *in = reinterpret_cast<const sockaddr_in *>(a->ai_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            address = QString::fromLatin1(text);
    }
    freeaddrinfo(answers);
    return address;
}
