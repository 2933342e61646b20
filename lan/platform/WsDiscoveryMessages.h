#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

/** One ProbeMatch or ResolveMatch: a device's endpoint and the addresses it offers. */
struct WsDiscoveryMatch
{
    QString endpoint; ///< the endpoint reference address, usually "urn:uuid:..."
    QStringList xaddrs; ///< transport addresses (URLs); empty when the match carries none
};

/** A ProbeMatches or ResolveMatches message: the message it answers and its matches. */
struct WsDiscoveryReply
{
    QString relatesTo; ///< the MessageID of the Probe or Resolve this answers
    QList<WsDiscoveryMatch> matches;
};

/** The computer and its workgroup or domain, as the host's metadata names them. */
struct WsDiscoveryComputer
{
    QString computer;
    QString group;
};

/**
 * The WS-Discovery and WS-Transfer messages the discovery source exchanges, built and parsed
 * without any I/O. Every parser takes untrusted bytes from the network: anything malformed,
 * oversized, carrying a document type or entity reference, or not answering our own message
 * gives nothing. Pure functions, safe on any thread.
 */
class WsDiscoveryMessages
{
public:
    /** Largest datagram or metadata document that is parsed at all, in bytes. */
    static constexpr int MaxDatagramBytes = 32 * 1024;
    static constexpr int MaxMetadataBytes = 64 * 1024;
    /** Most matches taken from one datagram. */
    static constexpr int MaxMatchesPerMessage = 64;

    enum class MatchKind { Probe, Resolve };

    /** A fresh message id, "urn:uuid:..." */
    static QString newMessageId();

    /** The multicast Probe for devices. */
    static QByteArray probe(const QString &messageId);
    /** The multicast Resolve of one endpoint. */
    static QByteArray resolve(const QString &messageId, const QString &endpoint);
    /** The WS-Transfer Get of an endpoint's metadata, sent by HTTP POST. */
    static QByteArray transferGet(const QString &messageId, const QString &endpoint);

    /**
     * A ProbeMatches (or ResolveMatches) datagram. Matches without an endpoint, and matches
     * whose types do not name a computer, are left out. Nothing for anything else, including
     * a message that names no message it answers; the caller checks relatesTo.
     */
    static std::optional<WsDiscoveryReply> parseMatches(const QByteArray &datagram, MatchKind kind);

    /**
     * The metadata URL to fetch for a host that answered from `answeredFrom`: the first http
     * address among xaddrs whose host is literally that IPv4 address. Addresses naming any
     * other host, by number or by name, are ignored; gives an empty URL when none is left.
     */
    static QUrl metadataUrl(const QStringList &xaddrs, const QHostAddress &answeredFrom);

    /**
     * The computer named by the "Computer" element of a metadata document,
     * "NAME/Workgroup:WG" or "NAME/Domain:DOM". Nothing for anything else, and for names
     * that are empty, too long or hold control characters or path separators.
     */
    static std::optional<WsDiscoveryComputer> parseMetadata(const QByteArray &document);
};
