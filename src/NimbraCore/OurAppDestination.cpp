#include "NimbraCore/OurAppDestination.h"

#include <array>
#include <utility>

namespace nimbra {

namespace {
constexpr std::array<std::pair<OurAppDestination, const char16_t*>, 3> kDestinationRawValues{{
    {OurAppDestination::appStore, u"appstore"},
    {OurAppDestination::testFlight, u"testflight"},
    {OurAppDestination::website, u"website"},
}};
} // namespace

QString rawValue(OurAppDestination destination)
{
    for (const auto& [value, text] : kDestinationRawValues) {
        if (value == destination)
            return QString::fromUtf16(text);
    }
    return {};
}

QString title(OurAppDestination destination)
{
    switch (destination) {
    case OurAppDestination::appStore:
        return QStringLiteral("App Store");
    case OurAppDestination::testFlight:
        return QStringLiteral("TestFlight");
    case OurAppDestination::website:
        return QStringLiteral("Website");
    }
    return {};
}

std::optional<OurAppDestination> ourAppDestinationFromRawValue(QStringView text)
{
    for (const auto& [value, raw] : kDestinationRawValues) {
        if (text == QStringView(raw))
            return value;
    }
    return std::nullopt;
}

} // namespace nimbra
