#include "OrlentisAccounts/BackendConfiguration.h"

#include "NimbraCore/BundleInfo.h"

#include <QtGlobal>

namespace orlentis {

const BackendConfiguration& BackendConfiguration::production()
{
    static const BackendConfiguration configuration{nimbra::NimbraConfiguration{
        .projectID = QString::fromUtf16(projectID),
        .baseURL = nimbra::NimbraConfiguration::productionBaseURL(),
        .authCallbackScheme = QStringLiteral("com.tessmor.orlentis.auth"),
    }};
    return configuration;
}

const BackendConfiguration& BackendConfiguration::current()
{
    return production();
}

nimbra::ClientIdentity BackendConfiguration::clientIdentity()
{
    auto identity = nimbra::ClientIdentity::current(nimbra::BundleInfo::mainBundle(),
                                                    QString::fromUtf16(nimbra::BundleInfo::kOrlentisChannelKey));
    if (identity.channel.rawValue.isEmpty())
        identity.channel.rawValue = QString::fromUtf16(macAppStoreChannel);
    return identity;
}

} // namespace orlentis
