#include "CameraRhombus/RhombusEventParser.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

// fuzz-link: CameraRhombus

using namespace orlentis;

namespace {

std::vector<EventValue> records(const QJsonArray& array)
{
    std::vector<EventValue> out;
    for (const QJsonValue& item : array)
        if (auto value = EventValue::fromJson(item))
            out.push_back(*value);
    return out;
}

} // namespace

// A sequence of polls as one JSON array of arrays, fed in turn as policy alerts, camera states,
// health alerts and advertised codes to one parser bound to two devices. Checks that memory stays
// bounded, every update pair is a descriptor then an event of the same camera, and the vocabulary
// never fails on any record.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!document.isArray())
        return 0;
    const QUuid cameraA = QUuid::fromString(u"0a000000-0000-4000-8000-000000000001");
    const QUuid cameraB = QUuid::fromString(u"0b000000-0000-4000-8000-000000000002");
    RhombusEventParser parser(QStringLiteral("conn"), {{cameraA, QStringLiteral("dev-1")}, {cameraB, QStringLiteral("dev-1")},
                                                       {cameraA, QStringLiteral("dev-2")}});
    const nimbra::Date received = nimbra::Date::fromSecondsSince1970(1'700'000'000);
    int index = 0;
    for (const QJsonValue& poll : document.array()) {
        const auto input = records(poll.toArray());
        std::vector<EventStreamUpdate> updates;
        switch (index++ % 4) {
        case 0: updates = parser.alertUpdates(input, received, received); break;
        case 1: updates = parser.deviceUpdates(input, received); break;
        case 2: updates = parser.healthUpdates(input, received); break;
        default: {
            QStringList codes;
            for (const EventValue& value : input)
                if (value.string())
                    codes.append(*value.string());
            updates = parser.advertisedUpdates(QStringLiteral("dev-1"), codes);
            break;
        }
        }
        for (std::size_t at = 0; at < updates.size(); ++at) {
            const auto* event = std::get_if<CameraEvent>(&updates[at]);
            if (!event)
                continue;
            const auto* descriptor = at > 0 ? std::get_if<EventStreamDescriptorUpdate>(&updates[at - 1]) : nullptr;
            if (!descriptor || descriptor->cameraID != event->cameraID || descriptor->descriptor.id != event->typeID)
                __builtin_trap();
        }
        if (parser.alerts().size() > RhombusEventParser::kAlertOrderCap)
            __builtin_trap();
        for (const EventValue& value : input) {
            if (const auto* object = value.object()) {
                const QStringList triggers = RhombusEventParser::normalizedTriggers(*object);
                (void)RhombusEventParser::objectClasses(triggers);
                (void)RhombusEventParser::wantsDetails(triggers);
                for (const QString& trigger : triggers)
                    (void)RhombusEventParser::title(trigger);
                for (const auto& [name, member] : *object)
                    (void)RhombusEventParser::fieldTitle(name);
            }
            (void)RhombusEventParser::detailFields(value);
        }
    }
    (void)parser.earliestOpenAlertDate();
    return 0;
}
