#include "CameraRTSP/RtspMethod.h"

#include <array>

namespace orlentis {

namespace {

constexpr std::array<std::pair<RtspMethod, const char16_t*>, 6> kNames{{
    {RtspMethod::options, u"OPTIONS"},
    {RtspMethod::describe, u"DESCRIBE"},
    {RtspMethod::setup, u"SETUP"},
    {RtspMethod::play, u"PLAY"},
    {RtspMethod::getParameter, u"GET_PARAMETER"},
    {RtspMethod::teardown, u"TEARDOWN"},
}};

} // namespace

QString rawValue(RtspMethod method)
{
    for (const auto& [candidate, name] : kNames) {
        if (candidate == method)
            return QString::fromUtf16(name);
    }
    return {};
}

std::optional<RtspMethod> rtspMethodFromRawValue(QStringView text)
{
    for (const auto& [method, name] : kNames) {
        if (text == QStringView(name))
            return method;
    }
    return std::nullopt;
}

} // namespace orlentis
