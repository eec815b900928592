#pragma once

#include "CameraPersistence/ManagedConfigurationError.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/SpaceConfigurationSnapshot.h"
#include "Models/SpaceID.h"
#include "NimbraCore/Date.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace orlentis {

// Which managed document is in force in a hosted Space and where it came from.
struct ManagedConfigurationOrigin {
    QString wireSHA256;
    QString semanticFingerprint;
    QString organizationID;
    QString urlGeneration;
    SpaceID spaceID;
    nimbra::Date appliedAt;
    QString generationID;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<ManagedConfigurationOrigin> fromJson(const QJsonObject& object);
    bool operator==(const ManagedConfigurationOrigin&) const = default;
};

struct ManagedConfigurationCommitResult {
    std::optional<ManagedConfigurationOrigin> applied; // nothing: unchanged
    bool operator==(const ManagedConfigurationCommitResult&) const = default;
};

// The managed document of one hosted Space, committed so that an interruption at any step leaves
// the old configuration or the new one: the document is stored whole as a generation, a pointer
// names it, the snapshot is projected into the Space's shared keys, a marker records the finished
// projection, the origin says what is in force, and older generations go last. recover() finishes
// or discards what an interruption left. Keeps nothing in memory; does not consult the write lock.
class ManagedConfigurationStore {
public:
    template <typename T>
    using Result = std::expected<T, ManagedConfigurationError>;

    // Commit steps after which a test may stop the process.
    enum class Step { generation, pointer, projection, marker, origin, cleanup };

    ManagedConfigurationStore(std::shared_ptr<OfflineDefaultsStore> store, SpaceID spaceID);

    const SpaceID& spaceID() const { return m_spaceID; }

    std::optional<ManagedConfigurationOrigin> origin() const;
    std::optional<SpaceConfigurationSnapshot> committedSnapshot() const;
    Result<void> recover() const;
    Result<ManagedConfigurationCommitResult> commit(const QByteArray& document, const QString& organizationID,
                                                    const QString& urlGeneration, nimbra::Date appliedAt) const;
    Result<void> removeManagedData() const;
    bool projectionIsIntact() const;

    QString keyPrefix() const;
    QString generationPrefix() const;

    // Test seam: called after each commit step has been written; returning false stops the commit
    // there, as an interruption would.
    void setStepObserver(std::function<bool(Step)> observer) { m_observer = std::move(observer); }

private:
    struct GenerationRecord {
        ManagedConfigurationOrigin origin;
        QByteArray document;
    };

    std::optional<QString> storedText(const QString& key) const;
    std::optional<GenerationRecord> generationRecord(const QString& id) const;
    Result<void> writeVerified(const QByteArray& data, const QString& key) const;
    Result<void> removeVerified(const QString& key) const;
    Result<void> removeGenerations(const std::optional<QString>& keeping) const;
    Result<void> project(const SpaceConfigurationSnapshot& snapshot) const;
    bool reached(Step step) const;

    std::shared_ptr<OfflineDefaultsStore> m_store;
    SpaceID m_spaceID;
    std::function<bool(Step)> m_observer;
};

} // namespace orlentis
