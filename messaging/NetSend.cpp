#include "NetSend.h"

#include <QStringList>

void NetSend(ProgramStarter &starter, const QString &computerName, const QString &address,
             const QByteArray &text)
{
    // smbclient's WinPopup message: the text goes on standard input, so no character of it is
    // ever read as an option or by a shell. Popup messages exist only in SMB1, which the client
    // refuses by default; the option allows it for this one call.
    QStringList arguments {QStringLiteral("-M"), computerName.mid(2)};
    if (!address.isEmpty())
        arguments << QStringLiteral("-I") << address;
    arguments << QStringLiteral("-N") << QStringLiteral("--option=client min protocol=NT1");
    starter.start(QStringLiteral("smbclient"), arguments, text);
}

QString netSendSentence(const QString &computerName)
{
    return QStringLiteral("Message sended using \"Net Send ") + computerName
            + QStringLiteral(" msg\"");
}
