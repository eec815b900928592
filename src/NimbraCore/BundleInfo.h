#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace nimbra {

// What a Mac application bundle would carry: its identifier and its information-property-list
// values. The running program's values are compiled in by the build.
struct BundleInfo {
    std::optional<QString> identifier;
    QVariantMap infoDictionary;

    static constexpr const char16_t* kShortVersionKey = u"CFBundleShortVersionString";
    static constexpr const char16_t* kVersionKey = u"CFBundleVersion";
    // The application's own key for its distribution channel (the account client reads it).
    static constexpr const char16_t* kOrlentisChannelKey = u"OrlentisDistributionChannel";

    // This program: ORLENTIS_BUNDLE_ID, ORLENTIS_VERSION, ORLENTIS_BUILD_NUMBER, and the one build
    // channel ORLENTIS_DISTRIBUTION_CHANNEL under both the service family's and the application's key.
    static const BundleInfo& mainBundle();

    // The value of `key` when it is a text, else nothing.
    std::optional<QString> stringValue(const QString& key) const;

    bool operator==(const BundleInfo&) const = default;
};

} // namespace nimbra
