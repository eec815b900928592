#include "OrlentisAccounts/EnterpriseFleetCSV.h"

namespace orlentis::EnterpriseFleetCSV {

QString escape(const QString& field)
{
    QString text = field;
    if (!text.isEmpty()) {
        const QChar first = text.front();
        if (first == u'\t' || first == u'+' || first == u'-' || first == u'=' || first == u'@')
            text.prepend(u'\'');
    }
    const bool needsQuotes = text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r');
    if (!needsQuotes)
        return text;
    text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

QString line(const DeviceInventory::Device& device, nimbra::Date now)
{
    return QStringList{escape(device.name), escape(device.model), escape(device.lastSeenAt), escape(device.serial.value_or(QString())),
                       escape(device.fleetDeploymentLabel(now))}
        .join(u',');
}

QString page(const QList<DeviceInventory::Device>& devices, nimbra::Date now)
{
    QString text;
    for (const DeviceInventory::Device& device : devices) {
        text += line(device, now);
        text += u'\n';
    }
    return text;
}

} // namespace orlentis::EnterpriseFleetCSV
