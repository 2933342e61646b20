/*
 * Builds the WS-Discovery Probe and Resolve datagrams and the WS-Transfer Get body as SOAP text,
 * and reads ProbeMatches, ResolveMatches and metadata replies back into plain structs. Every
 * parser goes through walkEnvelope, which turns a document into slash-joined element paths with
 * fixed prefixes, so a wanted element is found by comparing whole path strings rather than by
 * tracking namespaces. parseMatches gathers each match between the start and end of its match
 * element, and parseMetadata keeps only the first Computer element and splits it into name and
 * group. metadataUrl ties the URL to fetch to the IPv4 address the match came from. No function
 * keeps state between calls.
 */
#include "WsDiscoveryMessages.h"

#include <QHash>
#include <QUuid>
#include <QXmlStreamReader>

namespace {

// These URIs are written into outgoing envelopes and also compared with the namespace the reader
// reports, so whatever prefix a sender chose, its elements map to the same path.
const QString SoapNs = QStringLiteral("http://www.w3.org/2003/05/soap-envelope");
const QString AddressingNs = QStringLiteral("http://schemas.xmlsoap.org/ws/2004/08/addressing");
const QString DiscoveryNs = QStringLiteral("http://schemas.xmlsoap.org/ws/2005/04/discovery");
const QString DevProfNs = QStringLiteral("http://schemas.xmlsoap.org/ws/2006/02/devprof");
const QString MexNs = QStringLiteral("http://schemas.xmlsoap.org/ws/2004/09/mex");
const QString PubNs = QStringLiteral("http://schemas.microsoft.com/windows/pub/2005/07");

// Real messages nest about ten deep; anything far deeper is not a message we want.
constexpr int MaxDepth = 32;
// Length limits that parseMetadata applies to the computer name and to the workgroup or domain
// name.
constexpr int MaxComputerName = 63;
constexpr int MaxGroupName = 255;

// Any namespace other than these six becomes "?", so such elements still take a place in the path
// but can never equal a path a parser looks for.
QString prefixFor(QStringView ns)
{
    if (ns == SoapNs)
        return QStringLiteral("soap");
    if (ns == AddressingNs)
        return QStringLiteral("wsa");
    if (ns == DiscoveryNs)
        return QStringLiteral("wsd");
    if (ns == DevProfNs)
        return QStringLiteral("wsdp");
    if (ns == MexNs)
        return QStringLiteral("wsx");
    if (ns == PubNs)
        return QStringLiteral("pub");
    return QStringLiteral("?");
}

/**
 * Walks a SOAP document as a list of element paths written with our own prefixes
 * ("soap:Envelope/soap:Body/..."), whatever prefixes the sender chose. onStart and onEnd see
 * the path of the element; onEnd also gets the element's own text. Gives false for anything
 * that is not a well-formed envelope of bounded size and depth, or that holds a document type
 * or an entity reference: such a document is dropped whole.
 */
template<typename Start, typename End>
bool walkEnvelope(const QByteArray &document, int maxBytes, Start onStart, End onEnd)
{
    // The size check comes before any parsing, so an oversized document is never read; an empty
    // one also fails here rather than as an XML error.
    if (document.isEmpty() || document.size() > maxBytes)
        return false;
    QXmlStreamReader xml(document);
    QStringList path;
    // texts runs alongside path, one buffer per open element, so character data goes only to the
    // innermost element and a parent's text never includes its children's.
    QStringList texts;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        // A document type or entity reference fails the whole document rather than being skipped.
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return false;
        case QXmlStreamReader::StartElement: {
            // Checked before pushing, so at most MaxDepth elements are open at once; the 33rd
            // nested start fails.
            if (path.size() >= MaxDepth)
                return false;
            const QString step = prefixFor(xml.namespaceUri()) + u':' + xml.name().toString();
            // Only the root element is checked here: a document whose first element is not a SOAP
            // 1.2 Envelope fails at once.
            if (path.isEmpty() && step != QLatin1String("soap:Envelope"))
                return false;
            // Each entry is the full path from the root, e.g. "soap:Envelope/soap:Body" after the
            // second start element, so callbacks compare whole strings.
            path.append(path.isEmpty() ? step : path.constLast() + u'/' + step);
            texts.append(QString());
            onStart(path.constLast());
            break;
        }
        case QXmlStreamReader::Characters:
            if (!texts.isEmpty())
                texts.last() += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            // Text is trimmed before the callback, so whitespace around an endpoint, RelatesTo or
            // Computer value never reaches the caller.
            onEnd(path.constLast(), texts.constLast().trimmed());
            path.removeLast();
            texts.removeLast();
            break;
        default:
            break;
        }
    }
    // A document cut short sets an error and fails here even though callbacks have already run, so
    // callers must ignore what their callbacks gathered unless this is true.
    return !xml.hasError();
}

bool isCleanName(const QString &name, int maxLength)
{
    if (name.isEmpty() || name.size() > maxLength)
        return false;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || c == u'/' || c == u'\\')
            return false;
    }
    return true;
}

QString envelope(const QString &messageId, const QString &to, const QString &action,
                 const QString &extraHeader, const QString &body)
{
    // QString::arg fills %1 to %9 in order. The To address and message id are escaped, but
    // extraHeader and body go in as markup, so any outside value must be escaped before it reaches
    // them, as resolve does with the endpoint.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                          "<soap:Envelope xmlns:soap=\"%1\" xmlns:wsa=\"%2\" xmlns:wsd=\"%3\" "
                          "xmlns:wsdp=\"%4\">"
                          "<soap:Header><wsa:To>%5</wsa:To><wsa:Action>%6</wsa:Action>"
                          "<wsa:MessageID>%7</wsa:MessageID>%8</soap:Header>"
                          "<soap:Body>%9</soap:Body></soap:Envelope>")
            .arg(SoapNs, AddressingNs, DiscoveryNs, DevProfNs, to.toHtmlEscaped(), action,
                 messageId.toHtmlEscaped(), extraHeader, body);
}

// The fixed To address of multicast discovery messages; transferGet addresses the endpoint itself
// instead.
const QString DiscoveryTo = QStringLiteral("urn:schemas-xmlsoap-org:ws:2005:04:discovery");

} // namespace

QString WsDiscoveryMessages::newMessageId()
{
    // A new id per message is what lets replies be tied to their request through RelatesTo.
    return QLatin1String("urn:uuid:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QByteArray WsDiscoveryMessages::probe(const QString &messageId)
{
    // Asks only for wsdp:Device; whether a device is a computer is decided later from the types
    // each match reports.
    return envelope(messageId, DiscoveryTo, DiscoveryNs + QLatin1String("/Probe"), QString(),
                    QStringLiteral("<wsd:Probe><wsd:Types>wsdp:Device</wsd:Types></wsd:Probe>"))
            .toUtf8();
}

QByteArray WsDiscoveryMessages::resolve(const QString &messageId, const QString &endpoint)
{
    return envelope(messageId, DiscoveryTo, DiscoveryNs + QLatin1String("/Resolve"), QString(),
                    QStringLiteral("<wsd:Resolve><wsa:EndpointReference><wsa:Address>%1"
                                   "</wsa:Address></wsa:EndpointReference></wsd:Resolve>")
                            .arg(endpoint.toHtmlEscaped()))
            .toUtf8();
}

QByteArray WsDiscoveryMessages::transferGet(const QString &messageId, const QString &endpoint)
{
    // ReplyTo is the anonymous address, so the answer comes back in the HTTP response to this
    // POST.
    return envelope(messageId, endpoint,
                    QStringLiteral("http://schemas.xmlsoap.org/ws/2004/09/transfer/Get"),
                    QStringLiteral("<wsa:ReplyTo><wsa:Address>%1/role/anonymous</wsa:Address>"
                                   "</wsa:ReplyTo>")
                            .arg(AddressingNs),
                    QString())
            .toUtf8();
}

std::optional<WsDiscoveryReply> WsDiscoveryMessages::parseMatches(const QByteArray &datagram,
                                                                  MatchKind kind)
{
    // The two reply kinds differ only in the match element's path, so the rest of the parse is
    // shared; every path below hangs off it.
    const QString matchPath = kind == MatchKind::Probe
            ? QStringLiteral("soap:Envelope/soap:Body/wsd:ProbeMatches/wsd:ProbeMatch")
            : QStringLiteral("soap:Envelope/soap:Body/wsd:ResolveMatches/wsd:ResolveMatch");
    const QString addressPath = matchPath + QLatin1String("/wsa:EndpointReference/wsa:Address");
    const QString typesPath = matchPath + QLatin1String("/wsd:Types");
    const QString xaddrsPath = matchPath + QLatin1String("/wsd:XAddrs");

    QString relatesTo;
    QList<WsDiscoveryMatch> matches;
    WsDiscoveryMatch current;
    bool isComputer = false;
    bool tooMany = false;
    const bool wellFormed = walkEnvelope(
            datagram, MaxDatagramBytes,
            [&](const QString &path) {
                // A new match element clears what the previous one left, so endpoint, xaddrs and
                // the computer flag never carry over between matches.
                if (path == matchPath) {
                    current = WsDiscoveryMatch();
                    isComputer = false;
                }
            },
            [&](const QString &path, const QString &text) {
                // A second RelatesTo in the header overwrites the first.
                if (path == QLatin1String("soap:Envelope/soap:Header/wsa:RelatesTo")) {
                    relatesTo = text;
                } else if (path == addressPath) {
                    current.endpoint = text;
                } else if (path == typesPath) {
                    // Types is a space-separated list of qualified names; any entry ending in
                    // ":Computer" counts whatever its prefix, e.g. "wsdp:Device pub:Computer" sets
                    // isComputer.
                    const auto types = QStringView(text).split(u' ', Qt::SkipEmptyParts);
                    for (const QStringView type : types) {
                        if (type.endsWith(QLatin1String(":Computer")))
                            isComputer = true;
                    }
                } else if (path == xaddrsPath) {
                    current.xaddrs = text.split(u' ', Qt::SkipEmptyParts);
                } else if (path == matchPath) {
                    // Runs at each match's end. Once 64 matches are kept, any further match
                    // element, even one that would have been left out, marks the reply as too many
                    // and the whole reply is dropped.
                    if (matches.size() >= MaxMatchesPerMessage)
                        tooMany = true;
                    else if (!current.endpoint.isEmpty() && isComputer)
                        matches.append(current);
                }
            });
    // Without RelatesTo a reply cannot be tied to a request, so it fails even when well formed; a
    // reply with no qualifying matches still succeeds with an empty list.
    if (!wellFormed || tooMany || relatesTo.isEmpty())
        return std::nullopt;
    return WsDiscoveryReply {relatesTo, matches};
}

QUrl WsDiscoveryMessages::metadataUrl(const QStringList &xaddrs, const QHostAddress &answeredFrom)
{
    bool isIPv4 = false;
    const quint32 from = answeredFrom.toIPv4Address(&isIPv4);
    if (!isIPv4)
        return {};
    for (const QString &xaddr : xaddrs) {
        const QUrl url(xaddr, QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != QLatin1String("http"))
            continue;
        // Only a literal address is compared: a name could resolve to any host at all.
        const QHostAddress host(url.host());
        bool hostIsIPv4 = false;
        // The protocol check comes first, and hostIsIPv4 confirms the conversion before the
        // comparison is relied on.
        if (host.protocol() == QAbstractSocket::IPv4Protocol
            && host.toIPv4Address(&hostIsIPv4) == from && hostIsIPv4)
            return url;
    }
    return {};
}

std::optional<WsDiscoveryComputer> WsDiscoveryMessages::parseMetadata(const QByteArray &document)
{
    // Matched as a suffix of a path under the Body, so whatever wraps the Relationship, a Computer
    // element directly under a Host counts.
    const QString suffix = QStringLiteral("/wsdp:Relationship/wsdp:Host/pub:Computer");
    QString computerText;
    bool found = false;
    const bool wellFormed = walkEnvelope(
            document, MaxMetadataBytes, [](const QString &) {},
            [&](const QString &path, const QString &text) {
                // found keeps the first Computer element; later ones are ignored.
                if (!found && path.startsWith(QLatin1String("soap:Envelope/soap:Body/"))
                    && path.endsWith(suffix)) {
                    computerText = text;
                    found = true;
                }
            });
    if (!wellFormed || !found)
        return std::nullopt;

    // The text has the form NAME/Kind:GROUP: e.g. "PC1/Workgroup:HOME" splits at the first slash
    // into "PC1" and "Workgroup:HOME", and the kind is then stripped to leave "HOME".
    const qsizetype slash = computerText.indexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    const QString name = computerText.left(slash).trimmed();
    const QString kindAndGroup = computerText.mid(slash + 1);
    QString group;
    // The kind is matched ignoring case; if neither prefix matches, group stays empty and the name
    // check below rejects it.
    for (const QLatin1String kind : {QLatin1String("Workgroup:"), QLatin1String("Domain:")}) {
        if (kindAndGroup.startsWith(kind, Qt::CaseInsensitive))
            group = kindAndGroup.mid(kind.size()).trimmed();
    }
    if (!isCleanName(name, MaxComputerName) || !isCleanName(group, MaxGroupName))
        return std::nullopt;
    return WsDiscoveryComputer {name, group};
}
