#include "OrlentisAutomation/CameraEventsPresentation.h"

#include "Models/CameraEvent.h"
#include "Models/EventValue.h"

#include <QByteArray>
#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace orlentis;

// A sample's rows as the sample page lays them out, from a payload a device chose: never more
// than 512 rows, every value text bounded, and every row's path resolving in the context again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (document.isNull())
        return 0;
    const auto payload = EventValue::fromJson(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
    if (!payload)
        return 0;
    CameraEvent event;
    event.payload = *payload;
    event.native = *payload;
    event.rawPayload = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto fields = automation::sampleFields(event, QStringLiteral("Camera"));
    if (fields.size() > 512)
        std::abort();
    const EventValue context = event.context(QStringLiteral("Camera"));
    for (const auto& field : fields) {
        if (field.value.size() > automation::kFieldValueTextLimit + 1)
            std::abort();
        if (!context.value(field.path))
            std::abort();
        (void)automation::sampleFieldMatches(field, QStringLiteral("a"));
    }
    return 0;
}
