#include "Models/EventStreamStatus.h"

#include <array>

namespace orlentis {

namespace {
constexpr std::array kStateTexts{u"connecting", u"connected", u"reconnecting", u"stopped", u"failed", u"gap"};
}

QString rawValue(EventStreamStatus::State state)
{
    return QString::fromUtf16(kStateTexts[size_t(state)]);
}

std::optional<EventStreamStatus::State> eventStreamStateFromRawValue(QStringView text)
{
    for (size_t i = 0; i < kStateTexts.size(); ++i)
        if (text == kStateTexts[i])
            return EventStreamStatus::State(i);
    return std::nullopt;
}

} // namespace orlentis
