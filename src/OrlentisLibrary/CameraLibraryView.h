#pragma once

#include "Models/CameraGroupRecord.h"
#include "Models/CameraRecord.h"
#include "OrlentisDesign/LibraryCardSurface.h"
#include "OrlentisLibrary/LibraryCameraSnapshot.h"
#include "OrlentisLibrary/LibraryDragAndDrop.h"
#include "OrlentisLibrary/LibraryItemCard.h"
#include "OrlentisLibrary/LibraryPageModel.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QMenu;
class QMessageBox;
class QScrollArea;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace orlentis {

class CameraSnapshotStore;
class LibraryFolderCatalog;
class LibraryMoveSheet;
class WorkspaceButton;
struct LibraryMoveRequest;

// The Cameras workspace's library page: the path bar, the groups and cameras sections of the
// current folder (or everything below it while searching), search, refresh, folder prompts, the
// move sheet and drops onto folder cards. It owns search and prompt state; records, the
// refreshing flag and playback come from the host, folder changes go to the catalog.
class CameraLibraryView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const CameraRecord&)> playCamera;
        std::function<void(const CameraGroupRecord&)> playGroup;
        std::function<void(const CameraRecord&)> editCamera;
        std::function<void(const CameraGroupRecord&)> editGroup;
        std::function<void(const CameraRecord&)> deleteCamera;
        std::function<void(const CameraGroupRecord&)> deleteGroup;
        std::function<void()> addCamera;
        std::function<void()> addGroup;
        // The host's refresh; the host keeps the refreshing flag (setRefreshing), so refreshes
        // never overlap even when the page is rebuilt meanwhile.
        std::function<void()> refresh;
    };

    CameraLibraryView(LibraryFolderCatalog* folders, Actions actions, QWidget* parent = nullptr);
    // With other snapshot stores (tests); without a store the previews show their placeholder.
    CameraLibraryView(LibraryFolderCatalog* folders, Actions actions, CameraSnapshotStore* cameraSnapshots,
                      CameraSnapshotStore* groupSnapshots, QWidget* parent = nullptr);
    ~CameraLibraryView() override;

    void setRecords(QList<CameraRecord> cameras, QList<CameraGroupRecord> groups);
    void setLaunching(std::optional<QUuid> cameraID, std::optional<QUuid> groupID);
    void setRefreshing(bool refreshing);
    bool isRefreshing() const { return m_refreshing; }

    std::optional<QUuid> currentFolderID() const { return m_inputs.currentFolderID; }
    // Showing another folder ends a search.
    void setCurrentFolderID(const std::optional<QUuid>& folderID);

    QString searchText() const;
    void setSearchText(const QString& text);
    QLineEdit* searchField() const { return m_search; }
    // The item whose card holds the keyboard focus (`onMenuButton`: its menu button does).
    std::optional<LibraryDragItem> focusedItem(bool* onMenuButton = nullptr) const;
    // The item's card (or its menu button) takes the focus once it shows; false when the item has
    // no card on this page.
    bool focusItem(const QUuid& id, bool isFolder, bool onMenuButton);
    QToolButton* refreshButton() const { return m_refreshButton; }
    const LibraryPageContent& content() const { return m_content; }

    // Folder operations (the section headers', folder cards' and prompts' actions).
    void beginNewFolder(LibraryItemKind kind);
    void beginRename(const LibraryFolder& folder);
    void beginDeleteFolder(const LibraryFolder& folder);
    void beginMove(const QUuid& itemID, LibraryItemKind kind);
    void beginFolderMove(const LibraryFolder& folder);
    LibraryMoveSheet* moveSheet() const;
    QWidget* namingPrompt() const { return m_namingPrompt; }
    QMessageBox* deletePrompt() const;
    QMessageBox* errorPrompt() const;
    // Runs the refresh action unless one is running.
    void refresh();

Q_SIGNALS:
    void currentFolderIDChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    // After a rebuild: the control the window's focus was on, found again on the new content.
    void restoreFocus(const QPointer<QWidget>& holder, const std::optional<LibraryDragItem>& item, bool onMenuButton,
                      const QString& accessibleName, int turnsLeft);
    void returnToRootIfFolderIsGone();
    // An alert titled "Folder Could Not Be Changed" unless `title` names what else failed.
    void showError(const QString& message, const QString& title = {});
    QWidget* makeSection(const LibrarySectionModel& section);
    QWidget* makePathBar();
    LibrarySnapshotFeed* feed(CameraSnapshotStore* store, QHash<QUuid, LibrarySnapshotFeed*>& feeds, const QUuid& id);
    void pruneFeeds();

    LibraryFolderCatalog* m_folders;
    Actions m_actions;
    CameraSnapshotStore* m_cameraSnapshots;
    CameraSnapshotStore* m_groupSnapshots;
    LibraryContentInputs m_inputs;
    LibraryPageContent m_content;
    bool m_refreshing = false;
    QHash<QUuid, LibrarySnapshotFeed*> m_cameraFeeds;
    QHash<QUuid, LibrarySnapshotFeed*> m_groupFeeds;

    QLineEdit* m_search = nullptr;
    QToolButton* m_refreshButton = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    QVBoxLayout* m_columnLayout = nullptr;
    QPointer<LibraryMoveSheet> m_moveSheet;
    QPointer<QWidget> m_namingPrompt;
    QPointer<QMessageBox> m_deletePrompt;
    QPointer<QMessageBox> m_errorPrompt;
};

} // namespace orlentis
