#pragma once

#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/SpaceEntry.h"
#include "Models/SpaceID.h"
#include "Models/CameraVideoSize.h"
#include "NimbraCore/NimbraLogger.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace orlentis {

// Brings any settings store to the current key layout before the Space registry opens: settles
// the Space list and the active Space, and moves a schema-1 store (plain keys from before Spaces)
// into the active Space. Every step can run again after an interruption: targets that hold bytes
// are not rewritten, archive copies stand in for removed old keys, and old keys are removed last.
class StoreMigrator {
public:
    static constexpr std::int64_t currentSchema = 2;
    static constexpr qsizetype historyLimit = 200;

    struct Registry {
        QList<SpaceEntry> spaces;
        SpaceID activeSpaceID;
    };

    struct AutomationMoves {
        QStringList oldKeys;
        QSet<QString> keep;
    };

    // Carries the admission entries of the old account scopes over to a Space; gives how many it carried.
    using AdmissionRekeying = std::function<qsizetype(const SpaceID& target)>;

    StoreMigrator(std::shared_ptr<OfflineDefaultsStore> store, std::optional<SpaceDeviceID> deviceID,
                  std::optional<QString> accountID);

    static OfflineDefaultsKey<std::int64_t> schemaKey();
    // The admission re-keying is a step of its own, recorded apart from the schema, so stores that
    // reached schema 2 before it existed still get it; it remembers the Space the schema-1 store
    // moved into, and stays pending while this device has no identifier.
    static OfflineDefaultsKey<std::optional<SpaceID>> admissionRekeyTargetKey();
    static OfflineDefaultsKey<bool> admissionsRekeyedKey();

    // Stands in for the carry-over of the admission store (tests).
    void setAdmissionRekeying(AdmissionRekeying rekeying) { m_admissionRekeying = std::move(rekeying); }

    Registry run();
    Registry loadRegistry();
    void migrateSchemaOne(const SpaceID& spaceID);
    void rekeyAdmissionsIfPending(const SpaceID& activeSpaceID);
    // Copies the admission entries of "local" and the account to the Space, for the assignments of its configuration.
    qsizetype rekeyAdmissions(const SpaceID& target);
    AutomationMoves migrateAutomation(const SpaceID& spaceID);

    // Sizes that older camera records carried, by camera; records that do not decode are skipped.
    static QMap<QUuid, CameraVideoSize> legacyVideoSizes(const QByteArray& data);

private:
    template <typename V>
    void save(const V& value, const OfflineDefaultsKey<V>& key);
    std::optional<QByteArray> sourceData(const QString& name);
    // Logs "Verification failed for <type>" when the data is present and does not decode.
    bool decodes(const QString& typeName, const std::optional<QByteArray>& data);
    bool verifyMigratedValue(const QString& name, const std::optional<QByteArray>& data);

    std::shared_ptr<OfflineDefaultsStore> m_store;
    std::optional<SpaceDeviceID> m_deviceID;
    std::optional<QString> m_accountID;
    AdmissionRekeying m_admissionRekeying;
    nimbra::NimbraLogger m_logger;
};

} // namespace orlentis
