#pragma once

#include "CameraRhombus/RhombusCameraState.h"
#include "CameraRhombus/RhombusRawStream.h"
#include "Models/RhombusCameraReference.h"
#include "Models/RhombusOrganizationRecord.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace orlentis {

// One playable quality of a Rhombus camera with its local stream address.
struct RhombusStreamOption {
    RhombusStreamQuality quality = RhombusStreamQuality::high;
    QUrl url;

    QString id() const { return rawValue(quality); }
    QString title() const { return orlentis::title(quality); }
    bool operator==(const RhombusStreamOption&) const = default;
};

// One camera of a Rhombus organization as offered for the camera library. Its stream options are
// fixed when it is made: high before low, at most one each.
struct RhombusCameraCandidate {
    RhombusOrganizationRecord organization;
    RhombusCameraState camera;
    std::optional<RhombusRawStream> rawStream;
    std::optional<QString> locationName;
    QList<RhombusStreamOption> streams;

    static RhombusCameraCandidate make(RhombusOrganizationRecord organization, RhombusCameraState camera,
                                       std::optional<RhombusRawStream> rawStream, std::optional<QString> locationName);

    // The organization's id in upper case, "-", the camera's uuid.
    QString id() const;
    QString displayName() const { return camera.displayName(); }
    bool hasUsableStream() const { return !streams.isEmpty(); }
    // The high option, else the first one.
    std::optional<RhombusStreamOption> defaultStream() const;
    // The option of that quality, else the default one.
    std::optional<RhombusStreamOption> stream(std::optional<RhombusStreamQuality> quality) const;
    // The link a camera record stores; its quality always names the stream whose address it keeps.
    RhombusCameraReference reference(std::optional<RhombusStreamQuality> quality) const;

    bool operator==(const RhombusCameraCandidate&) const = default;
};

// The cameras of one organization.
struct RhombusOrganizationCameraSnapshot {
    RhombusOrganizationRecord organization;
    QList<RhombusCameraCandidate> cameras;
};

// Why one organization's cameras could not be listed; `message` is the finished sentence.
struct RhombusOrganizationCameraError {
    RhombusOrganizationRecord organization;
    QString message;
    QString errorDescription() const { return message; }
};

} // namespace orlentis
