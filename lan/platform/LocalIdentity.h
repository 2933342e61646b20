#pragma once

#include <QString>

/**
 * The workgroup that Samba's configuration text names in its [global] section; the empty text
 * when it names none.
 */
QString sambaWorkgroup(const QByteArray &smbConf);

/**
 * The workgroup this computer belongs to: Samba's, when /etc/samba/smb.conf names one, else
 * "WORKGROUP", the usual default of Windows networks. Reads a file; any thread.
 */
QString ownWorkgroup();

/** This computer's name on the LAN: its host name up to the first dot. Any thread. */
QString ownComputerName();
