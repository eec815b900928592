#include "NimbraCore/BundleInfo.h"

#include "NimbraCore/ClientIdentity.h"

namespace nimbra {

const BundleInfo& BundleInfo::mainBundle()
{
    static const BundleInfo bundle = [] {
        const QString channel = QStringLiteral(ORLENTIS_DISTRIBUTION_CHANNEL);
        BundleInfo info;
        info.identifier = QStringLiteral(ORLENTIS_BUNDLE_ID);
        info.infoDictionary.insert(QString::fromUtf16(kShortVersionKey), QStringLiteral(ORLENTIS_VERSION));
        info.infoDictionary.insert(QString::fromUtf16(kVersionKey), QStringLiteral(ORLENTIS_BUILD_NUMBER));
        info.infoDictionary.insert(QString::fromUtf16(ClientIdentity::defaultChannelInfoKey), channel);
        info.infoDictionary.insert(QString::fromUtf16(kOrlentisChannelKey), channel);
        return info;
    }();
    return bundle;
}

std::optional<QString> BundleInfo::stringValue(const QString& key) const
{
    const auto it = infoDictionary.constFind(key);
    if (it == infoDictionary.constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

} // namespace nimbra
