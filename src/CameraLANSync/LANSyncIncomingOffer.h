#pragma once

#include "CameraLANSync/LANSyncDevice.h"
#include "CameraPersistence/SpaceConfigurationSummary.h"
#include "NimbraCore/Date.h"

#include <QUuid>

namespace orlentis {

// A device that wants to send its configuration, waiting for this person's answer. The person
// compares `verificationCode` with the code on the sender's screen; the configuration itself
// travels only after they accept.
struct LANSyncIncomingOffer {
    QUuid id;
    LANSyncDevice sender;
    QString verificationCode;
    nimbra::Date receivedAt;

    bool operator==(const LANSyncIncomingOffer& other) const { return id == other.id; }
};

// The last configuration this device applied.
struct LANSyncReceipt {
    LANSyncDevice sender;
    QString spaceName;
    SpaceConfigurationSummary summary;
    nimbra::Date appliedAt;
    bool operator==(const LANSyncReceipt&) const = default;
};

} // namespace orlentis
