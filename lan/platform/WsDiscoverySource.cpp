/*
 * Runs one WS-Discovery pass on Qt's event loop and turns the hosts that answer into
 * DiscoveredComputer entries carrying group, name and the sender's IPv4 address. discover builds a
 * Discovery, whose run opens a UDP socket per local IPv4 address, multicasts a Probe and spins a
 * local event loop. Probe matches with transport addresses lead straight to an HTTP metadata
 * fetch; those without send a Resolve, whose matching answer leads to the same fetch. Each
 * finished step calls finishIfDone, which ends the loop once probing, resolving and fetching are
 * all over; otherwise the deadline ends it. m_context owns every connection and timer, so
 * destroying it stops all callbacks.
 */
#include "WsDiscoverySource.h"

#include "WsDiscoveryMessages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTimer>
#include <QUdpSocket>

#include <memory>
#include <vector>

namespace {

constexpr int MaxProbeWindowMs = 2000;
// What is left after the probe window for the last Resolves and metadata fetches; on a LAN
// each takes a few milliseconds.
constexpr int FetchReserveMs = 500;
// How long a Resolve stays pending waiting for its match.
constexpr int ResolveWaitMs = 1000;
// A LAN with more WS-Discovery hosts than this is far beyond what the tree can show usefully;
// the cap keeps a flood of forged matches from turning into a flood of fetches.
constexpr int MaxEndpoints = 256;

// An address to bind, with its interface; the interface is invalid when the caller gave the
// addresses, and then no multicast interface is set.
struct LocalInterface
{
    QHostAddress address;
    QNetworkInterface interface;
};

// Only interfaces that are up, running, multicast-capable and not loopback count; each IPv4
// address on one becomes its own entry, so an interface with two addresses gives two sockets.
QList<LocalInterface> lanInterfaces()
{
    QList<LocalInterface> result;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp)
            || !flags.testFlag(QNetworkInterface::IsRunning)
            || !flags.testFlag(QNetworkInterface::CanMulticast)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                result.append({entry.ip(), iface});
        }
    }
    return result;
}

/** One pass of discovery: the sockets, the hosts heard from and what is still pending. */
class Discovery
{
public:
    // The probe window is half the time or the time less FetchReserveMs, whichever is larger,
    // capped at 2000 ms: 3000 ms gives min(2000, max(1500, 2500)) = 2000, and 800 ms gives
    // min(2000, max(400, 300)) = 400.
    Discovery(const WsDiscoverySource::Endpoints &endpoints, int timeoutMs)
        : m_endpoints(endpoints)
        , m_deadline(timeoutMs)
        , m_probeWindowMs(qMin(MaxProbeWindowMs, qMax(timeoutMs / 2, timeoutMs - FetchReserveMs)))
    {
        // Requests go straight to the host, with no proxy; each reply is deleted by the manager
        // after it finishes.
        m_manager.setProxy(QNetworkProxy::NoProxy);
        m_manager.setAutoDeleteReplies(true);
    }

    QList<DiscoveredComputer> run()
    {
        // With no bound socket nothing can be sent, so the pass ends at once with no results.
        if (!openSockets())
            return {};
        m_probeId = WsDiscoveryMessages::newMessageId();
        const QByteArray probe = WsDiscoveryMessages::probe(m_probeId);
        // The same Probe and id go out on every socket; answers on any socket are checked against
        // that one id.
        for (const auto &socket : m_sockets)
            socket->writeDatagram(probe, m_endpoints.probeAddress, m_endpoints.probePort);

        // After the window closes no more probe matches are taken, and the pass may end if nothing
        // else is pending.
        QTimer::singleShot(m_probeWindowMs, m_context.get(), [this] {
            m_probing = false;
            finishIfDone();
        });
        // The hard stop: the loop quits at the deadline even with Resolves or fetches still
        // pending.
        QTimer::singleShot(qMax<qint64>(0, m_deadline.remainingTime()), m_context.get(),
                           [this] { m_loop.quit(); });
        m_loop.exec();

        // Whatever is still under way is cut off here: no more callbacks into this pass.
        m_context.reset();
        // Replies are aborted only after m_context is gone, so their finished signals reach no
        // slot and cannot change m_found.
        for (QNetworkReply *reply : std::as_const(m_replies))
            reply->abort();
        return m_found;
    }

private:
    bool openSockets()
    {
        QList<LocalInterface> locals;
        // Caller-given local addresses replace interface enumeration.
        if (m_endpoints.localAddresses.isEmpty()) {
            locals = lanInterfaces();
        } else {
            for (const QHostAddress &address : std::as_const(m_endpoints.localAddresses))
                locals.append({address, QNetworkInterface()});
        }
        for (const LocalInterface &local : std::as_const(locals)) {
            auto socket = std::make_unique<QUdpSocket>();
            // Port 0 lets the system choose; an address that cannot be bound is skipped rather
            // than failing the pass.
            if (!socket->bind(local.address, 0))
                continue;
            if (m_endpoints.probeAddress.isMulticast()) {
                // A TTL of 1 keeps the multicast on the local segment; none of this applies to a
                // unicast probe address.
                socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
                if (local.interface.isValid())
                    socket->setMulticastInterface(local.interface);
            }
            QUdpSocket *raw = socket.get();
            // The socket stays owned by m_sockets for the whole pass, so the captured raw pointer
            // is valid while the connection, which hangs on m_context, exists.
            QObject::connect(raw, &QUdpSocket::readyRead, m_context.get(),
                             [this, raw] { readDatagrams(raw); });
            m_sockets.push_back(std::move(socket));
        }
        return !m_sockets.empty();
    }

    void readDatagrams(QUdpSocket *socket)
    {
        while (socket->hasPendingDatagrams()) {
            // One byte more than allowed tells an oversized datagram from one that fits.
            const QNetworkDatagram datagram
                    = socket->receiveDatagram(WsDiscoveryMessages::MaxDatagramBytes + 1);
            const QByteArray data = datagram.data();
            if (data.size() > WsDiscoveryMessages::MaxDatagramBytes)
                continue;
            handleDatagram(socket, data, datagram.senderAddress());
        }
    }

    void handleDatagram(QUdpSocket *socket, const QByteArray &data, const QHostAddress &sender)
    {
        bool isIPv4 = false;
        // An IPv4-mapped IPv6 sender becomes plain IPv4 here; any other sender is dropped, since
        // only IPv4 addresses can pass metadataUrl.
        const QHostAddress from(sender.toIPv4Address(&isIPv4));
        if (!isIPv4)
            return;
        // While probing, a datagram that parses as ProbeMatches for our id is handled as one and
        // goes no further; anything else is tried as a ResolveMatches reply.
        if (m_probing) {
            if (const auto reply
                = WsDiscoveryMessages::parseMatches(data, WsDiscoveryMessages::MatchKind::Probe);
                reply && reply->relatesTo == m_probeId) {
                for (const WsDiscoveryMatch &match : reply->matches)
                    takeProbeMatch(socket, match, from);
                return;
            }
        }
        if (m_resolving.isEmpty())
            return;
        const auto reply
                = WsDiscoveryMessages::parseMatches(data, WsDiscoveryMessages::MatchKind::Resolve);
        if (!reply)
            return;
        // Only a reply to one of our outstanding Resolve ids counts, and only its match for the
        // endpoint that Resolve asked about; the id is removed before the fetch, so a repeated
        // answer does nothing.
        const auto pending = m_resolving.constFind(reply->relatesTo);
        if (pending == m_resolving.constEnd())
            return;
        const QString endpoint = pending.value();
        for (const WsDiscoveryMatch &match : reply->matches) {
            if (match.endpoint != endpoint)
                continue;
            m_resolving.remove(reply->relatesTo);
            fetchMetadata(endpoint, match.xaddrs);
            break;
        }
        finishIfDone();
    }

    void takeProbeMatch(QUdpSocket *socket, const WsDiscoveryMatch &match, const QHostAddress &from)
    {
        // An endpoint is taken once, from whichever address answered first, and at most
        // MaxEndpoints in all; a later answer from elsewhere cannot change the address the fetch
        // is checked against.
        if (m_answeredFrom.contains(match.endpoint) || m_answeredFrom.size() >= MaxEndpoints)
            return;
        m_answeredFrom.insert(match.endpoint, from);
        // With transport addresses in the match the fetch starts now; otherwise a Resolve goes out
        // on the socket the match came in on.
        if (!match.xaddrs.isEmpty()) {
            fetchMetadata(match.endpoint, match.xaddrs);
            return;
        }
        const QString resolveId = WsDiscoveryMessages::newMessageId();
        m_resolving.insert(resolveId, match.endpoint);
        socket->writeDatagram(WsDiscoveryMessages::resolve(resolveId, match.endpoint),
                              m_endpoints.probeAddress, m_endpoints.probePort);
        // If the match came in time the id is already gone and this only re-checks whether the
        // pass is done.
        QTimer::singleShot(ResolveWaitMs, m_context.get(), [this, resolveId] {
            m_resolving.remove(resolveId);
            finishIfDone();
        });
    }

    void fetchMetadata(const QString &endpoint, const QStringList &xaddrs)
    {
        // The Probe's sender decides which URL is acceptable; when none is, nothing is fetched and
        // nothing stays pending.
        const QHostAddress from = m_answeredFrom.value(endpoint);
        const QUrl url = WsDiscoveryMessages::metadataUrl(xaddrs, from);
        if (url.isEmpty())
            return;
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/soap+xml"));
        // Redirects are not followed; a redirect status is not 200, so it yields nothing.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        // What is left of the deadline, at least 1 ms, since a timeout of 0 would disable it.
        request.setTransferTimeout(int(qMax<qint64>(1, m_deadline.remainingTime())));
        QNetworkReply *reply = m_manager.post(
                request,
                WsDiscoveryMessages::transferGet(WsDiscoveryMessages::newMessageId(), endpoint));
        m_replies.insert(reply);
        // A declared length above the cap aborts before the body arrives; the downloadProgress
        // check below catches a body that grows past it without one.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, m_context.get(), [reply] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > WsDiscoveryMessages::MaxMetadataBytes)
                reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, m_context.get(),
                         [reply](qint64 received, qint64) {
                             if (received > WsDiscoveryMessages::MaxMetadataBytes)
                                 reply->abort();
                         });
        QObject::connect(reply, &QNetworkReply::finished, m_context.get(),
                         [this, reply, from] { takeMetadata(reply, from); });
    }

    void takeMetadata(QNetworkReply *reply, const QHostAddress &from)
    {
        m_replies.remove(reply);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status == 200) {
            // Reading one byte past the cap lets parseMetadata reject an oversized body by its
            // size.
            const QByteArray body = reply->read(WsDiscoveryMessages::MaxMetadataBytes + 1);
            if (const auto computer = WsDiscoveryMessages::parseMetadata(body))
                addComputer(*computer, from);
        }
        finishIfDone();
    }

    void addComputer(const WsDiscoveryComputer &computer, const QHostAddress &from)
    {
        // The key ignores case, so "home/pc1" and "HOME/PC1" from two endpoints give one entry
        // with the first address.
        const QString key = computer.group.toUpper() + u'/' + computer.computer.toUpper();
        if (m_seen.contains(key))
            return;
        m_seen.insert(key);
        m_found.append({computer.group, computer.computer, from.toString()});
    }

    void finishIfDone()
    {
        // All three must hold; otherwise the deadline timer set in run ends the loop.
        if (!m_probing && m_resolving.isEmpty() && m_replies.isEmpty())
            m_loop.quit();
    }

    const WsDiscoverySource::Endpoints m_endpoints;
    const QDeadlineTimer m_deadline;
    const int m_probeWindowMs;
    QEventLoop m_loop;
    // Every connection of this pass hangs on m_context, so deleting it ends them all.
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
    QNetworkAccessManager m_manager;
    std::vector<std::unique_ptr<QUdpSocket>> m_sockets;
    QString m_probeId;
    // True until the probe window closes.
    bool m_probing = true;
    QHash<QString, QHostAddress> m_answeredFrom; // endpoint -> who answered the Probe for it
    QHash<QString, QString> m_resolving; // Resolve message id -> endpoint
    // Replies still running; run aborts whatever is left.
    QSet<QNetworkReply *> m_replies;
    QSet<QString> m_seen;
    QList<DiscoveredComputer> m_found;
};

} // namespace

WsDiscoverySource::WsDiscoverySource() = default;

WsDiscoverySource::WsDiscoverySource(const Endpoints &endpoints) : m_endpoints(endpoints) { }

QString WsDiscoverySource::name() const
{
    return QStringLiteral("ws-discovery");
}

QList<DiscoveredComputer> WsDiscoverySource::discover(int timeoutMs)
{
    // Qt's sockets and event loops need the application object; without it (a command-line
    // tool that only scans) this source has nothing to run on.
    if (timeoutMs <= 0 || !QCoreApplication::instance())
        return {};
    // A new Discovery per call, so nothing carries over between calls; the call blocks in its
    // nested event loop until run returns.
    Discovery discovery(m_endpoints, timeoutMs);
    return discovery.run();
}
