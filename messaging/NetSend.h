#pragma once

#include "platform/ProgramStarter.h"

#include <QByteArray>
#include <QString>

/** The message handed to the computer's popup-message service: computerName is the tree node's
 *  text ("\\NAME"; the two leading characters are dropped), address the dotted IPv4 text (may be
 *  empty: then leave -I out so smbclient finds the name itself), text the message bytes (UTF-8,
 *  CR LF line breaks). Starts smbclient through starter and returns at once; main thread. */
void NetSend(ProgramStarter &starter, const QString &computerName, const QString &address,
             const QByteArray &text);

/** The sentence shown after a net send, naming the node's text. */
QString netSendSentence(const QString &computerName);
