#pragma once

#include "Models/CameraGroupRecord.h"
#include "Models/CameraRecord.h"
#include "Orlentis/LibraryCameraSnapshot.h"
#include "Orlentis/LibraryDragAndDrop.h"
#include "Orlentis/LibraryPageModel.h"
#include "OrlentisDesign/LibraryCardSurface.h"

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

// Paints a card's 16:9 preview: the frame (cropped to fill, or fitted on black) or the
// placeholder symbol with "Preview after playback" on the accent gradient.
void paintLibraryPreview(QPainter& painter, const QRectF& rect, const std::optional<LibraryCameraSnapshot>& snapshot,
                         const QString& symbol, bool fitImage);

// Fills a menu with the item actions: Edit, Move… (only with a move action), Delete.
void fillLibraryItemActions(QMenu* menu, const std::function<void()>& onEdit, const std::function<void()>& onDelete,
                            const std::function<void()>& onMove);

// A card whose launch area is one button: accent background while pressed (0.18), hovered or
// focused (0.09), a focus ring while hovered or focused, the same actions in a context menu and
// an "ellipsis" menu button, and optionally a drag of a library item.
class LibraryLaunchCard : public QWidget {
    Q_OBJECT
public:
    explicit LibraryLaunchCard(QWidget* parent = nullptr);

    void setDragItem(std::optional<LibraryDragItem> item) { m_dragItem = item; }
    void setMenuFiller(std::function<void(QMenu*)> filler) { m_fillMenu = std::move(filler); }
    QToolButton* menuButton() const { return m_menuButton; }

    bool isHovered() const { return m_hovered; }
    bool isPressed() const { return m_pressed; }
    // The state colours of the launch feedback.
    static qreal backgroundOpacity(bool pressed, bool hovered, bool focused);
    static qreal ringWidth(ColorSchemeContrast contrast);

Q_SIGNALS:
    void activated();

protected:
    // The launch button's rectangle: the whole card unless a footer sits below it.
    virtual QRectF launchRect() const { return QRectF(rect()); }
    virtual void paintContent(QPainter& painter) = 0;
    // Extra layer over everything (a drop highlight).
    virtual void paintOverlay(QPainter&) {}

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    QToolButton* m_menuButton = nullptr;

private:
    std::optional<LibraryDragItem> m_dragItem;
    std::function<void(QMenu*)> m_fillMenu;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_keyboardFocus = false;
    QPoint m_pressPosition;
};

// The card of a camera or a group: preview, name, detail line, play indicator, and a footer with
// the metadata line and the actions menu.
class LibraryItemCard : public LibraryLaunchCard {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> play;
        std::function<void()> edit;
        std::function<void()> remove;
        std::function<void()> move; // none: no Move… action
    };

    LibraryItemCard(const LibraryCameraCardModel& model, LibrarySnapshotFeed* feed, Actions actions,
                    QWidget* parent = nullptr);
    LibraryItemCard(const LibraryGroupCardModel& model, LibrarySnapshotFeed* feed, Actions actions,
                    QWidget* parent = nullptr);

    bool isGroup() const { return m_isGroup; }
    QString name() const { return m_name; }
    const std::optional<LibraryCameraSnapshot>& snapshot() const;
    QString metadataText() const;
    QString detailText() const { return m_detail; }
    bool isLaunching() const { return m_isLaunching; }
    bool isEmptyGroup() const { return m_isGroup && m_memberCount == 0; }
    QRectF previewRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    QRectF launchRect() const override;
    void paintContent(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setUp(LibrarySnapshotFeed* feed);
    int textColumnWidth(int width) const;
    int nameHeight(int width) const;
    int detailHeight(int width) const;
    int launchHeight(int width) const;

    bool m_isGroup = false;
    QString m_name;
    QString m_detail;
    QString m_badge;
    QString m_symbol;
    bool m_isLaunching = false;
    int m_memberCount = 0;
    bool m_customLayout = false;
    Actions m_actions;
    QPointer<LibrarySnapshotFeed> m_feed;
    QTimer* m_ageTimer = nullptr;
    class Spinner;
    Spinner* m_spinner = nullptr;
};

// A section's header: its title, then the add and new-folder buttons.
class LibrarySectionHeader : public QWidget {
    Q_OBJECT
public:
    LibrarySectionHeader(const QString& title, LibraryItemKind kind, std::function<void()> onAddItem,
                         std::function<void()> onAddFolder, QWidget* parent = nullptr);
    QToolButton* addButton() const { return m_add; }
    QToolButton* folderButton() const { return m_folder; }

private:
    QToolButton* m_add = nullptr;
    QToolButton* m_folder = nullptr;
};

// The panel of a section without items or folders.
class LibraryEmptySection : public LibraryCardSurface {
    Q_OBJECT
public:
    LibraryEmptySection(const LibraryEmptySectionModel& model, std::function<void()> action, QWidget* parent = nullptr);
    QString title() const { return m_title; }
    WorkspaceButton* actionButton() const { return m_button; }

private:
    QString m_title;
    WorkspaceButton* m_button = nullptr;
};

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
    QToolButton* refreshButton() const { return m_refreshButton; }
    const LibraryPageContent& content() const { return m_content; }

    // Folder operations (the section headers', folder cards' and prompts' actions).
    void beginNewFolder(LibraryItemKind kind);
    void beginRename(const LibraryFolder& folder);
    void beginDeleteFolder(const LibraryFolder& folder);
    void beginMove(const QUuid& itemID, LibraryItemKind kind);
    void beginFolderMove(const LibraryFolder& folder);
    LibraryMoveSheet* moveSheet() const { return m_moveSheet; }
    QWidget* namingPrompt() const { return m_namingPrompt; }
    QMessageBox* deletePrompt() const { return m_deletePrompt; }
    QMessageBox* errorPrompt() const { return m_errorPrompt; }
    // Runs the refresh action unless one is running.
    void refresh();

Q_SIGNALS:
    void currentFolderIDChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void returnToRootIfFolderIsGone();
    void showError(const QString& message);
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
