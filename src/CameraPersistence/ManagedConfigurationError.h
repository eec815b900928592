#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace orlentis {

// Why a managed configuration document was refused or could not be stored. The description is
// the finished sentence that the administrator sees in the device's result.
struct ManagedConfigurationError {
    enum class Kind {
        unsupportedFormat,
        unsupportedSchema,
        duplicateKey,
        unknownKey,
        unreadable,
        duplicateRecordID,
        unresolvedReference,
        tooManyRecords,
        duplicateGroupNames,
        envelope,
        malformed,
        emptyKey,
        controlCharacterInKey,
        folderCycle,
        jsonTooDeep,
        decodedEntryTooLarge,
        wireTooLarge,
        invalidEndpoint,
        invalidCredential,
        emptyGroupName,
        storageFailure,
    };

    Kind kind = Kind::malformed;
    std::int64_t version = 0; // unsupportedFormat, unsupportedSchema
    QString text;             // the entry key or the record-kind word
    QStringList names;        // duplicateGroupNames, as written
    // invalidEndpoint, invalidCredential: which record and what is wrong with it, so that the
    // person who fixes the configuration can find it among many ("the RTSP camera "Lobby" has ...").
    QString detail;

    static ManagedConfigurationError make(Kind kind) { return {kind, 0, {}, {}, {}}; }
    static ManagedConfigurationError withText(Kind kind, QString text) { return {kind, 0, std::move(text), {}, {}}; }
    static ManagedConfigurationError withDetail(Kind kind, QString detail) { return {kind, 0, {}, {}, std::move(detail)}; }

    QString errorDescription() const;
    bool operator==(const ManagedConfigurationError&) const = default;
};

// Bounds of a managed document; a value equal to a limit passes.
struct ManagedConfigurationLimits {
    static constexpr qint64 maximumWireBytes = 25'165'824;
    static constexpr qint64 maximumDecodedEntryBytes = 16'777'216;
    static constexpr qsizetype maximumRecordsPerType = 10'000;
    static constexpr int maximumJSONDepth = 64;

    static bool exceedsWireByteCount(qint64 count) { return count > maximumWireBytes; }
};

// The entry keys a managed snapshot may carry: the base names of the shared keys the library and
// automation stores own. Local-tier keys never travel in a managed document.
struct ManagedSnapshotRegistry {
    static QString cameraRecords();
    static QString cameraGroups();
    static QString uniFiProtectSystems();
    static QString rhombusOrganizations();
    static QString libraryFolders();
    static QString automation();
    static const QSet<QString>& keys();
};

// The form of a group or room name that decides whether two names are the same: composed,
// trimmed and case-folded; accents and widths stay.
struct ManagedGroupName {
    static QString canonical(QStringView name);
};

} // namespace orlentis
