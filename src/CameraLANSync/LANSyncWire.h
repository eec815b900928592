#pragma once

#include "CameraLANSync/LANSyncDevice.h"
#include "CameraLANSync/LANSyncError.h"
#include "CameraPersistence/SpaceConfigurationSnapshot.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <expected>
#include <optional>

namespace orlentis {

// The receiving side's answer to an offer.
enum class LANSyncOutcome { accepted, declined, busy, incompatible, failed };
QString rawValue(LANSyncOutcome outcome);
std::optional<LANSyncOutcome> lanSyncOutcomeFromRawValue(QStringView text);

// The messages of one exchange, in the order they travel (each one frame):
//   1. sender   → Hello with the SHA-256 of its public key (clear)
//   2. receiver → Hello with its public key (clear)
//   3. sender   → Reveal of its public key, checked against the commitment (clear)
//      Both screens now show the code; the receiving person accepts, the sending one confirms.
//   4. receiver → Ready (sealed) once accepted, or a Result (sealed) saying why not
//   5. sender   → Offer (sealed), only after its own person confirmed and Ready arrived
//   6. receiver → Result (sealed)
// A decode failure is `malformed` with the message's name; unknown keys are ignored.
namespace LANSyncWire {

struct Hello {
    std::int64_t protocolVersion = 0;
    LANSyncDevice device;
    std::optional<QByteArray> publicKey;     // the receiver's (and a version 1 sender's)
    std::optional<QByteArray> keyCommitment; // the sender's: SHA-256 of its public key

    QByteArray encode() const;
    static std::expected<Hello, LANSyncError> decode(QByteArrayView bytes);
};

struct Reveal {
    QByteArray publicKey;
    QByteArray encode() const;
    static std::expected<Reveal, LANSyncError> decode(QByteArrayView bytes);
};

struct Ready {
    QByteArray encode() const;
    static std::expected<Ready, LANSyncError> decode(QByteArrayView bytes);
};

struct Offer {
    SpaceConfigurationSnapshot snapshot;
    QByteArray encode() const;
    static std::expected<Offer, LANSyncError> decode(QByteArrayView bytes);
};

struct Result {
    LANSyncOutcome outcome = LANSyncOutcome::failed;
    std::optional<QString> message;
    QByteArray encode() const;
    static std::expected<Result, LANSyncError> decode(QByteArrayView bytes);
    bool operator==(const Result&) const = default;
};

// "2024-05-01T12:30:05Z": UTC, whole seconds (a fraction is cut off when writing), nothing else read.
QString isoDateText(nimbra::Date date);
std::optional<nimbra::Date> isoDate(QStringView text);

} // namespace LANSyncWire

} // namespace orlentis
