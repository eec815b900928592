#pragma once

#include "Models/CameraEvent.h"

#include <QString>
#include <QUuid>

// A learned event as a device's verbose payload makes it: `fields` named values and a raw body of
// `rawSize` characters, received `serial` seconds into a fixed day so that samples order by it.
inline orlentis::CameraEvent sampleCameraEvent(const QUuid& camera, const QString& typeID, int serial, int fields,
                                               const QString& valueText, int rawSize)
{
    orlentis::CameraEvent event;
    event.id = QUuid::createUuid();
    event.cameraID = camera;
    event.typeID = typeID;
    event.typeName = typeID;
    event.receivedAt = nimbra::Date::fromSecondsSinceReferenceDate(800'000'000 + serial);
    orlentis::EventValue::Object payload;
    for (int i = 0; i < fields; ++i)
        payload.emplace(QStringLiteral("field%1").arg(i), valueText.arg(i));
    event.payload = std::move(payload);
    event.rawPayload = QString(rawSize, u'r');
    event.routingValid = true;
    return event;
}
