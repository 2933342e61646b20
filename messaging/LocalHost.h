#pragma once

#include <QString>

/**
 * This computer's address as the other computers of the LAN see it, as dotted IPv4 text,
 * looked up anew on every call: the first address outside 127.0.0.0/8 that the lookup of the
 * own host name gives, else the address of the interface holding the default route, else the
 * first interface that is up and not loopback, else 127.0.0.1. Never fails: a host name that
 * does not resolve falls through to the interfaces. Blocking (the lookup may ask DNS); main
 * thread.
 */
QString LocalAddress();

/** This computer's host name as the system reports it. */
QString HostName();
