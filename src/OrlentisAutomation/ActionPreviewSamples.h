#pragma once

#include "Models/CameraEvent.h"
#include "Models/CameraRecord.h"
#include "Models/LearnedCameraEventType.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QUuid>

#include <optional>

namespace orlentis {

// The events an action editor previews its templates against: the newest stored samples, or a
// fixed example plate event. Nothing is cached; the cap bounds the work of each rebuild.
namespace ActionPreviewSamples {

inline constexpr qsizetype kLimit = 50;

// The samples of every learned type in catalog order, newest received first (stable), at most 50.
QList<CameraEvent> samples(const QList<LearnedCameraEventType>& learnedTypes);
// The example licence-plate event, with a fresh id and receive time each time.
CameraEvent exampleEvent();
QString exampleCameraName();
// The camera's name, or "Removed camera".
QString cameraName(const QUuid& cameraID, const QList<CameraRecord>& cameras);
// "Camera · Title (phase) · time" as the chooser lists a sample: the phase and the seconds tell
// two samples of one type and one minute apart.
QString optionLabel(const CameraEvent& sample, const QList<CameraRecord>& cameras);
// The context of the chosen sample, or of the example when none is chosen or it is gone.
EventValue previewContext(const QList<LearnedCameraEventType>& learnedTypes, const QList<CameraRecord>& cameras,
                          const std::optional<QUuid>& sampleID);

} // namespace ActionPreviewSamples

} // namespace orlentis
