#pragma once

#include "CameraPersistence/LibraryFolderState.h"
#include "CameraPersistence/ManagedConfigurationError.h"
#include "CameraPersistence/SpaceConfigurationSnapshot.h"
#include "Models/CameraGroupRecord.h"
#include "Models/CameraRecord.h"
#include "Models/RhombusOrganizationRecord.h"
#include "Models/UniFiProtectSystemRecord.h"

#include <QByteArrayView>
#include <QList>
#include <QUuid>

#include <expected>
#include <optional>

namespace orlentis {

// The members of the automation configuration that a managed document's checks read. The
// automation catalog itself is not in this build; these are read from its stored JSON form.
struct ManagedAutomationConfiguration {
    struct Action {
        QUuid id;
        QString kind;
        std::optional<QString> requestURL;
        QString name;
    };
    struct Rule {
        QUuid id;
        QUuid cameraID;
    };
    struct Assignment {
        QUuid id;
        QUuid ruleID;
        QUuid actionID;
    };
    QList<Action> actions;
    QList<Rule> rules;
    QList<Assignment> assignments;
    QList<QUuid> monitoredCameraIDs;
    QList<QUuid> deviceWideCameraIDs;
};

// The typed records of one managed snapshot, built by validation and dropped after it.
struct ManagedDecodedConfiguration {
    QList<CameraRecord> cameras;
    QList<CameraGroupRecord> groups;
    QList<UniFiProtectSystemRecord> systems;
    QList<RhombusOrganizationRecord> organizations;
    LibraryFolderState folders;
    ManagedAutomationConfiguration automation;
};

// Checks a managed configuration document before any of it is stored, and names it by its bytes
// and by its meaning. Pure; callable from any thread.
struct ManagedSnapshotValidation {
    template <typename T>
    using Result = std::expected<T, ManagedConfigurationError>;

    // Full validation of a downloaded or stored document; the entries keep their bytes.
    static Result<SpaceConfigurationSnapshot> snapshot(QByteArrayView bytes);
    // Entry- and record-level checks of a snapshot already in memory.
    static Result<void> validate(const SpaceConfigurationSnapshot& snapshot);
    static Result<ManagedDecodedConfiguration> decodedConfiguration(const SpaceConfigurationSnapshot& snapshot);

    // Bracket depth of the bytes outside strings, without parsing; stops at the first level
    // beyond the limit.
    static bool exceedsJSONDepth(QByteArrayView bytes, int limit);

    // SHA-256 over framed texts and normalized entries: capture time, entry order, JSON
    // formatting and self-changing fields do not count. 64 lower-case hex digits.
    static QString semanticFingerprint(const SpaceConfigurationSnapshot& snapshot);
    // SHA-256 of exactly the bytes, 64 lower-case hex digits.
    static QString wireSHA256(QByteArrayView bytes);

    // Record checks, in the order validate() runs them.
    static Result<void> validateRecords(const ManagedDecodedConfiguration& configuration);
    static Result<void> validateGroupNames(const ManagedDecodedConfiguration& configuration);
    static Result<void> validateEndpointsAndCredentials(const ManagedDecodedConfiguration& configuration);
    static bool hasFolderCycle(const QList<LibraryFolder>& folders);
    static bool isValidHost(const QString& host);
};

} // namespace orlentis
