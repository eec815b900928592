#pragma once

#include "CameraProtect/UniFiProtectCameraCandidate.h"

#include <QString>

namespace orlentis {

// One camera of a Protect console as its row shows it: the candidate, whether the library holds
// it already, and whether its streams are still being checked (by the console, or by the page
// before handing it back).
struct UniFiProtectCameraCandidateRow {
    UniFiProtectCameraCandidate candidate;
    bool alreadyAdded = false;
    bool checkingStreams = false;

    QString title() const { return candidate.camera.displayName(); }
    // The row's second line: why the camera cannot be used yet, or what it offers.
    QString detailText() const;

    bool operator==(const UniFiProtectCameraCandidateRow&) const = default;
};

} // namespace orlentis
