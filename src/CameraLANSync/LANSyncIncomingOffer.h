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
    // The sender as the offer names it where its own name would be mistaken for this device's:
    // the name the device list shows for it ("vm #2"), else its name and short identifier. Empty
    // when its name is enough.
    QString senderDistinctName;

    const QString& senderShownName() const { return senderDistinctName.isEmpty() ? sender.name : senderDistinctName; }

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
