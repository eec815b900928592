#pragma once

#include "CameraRhombus/RhombusCameraCandidate.h"
#include "CameraRhombus/RhombusSessionRegistry.h"
#include "Models/RhombusOrganizationRecord.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace orlentis {

class CameraCatalog;
class RhombusOrganizationCatalog;

// The state and rules of the Rhombus discovery page, without widgets: the organizations' camera
// lists of the newest load, the name filter, what the library already holds, and removing an
// organization. Loads are numbered; a load applies its answer only while it is the newest and
// the page is shown. Main thread only.
class RhombusDiscoveryModel : public QObject {
    Q_OBJECT
public:
    using CameraLists = QList<RhombusSessionRegistry::CameraListResult>;
    using CameraListsCall = std::function<QCoro::Task<CameraLists>(QList<RhombusOrganizationRecord> organizations,
                                                                   bool forceRefresh, bool retryAuthentication)>;

    struct Inputs {
        CameraCatalog* catalog = nullptr;
        RhombusOrganizationCatalog* organizationCatalog = nullptr;
        // The cameras of the organizations (the shared registry's by default).
        CameraListsCall cameraLists;
        // Drops the registry's client of a removed organization.
        std::function<void(const QUuid&)> invalidate;
    };

    explicit RhombusDiscoveryModel(Inputs inputs, QObject* parent = nullptr);
    ~RhombusDiscoveryModel() override;

    const QList<RhombusOrganizationCameraSnapshot>& snapshots() const { return m_snapshots; }
    const QList<RhombusOrganizationCameraError>& errors() const { return m_errors; }
    bool isLoading() const { return m_isLoading; }
    std::int64_t loadGeneration() const { return m_loadGeneration; }
    const QList<RhombusOrganizationRecord>& organizations() const;
    const std::optional<RhombusOrganizationRecord>& organizationPendingDeletion() const { return m_pendingDeletion; }
    // Why the last removal failed; cleared when another starts.
    const std::optional<QString>& removalError() const { return m_removalError; }

    // The page came on screen: loads without force and follows the catalog's list from now on.
    void appear();
    // The page left the screen: the running load is abandoned.
    void disappear();
    void reload(bool forceRefresh);
    void cancelLoad();

    void requestRemoval(const RhombusOrganizationRecord& organization);
    void cancelRemoval();
    void removePendingOrganization();

    bool isAlreadyAdded(const RhombusCameraCandidate& candidate) const;
    // The snapshots by organization name (numeric, case-insensitive, stable).
    QList<RhombusOrganizationCameraSnapshot> sortedSnapshots() const;
    int cameraCount() const;
    // "Loaded 3 cameras" / "Loaded 1 camera"; empty when every organization failed, whose errors
    // then speak alone.
    QString loadedText() const;

    // The display name contains the filter (case and diacritics ignored); an empty filter lets
    // every camera through, a blank one does not.
    static bool passesFilter(const RhombusCameraCandidate& candidate, const QString& searchText);
    // Model, location and stream status joined by " · ".
    static QString detailText(const RhombusCameraCandidate& candidate);
    static QString regionText(const RhombusOrganizationRecord& organization);
    static QString removalMessage(const std::optional<RhombusOrganizationRecord>& organization);

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<void> runLoad(QPointer<RhombusDiscoveryModel> self, QList<RhombusOrganizationRecord> organizations,
                                     bool forceRefresh, std::int64_t generation);
    static QCoro::Task<void> runRemoval(QPointer<RhombusDiscoveryModel> self, RhombusOrganizationRecord organization);
    void organizationsChanged();

    Inputs m_inputs;
    QPointer<RhombusOrganizationCatalog> m_organizationCatalog;
    QList<RhombusOrganizationCameraSnapshot> m_snapshots;
    QList<RhombusOrganizationCameraError> m_errors;
    bool m_isLoading = false;
    std::int64_t m_loadGeneration = 0;
    bool m_isShown = false;
    QList<RhombusOrganizationRecord> m_seenOrganizations;
    std::optional<RhombusOrganizationRecord> m_pendingDeletion;
    std::optional<QString> m_removalError;
};

} // namespace orlentis
