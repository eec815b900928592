#include "CameraPersistence/SpaceConfigurationSummary.h"

namespace orlentis {

namespace {

QString counted(qsizetype count, const QString& singular, const QString& plural)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? singular : plural);
}

} // namespace

QString SpaceConfigurationSummary::description() const
{
    QStringList items{counted(cameras, QStringLiteral("camera"), QStringLiteral("cameras")),
                      counted(groups, QStringLiteral("group"), QStringLiteral("groups")),
                      counted(folders, QStringLiteral("folder"), QStringLiteral("folders"))};
    if (uniFiProtectSystems > 0)
        items.append(counted(uniFiProtectSystems, QStringLiteral("UniFi Protect system"), QStringLiteral("UniFi Protect systems")));
    if (rhombusOrganizations > 0)
        items.append(counted(rhombusOrganizations, QStringLiteral("Rhombus organization"), QStringLiteral("Rhombus organizations")));
    if (rules > 0)
        items.append(counted(rules, QStringLiteral("automation"), QStringLiteral("automations")));
    return items.join(QStringLiteral(", "));
}

} // namespace orlentis
