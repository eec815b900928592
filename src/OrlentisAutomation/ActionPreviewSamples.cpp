#include "OrlentisAutomation/ActionPreviewSamples.h"

#include "Models/LocalizedFormatting.h"
#include "OrlentisAutomation/AutomationTexts.h"
#include "OrlentisAutomation/CameraEventsPresentation.h"


#include <algorithm>

namespace orlentis::ActionPreviewSamples {

QList<CameraEvent> samples(const QList<LearnedCameraEventType>& learnedTypes)
{
    QList<CameraEvent> events;
    for (const auto& type : learnedTypes)
        events.append(QList<CameraEvent>(type.samples.cbegin(), type.samples.cend()));
    std::stable_sort(events.begin(), events.end(),
                     [](const CameraEvent& a, const CameraEvent& b) { return a.receivedAt > b.receivedAt; });
    if (events.size() > kLimit)
        events.resize(kLimit);
    return events;
}

CameraEvent exampleEvent()
{
    CameraEvent event;
    event.id = QUuid::createUuid();
    event.cameraID = QUuid(QStringLiteral("00000000-0000-0000-0000-000000000001"));
    event.provider = CameraEventProvider::onvif;
    event.connectionID = QStringLiteral("example");
    event.typeID = QStringLiteral("example-plate");
    event.typeName = QStringLiteral("License plate");
    event.sourceID = QStringLiteral("example");
    event.phase = CameraEventPhase::occurred;
    event.receivedAt = nimbra::Date::now();
    event.source = EventValue::Object{};
    event.keys = EventValue::Object{};
    event.payload = EventValue::Object{{QStringLiteral("plate"), EventValue::Object{{QStringLiteral("text"), QStringLiteral("EXAMPLE123")}}},
                                       {QStringLiteral("active"), true}};
    event.native = EventValue::Object{
        {QStringLiteral("data"), EventValue::Object{{QStringLiteral("PlateNumber"), QStringLiteral("EXAMPLE123")}}}};
    event.routingValid = true;
    return event;
}

QString exampleCameraName()
{
    return QStringLiteral("Front Gate");
}

QString cameraName(const QUuid& cameraID, const QList<CameraRecord>& cameras)
{
    const auto found = std::find_if(cameras.cbegin(), cameras.cend(),
                                    [&](const CameraRecord& camera) { return camera.id == cameraID; });
    return found != cameras.cend() ? found->name : QStringLiteral("Removed camera");
}

QString optionLabel(const CameraEvent& sample, const QList<CameraRecord>& cameras)
{
    const QString time = localizedDateTimeText(sample.receivedAt, DateTimeStyle::timeWithSeconds);
    return cameraName(sample.cameraID, cameras) + QStringLiteral(" \u00b7 ") + eventDisplayName(sample.typeName)
           + QStringLiteral(" (") + automation::phaseTitle(sample.phase) + QStringLiteral(") \u00b7 ") + time;
}

EventValue previewContext(const QList<LearnedCameraEventType>& learnedTypes, const QList<CameraRecord>& cameras,
                          const std::optional<QUuid>& sampleID)
{
    if (sampleID) {
        for (const CameraEvent& sample : samples(learnedTypes)) {
            if (sample.id == *sampleID)
                return sample.context(cameraName(sample.cameraID, cameras));
        }
    }
    return exampleEvent().context(exampleCameraName());
}

} // namespace orlentis::ActionPreviewSamples
