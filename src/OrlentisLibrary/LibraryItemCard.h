#pragma once

#include "OrlentisDesign/LibraryCardSurface.h"
#include "OrlentisLibrary/LibraryCameraSnapshot.h"
#include "OrlentisLibrary/LibraryDragAndDrop.h"
#include "OrlentisLibrary/LibraryPageModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class QPainter;
class QToolButton;

namespace orlentis {

class WorkspaceButton;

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
    const std::optional<LibraryDragItem>& dragItem() const { return m_dragItem; }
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
    // Whether the name's last shown line is shortened at the current width; the card's tooltip is
    // then the whole name.
    bool isNameElided() const;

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

} // namespace orlentis
