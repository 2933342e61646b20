/*
 * Resolves names by the NetBIOS name service. nameQuery builds one question packet under a random
 * transaction id. resolveIPv4 sends it from a fresh UDP socket to each target, by default the
 * broadcast addresses from broadcastAddresses. It then reads datagrams until the deadline, and
 * parseAnswer accepts only a positive answer that matches the id and the encoded name.
 */
#include "NetbiosResolver.h"

#include <QDeadlineTimer>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QUdpSocket>
#include <QtEndian>

namespace {

constexpr int HeaderBytes = 12;
constexpr int EncodedNameBytes = 34; // length 32, the 32 encoded characters, the root label
constexpr quint16 TypeNB = 0x0020;
constexpr quint16 ClassIN = 0x0001;
constexpr quint16 FlagResponse = 0x8000;
constexpr quint16 OpcodeMask = 0x7800;
constexpr quint16 RcodeMask = 0x000f;
constexpr quint16 NbFlagGroup = 0x8000;

quint16 read16(const QByteArray &data, int offset)
{
    return qFromBigEndian<quint16>(data.constData() + offset);
}

void append16(QByteArray &data, quint16 value)
{
    // Network order, high byte first: 0x0110 appends 0x01 then 0x10.
    data.append(char(value >> 8));
    data.append(char(value & 0xff));
}

bool isNetbiosNameCharacter(QChar c)
{
    static const QString forbidden = QStringLiteral(".\\/:*?\"<>|+=;,");
    // Printable ASCII only, so blanks and control characters are refused as well as the listed
    // punctuation.
    return c.unicode() > 0x20 && c.unicode() < 0x7f && !forbidden.contains(c);
}

QList<QHostAddress> broadcastAddresses()
{
    // Broadcast addresses of up, running, non-loopback IPv4 interfaces, each listed once even when
    // interfaces share one.
    QList<QHostAddress> result;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp)
            || !flags.testFlag(QNetworkInterface::IsRunning)
            || !flags.testFlag(QNetworkInterface::CanBroadcast)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol
                && !entry.broadcast().isNull() && !result.contains(entry.broadcast()))
                result.append(entry.broadcast());
        }
    }
    return result;
}

} // namespace

NetbiosResolver::NetbiosResolver() : m_timeoutMs(DefaultTimeoutMs) { }

NetbiosResolver::NetbiosResolver(const Targets &targets, int timeoutMs)
    : m_targets(targets), m_timeoutMs(timeoutMs)
{
}

QByteArray NetbiosResolver::nameQuery(quint16 id, const QString &name)
{
    // At most 15 characters, as the sixteenth byte holds the suffix.
    if (name.isEmpty() || name.size() > 15)
        return {};
    for (const QChar c : name) {
        if (!isNetbiosNameCharacter(c))
            return {};
    }
    // The name, upper case and padded with blanks to 15 bytes, then the suffix 0x00 of a
    // workstation; each byte becomes two letters 'A' + nibble.
    const QByteArray padded = name.toUpper().toLatin1().leftJustified(15, ' ') + '\0';
    QByteArray query;
    append16(query, id);
    append16(query, 0x0110); // a query, recursion desired, broadcast
    // One question; no answer, authority or additional records.
    append16(query, 1);
    append16(query, 0);
    append16(query, 0);
    append16(query, 0);
    // The label length; with 32 letters and the closing 0 this fills EncodedNameBytes, making a
    // query 12 + 34 + 4 = 50 bytes.
    query.append(char(32));
    for (const char byte : padded) {
        // E.g. 'P' (0x50) becomes "FA" and a blank (0x20) becomes "CA".
        query.append(char('A' + ((uchar(byte) >> 4) & 0x0f)));
        query.append(char('A' + (uchar(byte) & 0x0f)));
    }
    query.append('\0');
    append16(query, TypeNB);
    append16(query, ClassIN);
    return query;
}

QString NetbiosResolver::parseAnswer(const QByteArray &answer, const QByteArray &query)
{
    // The query must hold its header and encoded name, since both are compared below.
    if (query.size() < HeaderBytes + EncodedNameBytes || answer.size() < HeaderBytes)
        return {};
    const quint16 flags = read16(answer, 2);
    // Rejects another transaction, a request, a non-query opcode, a nonzero result code or an
    // answer without records.
    if (read16(answer, 0) != read16(query, 0) || !(flags & FlagResponse) || (flags & OpcodeMask)
        || (flags & RcodeMask) || read16(answer, 6) == 0)
        return {};

    // Skip any questions the answer repeats; each is our name plus type and class.
    int offset = HeaderBytes + read16(answer, 4) * (EncodedNameBytes + 4);
    const QByteArray ourName = query.mid(HeaderBytes, EncodedNameBytes);
    // Name, type, class, TTL and data length (10 bytes) must fit, and the answer's name must equal
    // ours byte for byte.
    if (offset + EncodedNameBytes + 10 > answer.size()
        || answer.mid(offset, EncodedNameBytes) != ourName)
        return {};
    offset += EncodedNameBytes;
    if (read16(answer, offset) != TypeNB || read16(answer, offset + 2) != ClassIN)
        return {};
    // The data length follows type, class and a 4-byte TTL.
    const int length = read16(answer, offset + 8);
    offset += 10;
    // Each entry is 2 flag bytes and a 4-byte address, so a length of 12 holds two entries.
    if (length % 6 != 0 || offset + length > answer.size())
        return {};
    for (int entry = offset; entry < offset + length; entry += 6) {
        const quint32 address = qFromBigEndian<quint32>(answer.constData() + entry + 2);
        // Group names and the zero address are skipped; the first remaining entry wins.
        if (!(read16(answer, entry) & NbFlagGroup) && address != 0)
            return QHostAddress(address).toString();
    }
    return {};
}

QString NetbiosResolver::resolveIPv4(const QString &hostName)
{
    // A random id lets parseAnswer ignore answers to other queries, including those of concurrent
    // calls.
    const QByteArray query
            = nameQuery(quint16(QRandomGenerator::global()->bounded(0x10000)), hostName.trimmed());
    if (query.isEmpty())
        return {};
    const QList<QHostAddress> targets
            = m_targets.addresses.isEmpty() ? broadcastAddresses() : m_targets.addresses;
    if (targets.isEmpty())
        return {};

    QUdpSocket socket; // Qt allows broadcast on every UDP socket
    if (!socket.bind(QHostAddress::AnyIPv4, 0))
        return {};
    bool sent = false;
    for (const QHostAddress &target : targets)
        sent = socket.writeDatagram(query, target, m_targets.port) == query.size() || sent;
    if (!sent)
        return {};

    const QDeadlineTimer deadline(m_timeoutMs);
    while (!deadline.hasExpired()) {
        // Waits at least 1 ms as the remainder nears 0; a timeout loops back to the deadline
        // check, any other socket error ends the call.
        if (!socket.hasPendingDatagrams()
            && !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            if (socket.error() == QAbstractSocket::SocketTimeoutError)
                continue;
            return {};
        }
        while (socket.hasPendingDatagrams()) {
            // readDatagram drops whatever a longer datagram holds beyond this.
            QByteArray answer(576, Qt::Uninitialized); // the largest NetBIOS datagram
            QHostAddress from;
            quint16 port = 0;
            const qint64 size = socket.readDatagram(answer.data(), answer.size(), &from, &port);
            // Only datagrams from the queried port are parsed.
            if (size <= 0 || port != m_targets.port)
                continue;
            answer.truncate(int(size));
            const QString address = parseAnswer(answer, query);
            if (!address.isEmpty())
                return address;
        }
    }
    return {};
}
