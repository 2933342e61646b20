#pragma once

#include <QString>

/** The DNS-SD service type under which every running copy announces itself. */
inline const char ParlaneServiceType[] = "_parlane._udp";
/** The UDP port that every copy receives messages on. */
constexpr quint16 ParlaneServicePort = 8888;
/** Keys of the announcement's TXT record. */
inline const char ParlaneTxtWorkgroup[] = "workgroup";
inline const char ParlaneTxtComputer[] = "computer";
