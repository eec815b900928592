#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace nimbra {

// The platforms the service names in a promoted application's `platforms`, in declaration order.
enum class AppPlatform { iPhone, iPad, mac, appleTV, vision };

inline constexpr std::array<AppPlatform, 5> kAllAppPlatforms{AppPlatform::iPhone, AppPlatform::iPad, AppPlatform::mac,
                                                             AppPlatform::appleTV, AppPlatform::vision};

// "ios", "ipados", "macos", "tvos", "visionos".
QString rawValue(AppPlatform platform);
// Exactly the raw texts, case-sensitive.
std::optional<AppPlatform> appPlatformFromRawValue(QStringView text);
// "iPhone", "iPad", "Mac", "Apple TV", "Apple Vision Pro".
QString displayName(AppPlatform platform);
// Each raw text mapped in place: a platform's display name, "watchos" as "Apple Watch", any
// other text unchanged.
QStringList displayNames(const QStringList& rawPlatforms);
// `mac` when running on a Mac, else iPad or iPhone.
AppPlatform iOSDevice(bool isPad, bool runningOnMac);

} // namespace nimbra
