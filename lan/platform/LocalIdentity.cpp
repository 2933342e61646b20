#include "LocalIdentity.h"

#include <QFile>
#include <QList>
#include <QSysInfo>

QString sambaWorkgroup(const QByteArray &smbConf)
{
    // smb.conf: "[section]" headers, "key = value" lines, comments from '#' or ';' at the start
    // of a line, and a backslash at the end of a line continues it. Keys and section names
    // ignore case and blanks.
    QString section;
    QString workgroup;
    QByteArray pending;
    const QList<QByteArray> lines = smbConf.split('\n');
    for (const QByteArray &raw : lines) {
        QByteArray line = raw.trimmed();
        if (line.endsWith('\\')) {
            pending += line.chopped(1) + ' ';
            continue;
        }
        line = (pending + line).trimmed();
        pending.clear();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            const int end = line.indexOf(']');
            section = QString::fromUtf8(line.mid(1, end < 0 ? -1 : end - 1)).trimmed().toLower();
            continue;
        }
        if (section != QLatin1String("global"))
            continue;
        const int equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QString key = QString::fromUtf8(line.left(equals)).remove(QLatin1Char(' ')).toLower();
        if (key == QLatin1String("workgroup"))
            workgroup = QString::fromUtf8(line.mid(equals + 1)).trimmed();
    }
    return workgroup;
}

QString ownWorkgroup()
{
    QFile conf(QStringLiteral("/etc/samba/smb.conf"));
    QString workgroup;
    if (conf.open(QIODevice::ReadOnly))
        workgroup = sambaWorkgroup(conf.readAll());
    return workgroup.isEmpty() ? QStringLiteral("WORKGROUP") : workgroup;
}

QString ownComputerName()
{
    return QSysInfo::machineHostName().section(QLatin1Char('.'), 0, 0);
}
