#pragma once

#include <QString>

/**
 * This computer's address as the other computers of the LAN see it, as dotted IPv4 text,
 * looked up anew on every call. Throws SocketError when the lookup fails. Blocking; any thread.
 */
QString LocalAddress();

/** This computer's host name as the system reports it. */
QString HostName();
