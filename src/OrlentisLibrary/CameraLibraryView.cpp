#include "OrlentisLibrary/CameraLibraryView.h"


#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/LibraryFolderCatalog.h"
#include "CameraSupport/TypedName.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisDesign/DialogKeys.h"
#include "OrlentisDesign/DisabledReason.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SymbolIcon.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspaceGrid.h"
#include "OrlentisLibrary/LibraryFolderViews.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "OrlentisLibrary/LibraryDrawing.h"
#include "OrlentisLibrary/LibraryItemCard.h"

namespace orlentis {

using namespace library;

// --- CameraLibraryView -------------------------------------------------------------------------

CameraLibraryView::CameraLibraryView(LibraryFolderCatalog* folders, Actions actions, QWidget* parent)
    : CameraLibraryView(folders, std::move(actions), &CameraSnapshotStore::shared(), &CameraSnapshotStore::groups(), parent)
{
}

CameraLibraryView::CameraLibraryView(LibraryFolderCatalog* folders, Actions actions,
                                     CameraSnapshotStore* cameraSnapshots, CameraSnapshotStore* groupSnapshots,
                                     QWidget* parent)
    : QWidget(parent)
    , m_folders(folders)
    , m_actions(std::move(actions))
    , m_cameraSnapshots(cameraSnapshots)
    , m_groupSnapshots(groupSnapshots)
{
    setObjectName(QStringLiteral("camera-library-page"));
    m_inputs.folders = folders;

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // The page's toolbar: search and refresh.
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(24, 12, 24, 0);
    toolbar->setSpacing(8);
    toolbar->addStretch(1);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("librarySearch"));
    m_search->setPlaceholderText(tr("Search cameras and groups"));
    m_search->setAccessibleName(tr("Search cameras and groups"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumWidth(260);
    m_search->setMaximumWidth(360);
    QAction* searchGlyph = m_search->addAction(
        SymbolIcon::icon(QStringLiteral("magnifyingglass"), foreground(Foreground::secondary)), QLineEdit::LeadingPosition);
    toolbar->addWidget(m_search);
    m_refreshButton = new QToolButton;
    m_refreshButton->setObjectName(QStringLiteral("libraryRefresh"));
    m_refreshButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_refreshButton->setAutoRaise(true);
    m_refreshButton->setToolTip(tr("Refresh cameras and groups"));
    m_refreshButton->setMinimumHeight(32);
    toolbar->addWidget(m_refreshButton);
    page->addLayout(toolbar);
    connect(m_refreshButton, &QToolButton::clicked, this, &CameraLibraryView::refresh);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("camera-library"));
    // A stop of the Tab key (the keys scroll it there): it says what it holds.
    m_scroll->setAccessibleName(tr("Cameras and groups"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The page paints its own background under the scrolled content.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->viewport()->setAttribute(Qt::WA_NoSystemBackground);
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(holder);
    centring->setContentsMargins(0, 0, 0, 0);
    m_column = new QWidget;
    m_column->setMaximumWidth(1480);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(24, 24, 24, 24);
    m_columnLayout->setSpacing(28);
    centring->addWidget(m_column, 1);
    m_scroll->setWidget(holder);
    holder->setAutoFillBackground(false); // setWidget turned it on
    page->addWidget(m_scroll, 1);

    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_F5)}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &CameraLibraryView::refresh);
    }

    connect(m_search, &QLineEdit::textChanged, this, &CameraLibraryView::rebuild);
    if (m_folders)
        connect(m_folders, &LibraryFolderCatalog::stateChanged, this, [this] {
            returnToRootIfFolderIsGone();
            rebuild();
        });
    connect(&Appearance::shared(), &Appearance::changed, this, [this, searchGlyph] {
        searchGlyph->setIcon(SymbolIcon::icon(QStringLiteral("magnifyingglass"), foreground(Foreground::secondary)));
        setRefreshing(m_refreshing);
        rebuild();
    });
    setRefreshing(false);
    rebuild();
}

CameraLibraryView::~CameraLibraryView() = default;

void CameraLibraryView::setRecords(QList<CameraRecord> cameras, QList<CameraGroupRecord> groups)
{
    m_inputs.cameras = std::move(cameras);
    m_inputs.groups = std::move(groups);
    pruneFeeds();
    rebuild();
}

void CameraLibraryView::setLaunching(std::optional<QUuid> cameraID, std::optional<QUuid> groupID)
{
    if (m_inputs.launchingCameraID == cameraID && m_inputs.launchingGroupID == groupID)
        return;
    m_inputs.launchingCameraID = cameraID;
    m_inputs.launchingGroupID = groupID;
    rebuild();
}

void CameraLibraryView::setRefreshing(bool refreshing)
{
    m_refreshing = refreshing;
    m_refreshButton->setText(refreshing ? tr("Refreshing") : tr("Refresh"));
    m_refreshButton->setIcon(SymbolIcon::icon(QStringLiteral("arrow.clockwise"), LibraryPalette::accent()));
    m_refreshButton->setEnabled(!refreshing);
}

void CameraLibraryView::refresh()
{
    if (m_refreshing)
        return;
    if (m_actions.refresh)
        m_actions.refresh();
}

void CameraLibraryView::setCurrentFolderID(const std::optional<QUuid>& folderID)
{
    if (m_inputs.currentFolderID == folderID)
        return;
    m_inputs.currentFolderID = folderID;
    {
        const QSignalBlocker blocker(m_search);
        m_search->clear();
    }
    rebuild();
    Q_EMIT currentFolderIDChanged();
}

QString CameraLibraryView::searchText() const
{
    return m_search->text();
}

void CameraLibraryView::setSearchText(const QString& text)
{
    m_search->setText(text);
}

std::optional<LibraryDragItem> CameraLibraryView::focusedItem(bool* onMenuButton) const
{
    QWidget* focused = window()->focusWidget();
    if (!focused || !m_column->isAncestorOf(focused))
        return std::nullopt;
    for (QWidget* widget = focused; widget && widget != m_column; widget = widget->parentWidget()) {
        if (auto* card = qobject_cast<LibraryLaunchCard*>(widget)) {
            if (onMenuButton)
                *onMenuButton = focused == card->menuButton();
            return card->dragItem();
        }
    }
    return std::nullopt;
}

bool CameraLibraryView::focusItem(const QUuid& id, bool isFolder, bool onMenuButton)
{
    const QList<LibraryLaunchCard*> cards = m_column->findChildren<LibraryLaunchCard*>();
    const bool shown = std::ranges::any_of(cards, [&](LibraryLaunchCard* card) {
        return !card->isHidden() && card->dragItem() && card->dragItem()->recordID == id
               && card->dragItem()->isFolder == isFolder;
    });
    if (!shown)
        return false;
    // The scrolling page holds the focus until the card is laid out and shown.
    QPointer<QWidget> holder = m_scroll;
    m_scroll->setFocus(Qt::OtherFocusReason);
    LibraryDragItem item;
    item.recordID = id;
    item.isFolder = isFolder;
    QTimer::singleShot(0, this, [this, holder, item, onMenuButton] { restoreFocus(holder, item, onMenuButton, {}, 8); });
    return true;
}

void CameraLibraryView::showEvent(QShowEvent* event)
{
    // A folder deleted while the page was hidden sends it back to the root.
    returnToRootIfFolderIsGone();
    QWidget::showEvent(event);
}

void CameraLibraryView::returnToRootIfFolderIsGone()
{
    if (m_folders && m_inputs.currentFolderID && !m_folders->folder(m_inputs.currentFolderID))
        setCurrentFolderID(std::nullopt);
}

void CameraLibraryView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool dark = scheme() == ColorScheme::dark;
    painter.fillRect(rect(), dark ? QColor::fromRgbF(0.055f, 0.065f, 0.085f) : QColor::fromRgbF(0.955f, 0.963f, 0.98f));
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, withAlpha(LibraryPalette::accent(), dark ? 0.1 : 0.06));
    gradient.setColorAt(0.6, Qt::transparent);
    painter.fillRect(rect(), gradient);
}

LibrarySnapshotFeed* CameraLibraryView::feed(CameraSnapshotStore* store, QHash<QUuid, LibrarySnapshotFeed*>& feeds,
                                             const QUuid& id)
{
    if (!store)
        return nullptr;
    if (LibrarySnapshotFeed* existing = feeds.value(id))
        return existing;
    auto* made = new LibrarySnapshotFeed(*store, id, this);
    feeds.insert(id, made);
    return made;
}

void CameraLibraryView::pruneFeeds()
{
    const QSet<QUuid> cameraIDs = m_inputs.cameraIDs();
    const QSet<QUuid> groupIDs = m_inputs.groupIDs();
    for (auto it = m_cameraFeeds.begin(); it != m_cameraFeeds.end();) {
        if (cameraIDs.contains(it.key())) {
            ++it;
        } else {
            delete it.value();
            it = m_cameraFeeds.erase(it);
        }
    }
    for (auto it = m_groupFeeds.begin(); it != m_groupFeeds.end();) {
        if (groupIDs.contains(it.key())) {
            ++it;
        } else {
            delete it.value();
            it = m_groupFeeds.erase(it);
        }
    }
}

QWidget* CameraLibraryView::makePathBar()
{
    auto* bar = new QScrollArea;
    bar->setObjectName(QStringLiteral("pathBar"));
    bar->setAccessibleName(tr("Folder path"));
    bar->setFrameShape(QFrame::NoFrame);
    bar->setWidgetResizable(true);
    bar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bar->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    bar->viewport()->setAutoFillBackground(false);
    auto* row = new QWidget;
    row->setAutoFillBackground(false);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const QFont font = Appearance::font(TextStyle::subheadline, this->font(), QFont::Medium);
    bool first = true;
    for (const LibraryPathItem& item : m_content.pathBar) {
        if (!first) {
            auto* chevron = new QLabel;
            const qreal glyph = SymbolIcon::sizeForFont(font);
            chevron->setPixmap(SymbolIcon::pixmap(QStringLiteral("chevron.right"), glyph, foreground(Foreground::tertiary),
                                                  devicePixelRatioF()));
            layout->addWidget(chevron);
        }
        auto* button = new QToolButton;
        button->setAutoRaise(true);
        button->setFont(font);
        button->setMinimumHeight(44);
        button->setCursor(Qt::PointingHandCursor);
        button->setText(QString(item.title).replace(u'&', QStringLiteral("&&")));
        if (first) {
            button->setObjectName(QStringLiteral("pathLibrary"));
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            button->setIcon(SymbolIcon::icon(QStringLiteral("square.grid.2x2"), LibraryPalette::accent()));
        }
        QPalette buttonPalette = button->palette();
        buttonPalette.setColor(QPalette::ButtonText, LibraryPalette::accent());
        button->setPalette(buttonPalette);
        const std::optional<QUuid> target = item.folderID;
        connect(button, &QToolButton::clicked, this, [this, target] { setCurrentFolderID(target); });
        layout->addWidget(button);
        first = false;
    }
    layout->addStretch(1);
    bar->setWidget(row);
    row->setAutoFillBackground(false);
    bar->setFixedHeight(48);
    return bar;
}

QWidget* CameraLibraryView::makeSection(const LibrarySectionModel& section)
{
    auto* box = new QWidget;
    box->setObjectName(section.kind == LibraryItemKind::groups ? QStringLiteral("groupsSection")
                                                                : QStringLiteral("camerasSection"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const LibraryItemKind kind = section.kind;
    column->addWidget(new LibrarySectionHeader(
        section.title, kind, kind == LibraryItemKind::groups ? m_actions.addGroup : m_actions.addCamera,
        [this, kind] { beginNewFolder(kind); }));

    const QFontInfo body(font());
    const qreal minimumCardWidth = 300.0 * std::max(1, body.pixelSize()) / 13.0;
    auto columns = [&] {
        if (accessibilityTextSize(this))
            return std::vector<WorkspaceGridItem>{{WorkspaceGridItem::Kind::flexible, 10,
                                                   std::numeric_limits<qreal>::infinity(), 16}};
        return workspaceGridColumns(minimumCardWidth, 16);
    };

    const QSet<QUuid> cameraIDs = m_inputs.cameraIDs();
    const QSet<QUuid> groupIDs = m_inputs.groupIDs();
    if (!section.folders.isEmpty()) {
        auto* grid = new WorkspaceGrid(columns(), Qt::AlignLeft, 16);
        grid->setObjectName(QStringLiteral("folderGrid"));
        for (const LibraryFolderCardModel& model : section.folders) {
            const LibraryFolder folder = model.folder;
            auto* card = new LibraryFolderCard(
                model, {.open = [this, id = folder.id] { setCurrentFolderID(id); },
                        .rename = [this, folder] { beginRename(folder); },
                        .move = [this, folder] { beginFolderMove(folder); },
                        .remove = [this, folder] { beginDeleteFolder(folder); }});
            card->setDragItem(LibraryDragItem{folder.id, folder.kind, true});
            card->setDropTarget(new LibraryDropTarget(
                card, LibraryFolderDrop{folder.id, m_folders, cameraIDs, groupIDs},
                [this](const LibraryFolderError& error) { showError(error.sentence(QStringLiteral("The move"))); }));
            grid->addWidget(card);
        }
        column->addWidget(grid);
    }

    const bool hasItems = kind == LibraryItemKind::groups ? !section.groups.isEmpty() : !section.cameras.isEmpty();
    if (hasItems) {
        auto* grid = new WorkspaceGrid(columns(), Qt::AlignLeft, 16);
        grid->setObjectName(QStringLiteral("itemGrid"));
        for (const LibraryGroupCardModel& model : section.groups) {
            const CameraGroupRecord group = model.group;
            grid->addWidget(new LibraryItemCard(
                model, feed(m_groupSnapshots, m_groupFeeds, group.id),
                {.play = [this, group] { if (m_actions.playGroup) m_actions.playGroup(group); },
                 .edit = [this, group] { if (m_actions.editGroup) m_actions.editGroup(group); },
                 .remove = [this, group] { if (m_actions.deleteGroup) m_actions.deleteGroup(group); },
                 .move = [this, id = group.id] { beginMove(id, LibraryItemKind::groups); }}));
        }
        for (const LibraryCameraCardModel& model : section.cameras) {
            const CameraRecord camera = model.camera;
            grid->addWidget(new LibraryItemCard(
                model, feed(m_cameraSnapshots, m_cameraFeeds, camera.id),
                {.play = [this, camera] { if (m_actions.playCamera) m_actions.playCamera(camera); },
                 .edit = [this, camera] { if (m_actions.editCamera) m_actions.editCamera(camera); },
                 .remove = [this, camera] { if (m_actions.deleteCamera) m_actions.deleteCamera(camera); },
                 .move = [this, id = camera.id] { beginMove(id, LibraryItemKind::cameras); }}));
        }
        column->addWidget(grid);
    } else if (section.empty) {
        column->addWidget(new LibraryEmptySection(
            *section.empty, kind == LibraryItemKind::groups ? m_actions.addGroup : m_actions.addCamera));
    }
    return box;
}

void CameraLibraryView::rebuild()
{
    m_content = buildLibraryPage(m_inputs, m_search->text());
    const int scroll = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    // The window's focus control goes with the old cards, also while a dialog over the window
    // holds the focus (its Save rebuilds the cards before the window is active again): Qt would
    // then give the focus to the window's first control, the toolbar's workspace switch, where the
    // next Space switches workspace. The page holds it meanwhile, and the same control of the same
    // item takes it back once the new cards show.
    QWidget* focused = window()->focusWidget();
    std::optional<LibraryDragItem> focusedItem;
    bool focusedMenuButton = false;
    QString focusedName;
    QPointer<QWidget> holder;
    if (focused && m_column->isAncestorOf(focused)) {
        for (QWidget* widget = focused; widget && widget != m_column; widget = widget->parentWidget()) {
            if (auto* card = qobject_cast<LibraryLaunchCard*>(widget)) {
                focusedItem = card->dragItem();
                focusedMenuButton = focused == card->menuButton();
                break;
            }
        }
        focusedName = focused->accessibleName();
        holder = m_scroll;
        m_scroll->setFocus(Qt::OtherFocusReason);
    }
    while (QLayoutItem* item = m_columnLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (!m_content.pathBar.isEmpty())
        m_columnLayout->addWidget(makePathBar());
    for (const LibrarySectionModel& section : m_content.sections)
        m_columnLayout->addWidget(makeSection(section));
    m_columnLayout->addStretch(1);
    QTimer::singleShot(0, m_scroll, [bar = QPointer(m_scroll->verticalScrollBar()), scroll] {
        if (bar)
            bar->setValue(scroll);
    });
    if (holder)
        QTimer::singleShot(0, this, [this, holder, focusedItem, focusedMenuButton, focusedName] {
            restoreFocus(holder, focusedItem, focusedMenuButton, focusedName, 8);
        });
}

void CameraLibraryView::restoreFocus(const QPointer<QWidget>& holder, const std::optional<LibraryDragItem>& item,
                                     bool onMenuButton, const QString& accessibleName, int turnsLeft)
{
    // A person who moved the focus meanwhile keeps it where it went.
    if (!holder || window()->focusWidget() != holder.data())
        return;
    QWidget* target = nullptr;
    for (QWidget* widget : m_column->findChildren<QWidget*>()) {
        if (!widget->isVisible() || !widget->isEnabled() || !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        if (item) {
            auto* card = qobject_cast<LibraryLaunchCard*>(widget);
            if (card && card->dragItem() && card->dragItem()->recordID == item->recordID
                && card->dragItem()->isFolder == item->isFolder) {
                target = card;
                if (onMenuButton && card->menuButton() && card->menuButton()->isVisible())
                    target = card->menuButton();
                break;
            }
        } else if (!accessibleName.isEmpty() && widget->accessibleName() == accessibleName) {
            target = widget;
            break;
        }
    }
    if (target) {
        target->setFocus(Qt::OtherFocusReason);
        return;
    }
    // New cards show a turn after they are laid out. An item gone leaves the focus on the scrolling
    // page, the stop before the first card.
    if (turnsLeft > 0)
        QTimer::singleShot(0, this, [this, holder, item, onMenuButton, accessibleName, turnsLeft] {
            restoreFocus(holder, item, onMenuButton, accessibleName, turnsLeft - 1);
        });
}

// --- folder prompts and moves ------------------------------------------------------------------

void CameraLibraryView::showError(const QString& message, const QString& title)
{
    if (m_errorPrompt)
        m_errorPrompt->deleteLater();
    const QString heading = title.isEmpty() ? tr("Folder Could Not Be Changed") : title;
    auto* alert = new QMessageBox(QMessageBox::Warning, heading, QString(), QMessageBox::Ok, this);
    alert->setObjectName(QStringLiteral("folderErrorPrompt"));
    alert->setTextFormat(Qt::PlainText);
    alert->setText(heading);
    alert->setInformativeText(message);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    DesignAlert::style(*alert);
    m_errorPrompt = alert;
    alert->open();
}

void CameraLibraryView::beginNewFolder(LibraryItemKind kind)
{
    auto* prompt = new QDialog(this);
    prompt->setObjectName(QStringLiteral("folderNamingPrompt"));
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    const bool renaming = prompt->property("renaming").toBool();
    prompt->setWindowTitle(renaming ? tr("Rename Folder") : tr("New Folder"));
    auto* layout = new QVBoxLayout(prompt);
    auto* title = new QLabel(prompt->windowTitle());
    title->setFont(Appearance::font(TextStyle::headline, title->font()));
    layout->addWidget(title);
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("folderName"));
    field->setPlaceholderText(tr("Folder name"));
    field->setAccessibleName(tr("Folder name"));
    layout->addWidget(field);
    // What is wrong with the name as typed, as under every other name field.
    auto* problem = new QLabel;
    problem->setObjectName(QStringLiteral("folderNameProblem"));
    problem->setTextFormat(Qt::PlainText);
    problem->setWordWrap(true);
    problem->setFont(Appearance::font(TextStyle::footnote, problem->font()));
    QPalette problemPalette = problem->palette();
    problemPalette.setColor(QPalette::WindowText, Appearance::shared().systemRed());
    problem->setPalette(problemPalette);
    problem->hide();
    layout->addWidget(problem);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    QPushButton* save = buttons->button(QDialogButtonBox::Save);
    save->setObjectName(QStringLiteral("folderSave"));
    layout->addWidget(buttons);
    DialogKeys::install(*prompt, save, buttons->button(QDialogButtonBox::Cancel));
    const auto refresh = [save, problem](const QString& text) {
        const QString trimmed = text.trimmed();
        const auto refused = TypedName::problem(trimmed);
        problem->setText(refused.value_or(QString()));
        problem->setVisible(refused.has_value());
        const std::optional<QString> blocker =
            trimmed.isEmpty() ? LibraryFolderError{LibraryFolderError::Kind::emptyName, std::nullopt}.message() : refused;
        setEnabledSayingWhy(*save, !blocker, blocker);
    };
    refresh(QString());
    connect(field, &QLineEdit::textChanged, save, refresh);
    connect(buttons, &QDialogButtonBox::rejected, prompt, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, [this, prompt, field, kind] {
        const std::optional<QUuid> renamingID = prompt->property("renamingID").value<QUuid>().isNull()
            ? std::nullopt
            : std::optional<QUuid>(prompt->property("renamingID").value<QUuid>());
        prompt->accept();
        if (!m_folders)
            return;
        if (renamingID) {
            if (const auto renamed = m_folders->rename(*renamingID, field->text()); !renamed)
                showError(renamed.error().sentence(QStringLiteral("The folder"), QStringLiteral("could not be renamed")));
        } else if (const auto created = m_folders->create(field->text(), kind, m_inputs.currentFolderID); !created) {
            // No folder was there to change: the title says what did not happen.
            showError(created.error().sentence(QStringLiteral("The folder"), QStringLiteral("could not be created")),
                      tr("Folder Could Not Be Created"));
        }
    });
    DesignAlert::style(*buttons);
    prompt->setMinimumWidth(320);
    m_namingPrompt = prompt;
    prompt->open();
}

void CameraLibraryView::beginRename(const LibraryFolder& folder)
{
    beginNewFolder(folder.kind);
    auto* prompt = m_namingPrompt.data();
    prompt->setProperty("renamingID", QVariant::fromValue(folder.id));
    prompt->setWindowTitle(tr("Rename Folder"));
    if (auto* title = prompt->findChild<QLabel*>())
        title->setText(tr("Rename Folder"));
    if (auto* field = prompt->findChild<QLineEdit*>(QStringLiteral("folderName"))) {
        field->setText(folder.name);
        field->selectAll();
    }
}

void CameraLibraryView::beginDeleteFolder(const LibraryFolder& folder)
{
    auto* alert = new QMessageBox(this);
    alert->setObjectName(QStringLiteral("folderDeletePrompt"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowTitle(tr("Delete Empty Folder?"));
    alert->setTextFormat(Qt::PlainText);
    alert->setText(tr("Delete Empty Folder?"));
    alert->setInformativeText(folder.name);
    QPushButton* cancel = alert->addButton(QMessageBox::Cancel);
    QPushButton* remove = alert->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("delete"));
    // Destructive: Return and Escape both keep the folder.
    DesignAlert::style(*alert);
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    const QUuid folderID = folder.id;
    connect(remove, &QPushButton::clicked, this, [this, folderID] {
        if (!m_folders)
            return;
        if (const auto deleted = m_folders->deleteFolder(folderID, m_inputs.cameraIDs(), m_inputs.groupIDs()); !deleted)
            showError(deleted.error().sentence(QStringLiteral("The folder"), QStringLiteral("could not be deleted")));
    });
    m_deletePrompt = alert;
    alert->open();
}

LibraryMoveSheet* CameraLibraryView::moveSheet() const
{
    return m_moveSheet;
}

QMessageBox* CameraLibraryView::deletePrompt() const
{
    return m_deletePrompt;
}

QMessageBox* CameraLibraryView::errorPrompt() const
{
    return m_errorPrompt;
}

void CameraLibraryView::beginMove(const QUuid& itemID, LibraryItemKind kind)
{
    if (!m_folders)
        return;
    if (m_moveSheet)
        m_moveSheet->deleteLater();
    m_moveSheet = new LibraryMoveSheet(*m_folders, LibraryMoveRequest::forItem(itemID, kind), this);
    m_moveSheet->open();
}

void CameraLibraryView::beginFolderMove(const LibraryFolder& folder)
{
    if (!m_folders)
        return;
    if (m_moveSheet)
        m_moveSheet->deleteLater();
    m_moveSheet = new LibraryMoveSheet(*m_folders, LibraryMoveRequest::forFolder(folder), this);
    m_moveSheet->open();
}

} // namespace orlentis