/*
 * Tests WS-Discovery message handling in two layers. The first layer feeds hand-built SOAP
 * envelopes, XAddrs lists and metadata documents straight to the WsDiscoveryMessages parsers and
 * checks what each one keeps or rejects. The second layer runs WsDiscoverySource::discover on a
 * worker thread against FakeWsdHost, which listens on loopback and answers in the way its Mode
 * asks. Discovery blocks its own thread, so the test thread must keep its event loop turning until
 * the worker finishes, or the fake host never answers. Each scenario checks what was found, how
 * many metadata requests arrived, and that the decoy server got no connection.
 */
#include "platform/WsDiscoveryMessages.h"
#include "platform/WsDiscoverySource.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

// The url() helper below strips the first 9 characters, the "urn:uuid:" prefix, so the metadata
// path is the bare UUID.
const QByteArray Endpoint = "urn:uuid:00000000-0000-5000-8000-000000000001";
// These are the types of a computer; rows that pass other types check that non-computers are
// dropped.
const QByteArray ComputerTypes = "wsdp:Device pub:Computer";

// Wraps a SOAP body in an envelope whose namespaces match those the parsers look up.
QByteArray envelope(const QByteArray &relatesTo, const QByteArray &body)
{
    // A null relatesTo leaves out the RelatesTo header entirely, which the "no RelatesTo" row uses
    // to make a reply without one.
    const QByteArray header = relatesTo.isNull()
            ? QByteArray()
            : "<wsa:RelatesTo>" + relatesTo + "</wsa:RelatesTo>";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:wsd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
           "xmlns:wsdp=\"http://schemas.xmlsoap.org/ws/2006/02/devprof\" "
           "xmlns:wsx=\"http://schemas.xmlsoap.org/ws/2004/09/mex\" "
           "xmlns:pub=\"http://schemas.microsoft.com/windows/pub/2005/07\">"
           "<soap:Header><wsa:Action>x</wsa:Action>"
            + header + "</soap:Header><soap:Body>" + body + "</soap:Body></soap:Envelope>";
}

// Builds one ProbeMatch or ResolveMatch; a null xaddrs leaves out the XAddrs element, which forces
// the source to send a Resolve.
QByteArray match(const char *kind, const QByteArray &endpoint, const QByteArray &xaddrs,
                 const QByteArray &types = ComputerTypes)
{
    return QByteArray("<wsd:") + kind + "><wsa:EndpointReference><wsa:Address>" + endpoint
            + "</wsa:Address></wsa:EndpointReference><wsd:Types>" + types + "</wsd:Types>"
            + (xaddrs.isNull() ? QByteArray() : "<wsd:XAddrs>" + xaddrs + "</wsd:XAddrs>")
            + "<wsd:MetadataVersion>1</wsd:MetadataVersion></wsd:" + kind + ">";
}

QByteArray probeMatches(const QByteArray &relatesTo, const QByteArray &matches)
{
    return envelope(relatesTo, "<wsd:ProbeMatches>" + matches + "</wsd:ProbeMatches>");
}

QByteArray resolveMatches(const QByteArray &relatesTo, const QByteArray &matches)
{
    return envelope(relatesTo, "<wsd:ResolveMatches>" + matches + "</wsd:ResolveMatches>");
}

// The computer text goes into pub:Computer inside the host relationship, in the form
// NAME/Workgroup:GROUP or NAME/Domain:NAME.
QByteArray metadata(const QByteArray &computer)
{
    return envelope(
            "urn:uuid:1",
            "<wsx:Metadata><wsx:MetadataSection "
            "Dialect=\"http://schemas.xmlsoap.org/ws/2006/02/devprof/Relationship\">"
            "<wsdp:Relationship Type=\"http://schemas.xmlsoap.org/ws/2006/02/devprof/host\">"
            "<wsdp:Host><wsa:EndpointReference><wsa:Address>"
                    + Endpoint
                    + "</wsa:Address></wsa:EndpointReference><wsdp:Types>pub:Computer"
                      "</wsdp:Types><wsdp:ServiceId>"
                    + Endpoint + "</wsdp:ServiceId><pub:Computer>" + computer
                    + "</pub:Computer></wsdp:Host></wsdp:Relationship>"
                      "</wsx:MetadataSection></wsx:Metadata>");
}

// The classic nested-entity bomb, and an external entity naming a local file.
const QByteArray EntityBomb = "<?xml version=\"1.0\"?><!DOCTYPE soap:Envelope ["
                              "<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
                              "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>";
// This prologue is paired with a document that uses &x; where the endpoint or computer name would
// be.
const QByteArray ExternalEntity = "<?xml version=\"1.0\"?><!DOCTYPE soap:Envelope [<!ENTITY x "
                                  "SYSTEM \"file:///etc/passwd\">]>";

// Replaces everything before the root element, meaning the XML declaration, with the given
// prologue, so the DTD comes before soap:Envelope.
QByteArray withPrologue(const QByteArray &prologue, const QByteArray &document)
{
    return prologue + document.mid(document.indexOf("<soap:Envelope"));
}

QString messageIdOf(const QByteArray &message)
{
    // Finds the sender's MessageID so the fake host can echo it as RelatesTo, the way a real host
    // ties its answer to a probe.
    static const QRegularExpression id(QStringLiteral("<wsa:MessageID>([^<]*)</wsa:MessageID>"));
    return id.match(QString::fromUtf8(message)).captured(1);
}

} // namespace

/**
 * A WS-Discovery host on loopback that answers the way a row asks: Probe and Resolve over UDP,
 * metadata over HTTP. A decoy HTTP server on another loopback address counts every connection
 * it gets, which must be none.
 */
class FakeWsdHost : public QObject
{
    Q_OBJECT
public:
    // Each mode changes one step of the exchange; every mode not handled in a switch below gets
    // the normal answer at that step.
    enum Mode {
        MatchWithAddress,
        MatchWithoutAddress,
        DuplicateMatches,
        AddressElsewhere,
        ResolvedElsewhere,
        WrongRelatesTo,
        RedirectElsewhere,
        HugeMetadata,
        SilentMetadata,
        MalformedMetadata,
    };
    Q_ENUM(Mode)

    explicit FakeWsdHost(Mode mode) : m_mode(mode)
    {
        // Port 0 lets the system choose a free port, so several runs can share loopback; the
        // source is pointed at this port later.
        QVERIFY(m_udp.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        QVERIFY(m_http.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        // The decoy sits on a different loopback address from the one that answers. A URL that
        // points at it is therefore never on the answering host and must never be fetched.
        QVERIFY(m_decoy.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        connect(&m_udp, &QUdpSocket::readyRead, this, &FakeWsdHost::answerDatagrams);
        connect(&m_http, &QTcpServer::newConnection, this, &FakeWsdHost::acceptHttp);
        connect(&m_decoy, &QTcpServer::newConnection, this, [this] {
            ++decoyConnections;
            // Only the count matters, so the connection is dropped at once.
            delete m_decoy.nextPendingConnection();
        });
    }

    // This is the port the test gives the source as its probe port in place of the multicast one.
    quint16 udpPort() const { return m_udp.localPort(); }

    // Both counters are written on the test thread and read only after the worker has finished.
    int decoyConnections = 0;
    int httpRequests = 0;

private:
    QByteArray url(const QTcpServer &server) const
    {
        return "http://" + server.serverAddress().toString().toLatin1() + ':'
                + QByteArray::number(server.serverPort()) + "/" + Endpoint.mid(9);
    }

    void answerDatagrams()
    {
        // A burst can queue several datagrams before one readyRead is handled, so all of them are
        // drained here.
        while (m_udp.hasPendingDatagrams()) {
            QHostAddress from;
            quint16 port = 0;
            QByteArray data(int(m_udp.pendingDatagramSize()), '\0');
            m_udp.readDatagram(data.data(), data.size(), &from, &port);
            const QByteArray id = messageIdOf(data).toUtf8();
            QByteArray answer;
            // The trailing '<' matches only the end of the Action text, so
            // "/discovery/ProbeMatches" would not count as a probe.
            if (data.contains("/discovery/Probe<")) {
                switch (m_mode) {
                // With no XAddrs in the match, the source has to Resolve the endpoint before it
                // can fetch metadata.
                case MatchWithoutAddress:
                case ResolvedElsewhere:
                    answer = probeMatches(id, match("ProbeMatch", Endpoint, QByteArray()));
                    break;
                case DuplicateMatches:
                    // Sends two matches for one endpoint, and sends the whole datagram here and
                    // again below, so the same endpoint arrives four times; the row expects one
                    // HTTP request.
                    answer = probeMatches(id,
                                          match("ProbeMatch", Endpoint, url(m_http))
                                                  + match("ProbeMatch", Endpoint, url(m_http)));
                    m_udp.writeDatagram(answer, from, port);
                    break;
                case AddressElsewhere:
                    answer = probeMatches(
                            id, match("ProbeMatch", Endpoint, url(m_decoy) + " http://pc1:5357/x"));
                    break;
                case WrongRelatesTo:
                    // The reply does not name the probe's MessageID, so the source must ignore it.
                    answer = probeMatches("urn:uuid:someone-else",
                                          match("ProbeMatch", Endpoint, url(m_http)));
                    break;
                default:
                    answer = probeMatches(id, match("ProbeMatch", Endpoint, url(m_http)));
                }
            } else if (data.contains("/discovery/Resolve<")) {
                // ResolvedElsewhere answers the Resolve with the decoy URL, so the source must
                // refuse to fetch it.
                answer = resolveMatches(
                        id,
                        match("ResolveMatch", Endpoint,
                              m_mode == ResolvedElsewhere ? url(m_decoy) : url(m_http)));
            }
            // A datagram that is neither a Probe nor a Resolve gets no answer.
            if (!answer.isEmpty())
                m_udp.writeDatagram(answer, from, port);
        }
    }

    void acceptHttp()
    {
        // Each connection collects its bytes in m_requests, because a request can arrive over
        // several reads.
        while (QTcpSocket *socket = m_http.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                m_requests[socket] += socket->readAll();
                const QByteArray &request = m_requests[socket];
                // A request is counted and answered only once its SOAP envelope is complete.
                if (!request.contains("</soap:Envelope>"))
                    return;
                ++httpRequests;
                respond(socket);
            });
        }
    }

    // The normal answer is the metadata for PC1 in TESTGROUP; each mode below changes the status,
    // the headers or the body.
    void respond(QTcpSocket *socket)
    {
        QByteArray status = "200 OK";
        QByteArray extra;
        QByteArray body = metadata("PC1/Workgroup:TESTGROUP");
        switch (m_mode) {
        case SilentMetadata:
            // Nothing is written and the socket stays open, so the source has to give up by its
            // own time limit; the request was already counted.
            return;
        case RedirectElsewhere:
            // A redirect to the decoy; decoyConnections staying at zero shows the redirect is not
            // followed.
            status = "302 Found";
            extra = "Location: " + url(m_decoy) + "\r\n";
            body.clear();
            break;
        case HugeMetadata:
            // Over 1 MiB of padding inside the computer name makes the document exceed what the
            // source will take.
            body = metadata("PC1/Workgroup:TESTGROUP" + QByteArray(1 << 20, ' '));
            break;
        case MalformedMetadata:
            // Dropping the last 20 bytes cuts off closing tags, so the XML cannot parse.
            body.chop(20);
            break;
        default:
            break;
        }
        // Content-Length comes from the final body, so even the cut-off and oversized bodies are
        // framed correctly over HTTP.
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/soap+xml\r\n" + extra
                      + "Content-Length: " + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    const Mode m_mode;
    QUdpSocket m_udp;
    QTcpServer m_http;
    QTcpServer m_decoy;
    // Holds the partial request bytes per socket until the envelope closes.
    QHash<QTcpSocket *, QByteArray> m_requests;
};

class tst_WsDiscovery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parseMatches_data();
    void parseMatches();
    void metadataUrl_data();
    void metadataUrl();
    void parseMetadata_data();
    void parseMetadata();
    void outgoingMessagesEscapeEndpoint();
    void discoverFromFakeHost_data();
    void discoverFromFakeHost();
    void discoverWithNothingAnswering();
};

// resolve picks the match kind given to the parser; parsed is whether a reply comes back at all.
// endpoints lists the matches that were kept, and firstXAddrs is the address list of the first
// one.
void tst_WsDiscovery::parseMatches_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("resolve");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QStringList>("endpoints");
    QTest::addColumn<QStringList>("firstXAddrs");

    const QByteArray id = "urn:uuid:probe-1";
    // One probe match with no XAddrs, reused by most rows that change the envelope around it.
    const QByteArray one = match("ProbeMatch", Endpoint, QByteArray());
    const QByteArray good = probeMatches(id, one);
    const QStringList ep {QString::fromLatin1(Endpoint)};

    QTest::newRow("match without addresses") << good << false << true << ep << QStringList();
    // XAddrs is split on whitespace, so leading, trailing and doubled spaces give no empty
    // entries.
    QTest::newRow("match with two addresses")
            << probeMatches(id,
                            match("ProbeMatch", Endpoint, " http://10.0.0.5:5357/a  http://x/ "))
            << false << true << ep << QStringList {"http://10.0.0.5:5357/a", "http://x/"};
    // Only the prefixes change and the namespace URIs stay the same, so the parser has to go by
    // namespace and not by prefix.
    QTest::newRow("other prefixes, same namespaces") << QByteArray(good)
                                                                .replace("soap:", "s12:")
                                                                .replace("xmlns:soap", "xmlns:s12")
                                                                .replace("wsd:", "d:")
                                                                .replace("xmlns:wsd", "xmlns:d")
                                                     << false << true << ep << QStringList();
    QTest::newRow("resolve match")
            << resolveMatches(id, match("ResolveMatch", Endpoint, "http://a/")) << true << true
            << ep << QStringList {"http://a/"};
    // A message of the wrong kind still parses, but none of its matches are kept.
    QTest::newRow("resolve match read as probe match")
            << resolveMatches(id, match("ResolveMatch", Endpoint, "http://a/")) << false << true
            << QStringList() << QStringList();
    // A match whose types lack pub:Computer is dropped without failing the whole message.
    QTest::newRow("printer, not a computer")
            << probeMatches(id, match("ProbeMatch", Endpoint, "http://a/", "wsdp:Device p:Printer"))
            << false << true << QStringList() << QStringList();
    QTest::newRow("match without endpoint")
            << probeMatches(id, match("ProbeMatch", "", "http://a/")) << false << true
            << QStringList() << QStringList();
    // A reply without RelatesTo is rejected as a whole.
    QTest::newRow("no RelatesTo") << probeMatches(QByteArray(), one) << false << false
                                  << QStringList() << QStringList();
    QTest::newRow("cut-off XML") << good.left(good.size() - 30) << false << false << QStringList()
                                 << QStringList();
    QTest::newRow("empty datagram")
            << QByteArray() << false << false << QStringList() << QStringList();
    QTest::newRow("binary noise") << QByteArray("\x00\xff\xfe<\x01", 5) << false << false
                                  << QStringList() << QStringList();
    // The nested entities expand to 10, then 80, then 640 characters. A document with such a DTD
    // must be refused, not expanded.
    QTest::newRow("entity bomb in a DTD")
            << withPrologue(EntityBomb, QByteArray(good).replace("urn:uuid:0", "&c;")) << false
            << false << QStringList() << QStringList();
    QTest::newRow("external entity")
            << withPrologue(ExternalEntity, QByteArray(good).replace(Endpoint, "&x;")) << false
            << false << QStringList() << QStringList();
    QTest::newRow("undeclared entity") << QByteArray(good).replace(Endpoint, "&x;") << false
                                       << false << QStringList() << QStringList();
    // Padding of MaxDatagramBytes alone, with the envelope around it, puts the datagram over the
    // cap.
    QTest::newRow("over the size cap") << QByteArray(good).replace(
            "<soap:Body>", "<soap:Body>" + QByteArray(WsDiscoveryMessages::MaxDatagramBytes, ' '))
                                       << false << false << QStringList() << QStringList();
    QTest::newRow("root is not a SOAP envelope")
            << QByteArray(good).replace("http://www.w3.org/2003/05/soap-envelope", "urn:other")
            << false << false << QStringList() << QStringList();
    // Forty extra nested elements inside the match are enough to exceed the depth the parser
    // allows.
    QTest::newRow("nested far too deep") << QByteArray(good).replace(
            "<wsd:MetadataVersion>",
            QByteArray("<a>").repeated(40) + QByteArray("</a>").repeated(40)
                    + "<wsd:MetadataVersion>")
                                         << false << false << QStringList() << QStringList();
    // One match more than MaxMatchesPerMessage rejects the whole message, not just the extra
    // match.
    QTest::newRow("more matches than allowed")
            << probeMatches(id, one.repeated(WsDiscoveryMessages::MaxMatchesPerMessage + 1))
            << false << false << QStringList() << QStringList();
}

void tst_WsDiscovery::parseMatches()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, resolve);
    QFETCH(bool, parsed);
    QFETCH(QStringList, endpoints);
    QFETCH(QStringList, firstXAddrs);

    const auto reply
            = WsDiscoveryMessages::parseMatches(datagram,
                                                resolve ? WsDiscoveryMessages::MatchKind::Resolve
                                                        : WsDiscoveryMessages::MatchKind::Probe);
    QCOMPARE(reply.has_value(), parsed);
    if (!reply)
        return;
    // Every row that parses is built with the same probe id, so RelatesTo can be checked as a
    // constant.
    QCOMPARE(reply->relatesTo, QStringLiteral("urn:uuid:probe-1"));
    QStringList found;
    for (const WsDiscoveryMatch &m : reply->matches)
        found.append(m.endpoint);
    QCOMPARE(found, endpoints);
    // Only the first match's addresses are compared; rows with no kept match skip this check.
    if (!reply->matches.isEmpty())
        QCOMPARE(reply->matches.first().xaddrs, firstXAddrs);
}

void tst_WsDiscovery::metadataUrl_data()
{
    QTest::addColumn<QStringList>("xaddrs");
    QTest::addColumn<QString>("answeredFrom");
    QTest::addColumn<QString>("url");

    // A URL is taken only if it uses http and its host is exactly the answering address. The first
    // such entry in the list wins, and otherwise an empty URL comes back.
    QTest::newRow("address of the answering host")
            << QStringList {"http://10.0.0.5:5357/uuid"} << "10.0.0.5"
            << "http://10.0.0.5:5357/uuid";
    // An IPv4 address mapped into IPv6 counts as the same host as its plain IPv4 form.
    QTest::newRow("answering host given as mapped IPv6")
            << QStringList {"http://10.0.0.5:5357/uuid"} << "::ffff:10.0.0.5"
            << "http://10.0.0.5:5357/uuid";
    QTest::newRow("first address elsewhere, second on the host")
            << QStringList {"http://10.0.0.6:5357/a", "http://10.0.0.5:5357/b"} << "10.0.0.5"
            << "http://10.0.0.5:5357/b";
    QTest::newRow("another host") << QStringList {"http://10.0.0.6:5357/a"} << "10.0.0.5"
                                  << QString();
    QTest::newRow("loopback of the prober")
            << QStringList {"http://127.0.0.1:631/a"} << "10.0.0.5" << QString();
    QTest::newRow("host name") << QStringList {"http://pc1:5357/a"} << "10.0.0.5" << QString();
    QTest::newRow("name that starts like the address")
            << QStringList {"http://10.0.0.5.example.com/a"} << "10.0.0.5" << QString();
    QTest::newRow("address as user name, host elsewhere")
            << QStringList {"http://10.0.0.5@10.0.0.6/a"} << "10.0.0.5" << QString();
    QTest::newRow("https") << QStringList {"https://10.0.0.5/a"} << "10.0.0.5" << QString();
    QTest::newRow("file scheme") << QStringList {"file:///etc/passwd"} << "10.0.0.5" << QString();
    // An IPv6 literal is refused here even though it equals the answering address.
    QTest::newRow("IPv6 address") << QStringList {"http://[fe80::1]:5357/a"} << "fe80::1"
                                  << QString();
    QTest::newRow("not a URL") << QStringList {"http://[broken"} << "10.0.0.5" << QString();
    QTest::newRow("none") << QStringList() << "10.0.0.5" << QString();
}

void tst_WsDiscovery::metadataUrl()
{
    QFETCH(QStringList, xaddrs);
    QFETCH(QString, answeredFrom);
    QFETCH(QString, url);
    // An empty QUrl gives an empty string, which the rows that expect nothing compare against
    // QString().
    QCOMPARE(WsDiscoveryMessages::metadataUrl(xaddrs, QHostAddress(answeredFrom)).toString(), url);
}

void tst_WsDiscovery::parseMetadata_data()
{
    QTest::addColumn<QByteArray>("document");
    // A name can be followed by a Workgroup or a Domain; anything else after the slash, or no
    // slash at all, gives nothing.
    QTest::addColumn<QString>("computer"); // "NAME|GROUP", empty when nothing is taken

    QTest::newRow("workgroup") << metadata("PC1/Workgroup:TESTGROUP") << "PC1|TESTGROUP";
    QTest::newRow("domain") << metadata("PC1/Domain:corp.example.com") << "PC1|corp.example.com";
    // XML entities of the document itself are decoded, so &amp; becomes &.
    QTest::newRow("escaped ampersand in the group")
            << metadata("PC1/Workgroup:R&amp;D") << "PC1|R&D";
    QTest::newRow("no separator") << metadata("PC1") << "";
    QTest::newRow("unknown kind") << metadata("PC1/NotJoined") << "";
    QTest::newRow("empty name") << metadata("/Workgroup:TESTGROUP") << "";
    QTest::newRow("empty group") << metadata("PC1/Workgroup:") << "";
    QTest::newRow("control character in the name") << metadata("PC\x01"
                                                               "1/Workgroup:WG")
                                                   << "";
    QTest::newRow("backslash in the name") << metadata("..\\PC1/Workgroup:WG") << "";
    QTest::newRow("slash in the group") << metadata("PC1/Workgroup:W/G") << "";
    // A name of 64 characters is already too long.
    QTest::newRow("name of 64 characters") << metadata(QByteArray(64, 'A') + "/Workgroup:WG") << "";
    QTest::newRow("computer outside the host relationship")
            << QByteArray(metadata("PC1/Workgroup:WG")).replace("wsdp:Host>", "wsdp:Other>") << "";
    QTest::newRow("cut-off XML") << metadata("PC1/Workgroup:WG").left(400) << "";
    QTest::newRow("entity bomb in a DTD")
            << withPrologue(EntityBomb, metadata("PC1/Workgroup:&c;")) << "";
    QTest::newRow("external entity")
            << withPrologue(ExternalEntity, metadata("&x;/Workgroup:WG")) << "";
    QTest::newRow("over the size cap")
            << metadata("PC1/Workgroup:WG" + QByteArray(WsDiscoveryMessages::MaxMetadataBytes, ' '))
            << "";
}

void tst_WsDiscovery::parseMetadata()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, computer);
    const auto parsed = WsDiscoveryMessages::parseMetadata(document);
    // When nothing is parsed the result is empty, which matches the rows whose expected string is
    // empty.
    QCOMPARE(parsed ? parsed->computer + u'|' + parsed->group : QString(), computer);
}

// Endpoints come from the network and go back out inside our own XML.
void tst_WsDiscovery::outgoingMessagesEscapeEndpoint()
{
    // The endpoint closes wsa:To, opens an element and ends in a bare ampersand. Inserted raw, it
    // would either add an <evil> element or break the XML.
    const QString hostile = QStringLiteral("urn:x</wsa:To><evil/>&");
    for (const QByteArray &message :
         {WsDiscoveryMessages::resolve(QStringLiteral("urn:uuid:1"), hostile),
          WsDiscoveryMessages::transferGet(QStringLiteral("urn:uuid:1"), hostile)}) {
        // Each message must parse without error and contain no evil element, and the text has to
        // appear in its escaped form.
        QXmlStreamReader xml(message);
        bool sawEvil = false;
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"evil")
                sawEvil = true;
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QVERIFY(!sawEvil);
        QVERIFY(message.contains("urn:x&lt;/wsa:To&gt;&lt;evil/&gt;&amp;"));
    }
}

void tst_WsDiscovery::discoverFromFakeHost_data()
{
    QTest::addColumn<FakeWsdHost::Mode>("mode");
    QTest::addColumn<bool>("found");
    // The expected number of completed metadata requests. Rows that stop before any fetch expect
    // 0; rows where the fetch itself goes wrong expect 1.
    QTest::addColumn<int>("httpRequests");

    QTest::newRow("match with address") << FakeWsdHost::MatchWithAddress << true << 1;
    QTest::newRow("match without address, then resolved")
            << FakeWsdHost::MatchWithoutAddress << true << 1;
    // Even with the endpoint arriving several times, its metadata is fetched once.
    QTest::newRow("same endpoint twice, fetched once")
            << FakeWsdHost::DuplicateMatches << true << 1;
    QTest::newRow("addresses pointing elsewhere") << FakeWsdHost::AddressElsewhere << false << 0;
    QTest::newRow("resolved to elsewhere") << FakeWsdHost::ResolvedElsewhere << false << 0;
    QTest::newRow("answer to someone else's probe") << FakeWsdHost::WrongRelatesTo << false << 0;
    QTest::newRow("metadata redirected elsewhere") << FakeWsdHost::RedirectElsewhere << false << 1;
    QTest::newRow("metadata of 1 MiB") << FakeWsdHost::HugeMetadata << false << 1;
    QTest::newRow("metadata never sent") << FakeWsdHost::SilentMetadata << false << 1;
    QTest::newRow("metadata cut off") << FakeWsdHost::MalformedMetadata << false << 1;
}

void tst_WsDiscovery::discoverFromFakeHost()
{
    QFETCH(FakeWsdHost::Mode, mode);
    QFETCH(bool, found);
    QFETCH(int, httpRequests);

    FakeWsdHost host(mode);
    // The probe goes to the fake host's UDP port on loopback instead of the multicast group.
    WsDiscoverySource::Endpoints endpoints;
    endpoints.probeAddress = QHostAddress(QStringLiteral("127.0.0.1"));
    endpoints.probePort = host.udpPort();
    endpoints.localAddresses = {QHostAddress(QStringLiteral("127.0.0.1"))};
    WsDiscoverySource source(endpoints);

    // As in the program, discovery runs on a worker thread; the fake host answers on this one.
    QList<DiscoveredComputer> result;
    // discover blocks for up to 1500 ms, so it runs on the worker while this thread serves the
    // fake host's sockets.
    std::unique_ptr<QThread> worker(QThread::create([&] { result = source.discover(1500); }));
    worker->start();
    // QTRY_VERIFY_WITH_TIMEOUT keeps processing events while it waits; without that, the fake host
    // would never answer during discovery.
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);

    // No row may cause any connection to the decoy.
    QCOMPARE(host.decoyConnections, 0);
    QCOMPARE(host.httpRequests, httpRequests);
    if (!found) {
        QVERIFY(result.isEmpty());
        return;
    }
    QCOMPARE(result.size(), 1);
    QCOMPARE(result.first().workgroup, QStringLiteral("TESTGROUP"));
    QCOMPARE(result.first().computer, QStringLiteral("PC1"));
    // The address reported is the host that answered on loopback.
    QCOMPARE(result.first().address, QStringLiteral("127.0.0.1"));
}

void tst_WsDiscovery::discoverWithNothingAnswering()
{
    // The socket is bound but never read, so probes reach it and nothing ever answers.
    QUdpSocket silent;
    QVERIFY(silent.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    WsDiscoverySource::Endpoints endpoints;
    endpoints.probeAddress = QHostAddress(QStringLiteral("127.0.0.1"));
    endpoints.probePort = silent.localPort();
    endpoints.localAddresses = {QHostAddress(QStringLiteral("127.0.0.1"))};
    WsDiscoverySource source(endpoints);

    // The result starts with one element, so an empty list afterwards shows that discover really
    // returned with nothing.
    QList<DiscoveredComputer> result {DiscoveredComputer()};
    std::unique_ptr<QThread> worker(QThread::create([&] { result = source.discover(600); }));
    worker->start();
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
    QVERIFY(result.isEmpty());
    // Shows that the probe was sent even though no answer came.
    QTRY_VERIFY(silent.hasPendingDatagrams()); // the probe did go out
}

QTEST_GUILESS_MAIN(tst_WsDiscovery)
#include "tst_wsdiscovery.moc"
