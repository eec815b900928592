#pragma once

#include "CameraPersistence/LibraryFolderError.h"
#include "Models/LibraryFolder.h"
#include "OrlentisLibrary/CameraLibraryView.h"

#include <QDialog>
#include <QMessageBox>
#include <QSet>
#include <QUuid>

#include <expected>
#include <optional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace orlentis {

class ElidedLabel;
class LibraryFolderCatalog;

// A request to move cameras or groups (`items`), or one folder (`folderID`), to another folder.
struct LibraryMoveRequest {
    QUuid id = QUuid::createUuid();
    LibraryItemKind kind = LibraryItemKind::cameras;
    QSet<QUuid> items;
    std::optional<QUuid> folderID;

    bool isFolderMove() const { return folderID.has_value(); }
    static LibraryMoveRequest forItem(const QUuid& itemID, LibraryItemKind kind);
    static LibraryMoveRequest forFolder(const LibraryFolder& folder);
};

// The move sheet without its widgets: browses the request kind's folder tree one level at a
// time from the top level and moves into the browsed folder through the catalog.
class LibraryMoveSheetModel {
public:
    struct Row {
        LibraryFolder folder;
        bool enabled = true;
    };

    LibraryMoveSheetModel(LibraryFolderCatalog& folders, LibraryMoveRequest request);

    const LibraryMoveRequest& request() const { return m_request; }
    const std::optional<QUuid>& destination() const { return m_destination; }

    // "Move Folder", or "Move <n> Items" (no singular form).
    QString title() const;
    // The browsed folder's name, or "Cameras"/"Groups" at the top level or for a folder gone.
    QString locationTitle() const;
    bool canGoUp() const { return m_destination.has_value(); }
    QList<Row> rows() const;
    bool canMoveHere() const;

    void open(const QUuid& folderID);
    void upOneLevel();
    std::expected<void, LibraryFolderError> moveHere();

private:
    LibraryFolderCatalog& m_folders;
    LibraryMoveRequest m_request;
    std::optional<QUuid> m_destination;
};

class LibraryMoveSheet : public QDialog {
    Q_OBJECT
public:
    LibraryMoveSheet(LibraryFolderCatalog& folders, LibraryMoveRequest request, QWidget* parent = nullptr);

    LibraryMoveSheetModel& model() { return m_model; }
    QListWidget* folderList() const { return m_list; }
    QPushButton* moveHereButton() const { return m_moveHere; }
    QPushButton* upButton() const { return m_up; }
    QMessageBox* errorAlert() const { return m_alert; }
    void moveHere();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void openFolder(QListWidgetItem* item);

    LibraryFolderCatalog& m_folders;
    LibraryMoveSheetModel m_model;
    ElidedLabel* m_location = nullptr;
    QPushButton* m_up = nullptr;
    QLabel* m_noSubfolders = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_moveHere = nullptr;
    QPointer<QMessageBox> m_alert;
};

// One folder in the library grid: a launch button that opens it, its name and "<n> items", and
// Rename…, Move… and Delete Empty Folder in its context and actions menus. A drop target.
class LibraryFolderCard : public LibraryLaunchCard {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> open;
        std::function<void()> rename;
        std::function<void()> move;
        std::function<void()> remove;
    };

    LibraryFolderCard(const LibraryFolderCardModel& model, Actions actions, QWidget* parent = nullptr);

    static QString countText(int count);
    const LibraryFolder& folder() const { return m_model.folder; }
    int count() const { return m_model.count; }
    LibraryDropTarget* dropTarget() const { return m_dropTarget; }
    void setDropTarget(LibraryDropTarget* target);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter& painter) override;
    void paintOverlay(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    LibraryFolderCardModel m_model;
    Actions m_actions;
    LibraryDropTarget* m_dropTarget = nullptr;
};

} // namespace orlentis
