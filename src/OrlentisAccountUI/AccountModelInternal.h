// What the AccountModel*.cpp files share: the account log and the texts its lines use.
#pragma once

#include "NimbraCore/NimbraLogger.h"
#include "OrlentisAccounts/ServiceStatus.h"

#include <QString>

#include <optional>

namespace orlentis::accountModel {

inline const nimbra::NimbraLogger& logger()
{
    static const nimbra::NimbraLogger kLogger(QStringLiteral("account"));
    return kLogger;
}

inline QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

inline QString prereleaseText(const std::optional<ServiceStatus>& status)
{
    if (!status || !status->isPrerelease)
        return QStringLiteral("unknown");
    return flag(*status->isPrerelease);
}

} // namespace orlentis::accountModel
