#include "NimbraCore/AppPlatform.h"

#include <utility>

namespace nimbra {

namespace {
struct PlatformTexts {
    AppPlatform platform;
    const char16_t* raw;
    const char16_t* display;
};
constexpr std::array<PlatformTexts, 5> kTexts{{
    {AppPlatform::iPhone, u"ios", u"iPhone"},
    {AppPlatform::iPad, u"ipados", u"iPad"},
    {AppPlatform::mac, u"macos", u"Mac"},
    {AppPlatform::appleTV, u"tvos", u"Apple TV"},
    {AppPlatform::vision, u"visionos", u"Apple Vision Pro"},
}};
} // namespace

QString rawValue(AppPlatform platform)
{
    for (const auto& texts : kTexts) {
        if (texts.platform == platform)
            return QString::fromUtf16(texts.raw);
    }
    return {};
}

std::optional<AppPlatform> appPlatformFromRawValue(QStringView text)
{
    for (const auto& texts : kTexts) {
        if (text == QStringView(texts.raw))
            return texts.platform;
    }
    return std::nullopt;
}

QString displayName(AppPlatform platform)
{
    for (const auto& texts : kTexts) {
        if (texts.platform == platform)
            return QString::fromUtf16(texts.display);
    }
    return {};
}

QStringList displayNames(const QStringList& rawPlatforms)
{
    QStringList names;
    names.reserve(rawPlatforms.size());
    for (const QString& raw : rawPlatforms) {
        if (const auto platform = appPlatformFromRawValue(raw))
            names.append(displayName(*platform));
        else if (raw == u"watchos")
            names.append(QStringLiteral("Apple Watch"));
        else
            names.append(raw);
    }
    return names;
}

AppPlatform iOSDevice(bool isPad, bool runningOnMac)
{
    if (runningOnMac)
        return AppPlatform::mac;
    return isPad ? AppPlatform::iPad : AppPlatform::iPhone;
}

} // namespace nimbra
