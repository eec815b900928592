#pragma once

#include "CameraProtect/DiscoveredUniFiProtectSystem.h"
#include "CameraProtect/UniFiProtectCameraListFeed.h"
#include "CameraProtect/UniFiProtectCameraListState.h"
#include "OrlentisEditor/CameraSetupConnections.h"
#include "OrlentisSetupUI/UniFiProtectCameraCandidateRow.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orlentis {

class CameraCatalog;
class UniFiProtectDiscoveryStore;
class UniFiProtectSystemCatalog;

// The rules of the UniFi Protect discovery page without widgets: the configured consoles with
// their camera lists, the consoles found on the network, which camera can be chosen, choosing
// (refreshing a camera whose streams are still being checked) and asking a console to enable a
// camera's stream. Main thread only; every change emits `changed()`.
//
// Work started for the page belongs to the page: a list load, a choose and an enable end with the
// page (`pageDisappeared()` or destruction), and what they answer later is dropped, so a late
// answer neither touches a destroyed page nor hands a camera to an editor that moved on.
class UniFiProtectDiscoveryModel : public QObject {
    Q_OBJECT

public:
    struct Inputs {
        CameraCatalog* catalog = nullptr;                 // marks cameras already added; optional
        UniFiProtectSystemCatalog* systemCatalog = nullptr; // required
        UniFiProtectDiscoveryStore* discovery = nullptr;  // optional
        // Part of another page (stays open after a choice) rather than a sheet of its own.
        bool embedded = false;
        CameraSetupConnections connections = CameraSetupConnections::standard();
        // Called with the chosen camera, at most once per choice, only while the page is shown.
        std::function<void(const UniFiProtectCameraCandidate&)> onSelect;
    };

    // What one camera's cell shows and allows.
    struct Cell {
        UniFiProtectCameraCandidateRow row;
        bool canChoose = false;
        // Whether choosing refreshes the camera first.
        bool checking = false;
        bool showsEnableButton = false;
        bool canEnable = false;
        QString enableTitle;
    };

    // The line under the discovery searches, when it has something to say.
    struct DiscoveryStatus {
        enum class Kind { searching, nothingFound, error };
        Kind kind;
        QString text;
    };

    explicit UniFiProtectDiscoveryModel(Inputs inputs, QObject* parent = nullptr);
    ~UniFiProtectDiscoveryModel() override;

    bool isEmbedded() const { return m_inputs.embedded; }
    UniFiProtectSystemCatalog* systemCatalog() const { return m_inputs.systemCatalog; }
    UniFiProtectDiscoveryStore* discovery() const { return m_inputs.discovery; }

    // Page state.
    const QHash<QUuid, UniFiProtectCameraListState>& lists() const { return m_lists; }
    const QString& searchText() const { return m_searchText; }
    const std::optional<UniFiProtectSystemRecord>& editingSystem() const { return m_editingSystem; }
    const std::optional<DiscoveredUniFiProtectSystem>& addingDiscoveredSystem() const { return m_addingDiscoveredSystem; }
    bool showingManualSystemEditor() const { return m_showingManualSystemEditor; }
    const std::optional<QString>& enablingCameraID() const { return m_enablingCameraID; }
    const std::optional<QString>& enableError() const { return m_enableError; }
    const std::optional<UniFiProtectCameraCandidate>& cameraToEnable() const { return m_cameraToEnable; }
    const std::optional<QString>& choosingCameraID() const { return m_choosingCameraID; }
    const std::optional<QString>& chooseError() const { return m_chooseError; }
    bool isLoading() const { return m_feed != nullptr; }

    // What the page shows.
    bool hasSystems() const;
    // One state per configured console: loaded lists first, then by name as people sort them.
    QList<UniFiProtectCameraListState> displayedLists() const;
    bool isRefreshingAnyList() const;
    bool canReload() const;
    // "Loading UniFi Protect cameras" while nothing has arrived yet, else "Loaded N cameras";
    // empty when every console failed and nothing is listed, whose errors then speak alone.
    QString statusText() const;
    bool showsUpdating() const;
    // The endpoint, with " · Updating streams, 3 of 12" or " · Updating" while it refreshes.
    static QString systemSubtitle(const UniFiProtectCameraListState& state);
    // The orange line of a section: the error, noting when the last cameras stay listed.
    static std::optional<QString> sectionErrorText(const UniFiProtectCameraListState& state);
    // The cells of a section that pass the camera-name filter, in the list's order.
    QList<Cell> cells(const UniFiProtectCameraListState& state) const;
    Cell cell(const UniFiProtectCameraListState& state, const UniFiProtectCameraCandidate& candidate) const;
    std::optional<DiscoveryStatus> discoveryStatus() const;
    // Every console found, also configured ones, by name as people sort them.
    QList<DiscoveredUniFiProtectSystem> discoveredSystems() const;
    // The configured console that is the same as a found one.
    std::optional<UniFiProtectSystemRecord> existingSystem(const DiscoveredUniFiProtectSystem& discovered) const;
    QString enableConfirmationMessage() const;

    // Page events.
    void pageAppeared();
    void pageDisappeared();
    void setSearchText(const QString& text);
    // Reload: a new search of the local network (the user asked), then a forced load.
    void rescanAndReload();
    void reloadCameraLists(bool forceRefresh);

    // Sheets and alerts.
    void showManualSystemEditor();
    void editSystem(const UniFiProtectCameraListState& state);
    void addDiscoveredSystem(const DiscoveredUniFiProtectSystem& discovered);
    // Any of the three editor sheets closed; `saved` reloads every list.
    void systemEditorClosed(bool saved);
    void requestEnableStream(const UniFiProtectCameraCandidate& candidate);
    void cancelEnableStream();
    void confirmEnableStream();
    void clearEnableError();
    void clearChooseError();

    // Choosing: at once, or after refreshing a camera whose streams are being checked.
    void selectCamera(const UniFiProtectCameraCandidate& candidate, bool checkingStreams);
    void enableStream(const UniFiProtectCameraCandidate& candidate);

Q_SIGNALS:
    void changed();
    // A sheet page closes itself after a choice.
    void dismissRequested();

private:
    static QCoro::Task<> runChoose(QPointer<UniFiProtectDiscoveryModel> self, std::uint64_t page,
                                   UniFiProtectCameraCandidate candidate);
    static QCoro::Task<> runEnable(QPointer<UniFiProtectDiscoveryModel> self, std::uint64_t page,
                                   UniFiProtectCameraCandidate candidate);
    void drainStates();
    void writeIdentity(const UniFiProtectSystemRecord& record);
    void receive(std::uint64_t load, const UniFiProtectCameraListState& state);
    void cancelLoad();
    void systemsChanged();
    void choose(const UniFiProtectCameraCandidate& candidate);
    QList<UniFiProtectCameraReference> libraryReferences() const;

    Inputs m_inputs;
    QHash<QUuid, UniFiProtectCameraListState> m_lists;
    QString m_searchText;
    std::optional<UniFiProtectSystemRecord> m_editingSystem;
    std::optional<DiscoveredUniFiProtectSystem> m_addingDiscoveredSystem;
    bool m_showingManualSystemEditor = false;
    std::optional<QString> m_enablingCameraID;
    std::optional<QString> m_enableError;
    std::optional<UniFiProtectCameraCandidate> m_cameraToEnable;
    std::optional<QString> m_choosingCameraID;
    std::optional<QString> m_chooseError;

    std::unique_ptr<UniFiProtectCameraListFeed> m_feed;
    // Bumped by every load and its cancellation: answers of an older load are dropped.
    std::uint64_t m_loadGeneration = 0;
    QList<UniFiProtectCameraListState> m_pendingStates;
    bool m_writingIdentity = false;
    // Bumped when the page goes: choose and enable tasks of the page before it drop their answers.
    std::uint64_t m_pageGeneration = 0;
    bool m_isShown = false;
    QList<UniFiProtectSystemRecord> m_knownSystems;
};

} // namespace orlentis
