#pragma once

#include "NimbraCore/Date.h"
#include "NimbraCore/Json.h"

#include <QByteArray>
#include <QJsonObject>

namespace orlentis {

// One still image of a camera or group mosaic: JPEG bytes and when the frame was captured.
// Both fields are fixed at construction; the bytes are not checked.
class CameraSnapshot {
public:
    CameraSnapshot(QByteArray jpegData, nimbra::Date capturedAt)
        : m_jpegData(std::move(jpegData)), m_capturedAt(capturedAt)
    {
    }

    const QByteArray& jpegData() const { return m_jpegData; }
    nimbra::Date capturedAt() const { return m_capturedAt; }

    // JSON form: the bytes as base64 text, the date as seconds since 2001. Both keys required.
    QJsonObject toJson() const;
    static nimbra::json::Decoded<CameraSnapshot> fromJson(const QJsonObject& object);

private:
    QByteArray m_jpegData;
    nimbra::Date m_capturedAt;
};

} // namespace orlentis
