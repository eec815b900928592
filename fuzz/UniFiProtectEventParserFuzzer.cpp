#include "CameraProtect/UniFiProtectEventParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// A sequence of event-feed messages: each record is a feed byte (even: events, odd: devices), a
// 16-bit big-endian length and the message. Updates always come as descriptor/event pairs for
// one bound camera record, and the occurrence memory stays within its bounds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using orlentis::UniFiProtectEventParser;
    const QUuid first(QStringLiteral("{11111111-1111-4111-8111-111111111111}"));
    const QUuid second(QStringLiteral("{22222222-2222-4222-8222-222222222222}"));
    UniFiProtectEventParser parser(QStringLiteral("FUZZ"), {{QStringLiteral("a"), {first, second}}, {QStringLiteral("b"), {second}}});
    const auto now = nimbra::Date::fromSecondsSince1970(1'700'000'000);
    std::size_t offset = 0;
    for (int count = 0; count < 64 && offset + 3 <= size; ++count) {
        const auto feed = data[offset] % 2 == 0 ? UniFiProtectEventParser::Feed::events : UniFiProtectEventParser::Feed::devices;
        const std::size_t length = std::min<std::size_t>((std::size_t(data[offset + 1]) << 8) | data[offset + 2], size - offset - 3);
        const QByteArrayView message(data + offset + 3, qsizetype(length));
        offset += 3 + length;
        const auto updates = parser.parse(message, feed, now);
        if (!updates)
            continue;
        if (updates->size() % 2 != 0)
            std::abort();
        for (std::size_t i = 0; i < updates->size(); i += 2) {
            const auto* descriptor = std::get_if<orlentis::EventStreamDescriptorUpdate>(&(*updates)[i]);
            const auto* event = std::get_if<orlentis::CameraEvent>(&(*updates)[i + 1]);
            if (!descriptor || !event || descriptor->cameraID != event->cameraID || descriptor->descriptor.id != event->typeID
                || (event->cameraID != first && event->cameraID != second) || !event->routingValid)
                std::abort();
        }
        if (parser.occurrenceCount() > UniFiProtectEventParser::kOccurrenceLimit)
            std::abort();
    }
    return 0;
}
