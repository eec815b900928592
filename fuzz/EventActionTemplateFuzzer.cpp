#include "CameraAutomation/EventActionTemplate.h"
#include "CameraAutomation/CameraEventRuleMatcher.h"
#include "Models/CameraEvent.h"
#include "Models/CameraEventRule.h"
#include "NimbraCore/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace orlentis;

// Templates a user writes and conditions a rule holds, against event data a device sends. The
// input is "<template or condition path>\n<event payload JSON>". Rendering must end in a value or
// a sentence; a JSON body must read back as JSON; the matcher must answer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\n');
    const QString text = QString::fromUtf8(split < 0 ? input : input.left(split));
    EventValue payload;
    if (split >= 0) {
        if (const auto json = nimbra::json::parse(input.mid(split + 1)))
            if (auto value = EventValue::fromJson(*json))
                payload = std::move(*value);
    }
    CameraEvent event;
    event.id = QUuid(0x12345678, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    event.cameraID = QUuid(0x87654321, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    event.typeID = QStringLiteral("motion");
    event.phase = CameraEventPhase::started;
    event.routingValid = true;
    event.payload = payload;
    const EventValue context = event.context(QStringLiteral("Porch"));

    (void)EventActionTemplate::render(text, context);
    if (const auto url = EventActionTemplate::renderURL(text, context);
        url && (!url->isValid() || (url->scheme() != u"http" && url->scheme() != u"https") || url->host().isEmpty()))
        std::abort();
    if (const auto body = EventActionTemplate::renderJSON(text, context); body && !nimbra::json::parse(*body))
        std::abort();

    CameraEventRule rule(QUuid(), event.cameraID, event.typeID, QStringLiteral("Rule"));
    for (const auto comparison : kAllCameraEventComparisons)
        rule.conditions.emplace_back(text, comparison, payload);
    (void)CameraEventRuleMatcher::matches(rule, event, QStringLiteral("Porch"));
    return 0;
}
