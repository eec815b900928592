#include "OrlentisLibrary/LibraryFolderViews.h"

#include "OrlentisDesign/DialogKeys.h"
#include "OrlentisLibrary/LibraryFolderListAccessible.h"
#include "OrlentisDesign/ElidedLabel.h"

#include "CameraPersistence/LibraryFolderCatalog.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SymbolIcon.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

namespace orlentis {

LibraryMoveRequest LibraryMoveRequest::forItem(const QUuid& itemID, LibraryItemKind kind)
{
    LibraryMoveRequest request;
    request.kind = kind;
    request.items = {itemID};
    return request;
}

LibraryMoveRequest LibraryMoveRequest::forFolder(const LibraryFolder& folder)
{
    LibraryMoveRequest request;
    request.kind = folder.kind;
    request.folderID = folder.id;
    return request;
}

// --- LibraryMoveSheetModel ---------------------------------------------------------------------

LibraryMoveSheetModel::LibraryMoveSheetModel(LibraryFolderCatalog& folders, LibraryMoveRequest request)
    : m_folders(folders)
    , m_request(std::move(request))
{
}

QString LibraryMoveSheetModel::title() const
{
    if (m_request.isFolderMove())
        return QObject::tr("Move Folder");
    const qsizetype count = m_request.items.size();
    return (count == 1 ? QObject::tr("Move %1 Item") : QObject::tr("Move %1 Items")).arg(count);
}

QString LibraryMoveSheetModel::locationTitle() const
{
    if (const auto folder = m_folders.folder(m_destination))
        return folder->name;
    return m_request.kind == LibraryItemKind::cameras ? QStringLiteral("Cameras") : QStringLiteral("Groups");
}

QList<LibraryMoveSheetModel::Row> LibraryMoveSheetModel::rows() const
{
    QList<Row> rows;
    for (const LibraryFolder& folder : m_folders.children(m_destination, m_request.kind)) {
        const bool enabled = !m_request.folderID || m_folders.canMove(*m_request.folderID, folder.id);
        rows.append({folder, enabled});
    }
    return rows;
}

bool LibraryMoveSheetModel::canMoveHere() const
{
    if (m_request.folderID)
        return m_folders.canMove(*m_request.folderID, m_destination);
    return true;
}

void LibraryMoveSheetModel::open(const QUuid& folderID)
{
    m_destination = folderID;
}

void LibraryMoveSheetModel::upOneLevel()
{
    const auto folder = m_folders.folder(m_destination);
    m_destination = folder ? folder->parentID : std::nullopt;
}

std::expected<void, LibraryFolderError> LibraryMoveSheetModel::moveHere()
{
    if (m_request.folderID)
        return m_folders.move(*m_request.folderID, m_destination);
    return m_folders.move(m_request.items, m_request.kind, m_destination);
}

// --- LibraryMoveSheet --------------------------------------------------------------------------

namespace {

// Rows no wider than the list's viewport, so the view elides their text instead of scrolling.
class ListWidthDelegate final : public QStyledItemDelegate {
public:
    explicit ListWidthDelegate(QAbstractItemView* view)
        : QStyledItemDelegate(view)
        , m_view(view)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setWidth(std::min(size.width(), std::max(1, m_view->viewport()->width())));
        return size;
    }

private:
    QAbstractItemView* m_view;
};

} // namespace

LibraryMoveSheet::LibraryMoveSheet(LibraryFolderCatalog& folders, LibraryMoveRequest request, QWidget* parent)
    : QDialog(parent)
    , m_folders(folders)
    , m_model(folders, std::move(request))
{
    setObjectName(QStringLiteral("libraryMoveSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(m_model.title());
    setMinimumSize(420, 360);
    const QColor accent = LibraryPalette::accent();
    const QColor glyph = Appearance::shared().foreground(Foreground::secondary);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);
    auto* title = new QLabel(m_model.title());
    title->setTextFormat(Qt::PlainText);
    title->setFont(Appearance::font(TextStyle::title3, title->font(), QFont::Bold));
    layout->addWidget(title);

    auto* locationRow = new QHBoxLayout;
    auto* folderIcon = new QLabel;
    folderIcon->setPixmap(SymbolIcon::pixmap(QStringLiteral("folder.fill"), 18, accent, devicePixelRatioF()));
    locationRow->addWidget(folderIcon);
    // One line, shortened in the middle: at its whole width a folder name of 200 characters ran
    // past the sheet's edge.
    m_location = new ElidedLabel(QString(), TextStyle::headline);
    m_location->setObjectName(QStringLiteral("location"));
    m_location->setElideMode(Qt::ElideMiddle);
    m_location->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    locationRow->addWidget(m_location, 1);
    m_up = new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.turn.up.left"), accent), tr("Up One Level"));
    m_up->setObjectName(QStringLiteral("upOneLevel"));
    m_up->setAutoDefault(false);
    locationRow->addWidget(m_up);
    layout->addLayout(locationRow);

    auto* header = new QLabel(tr("Folders"));
    header->setFont(Appearance::font(TextStyle::subheadline, header->font(), QFont::DemiBold));
    layout->addWidget(header);
    m_noSubfolders = new QLabel(tr("No subfolders"));
    m_noSubfolders->setObjectName(QStringLiteral("noSubfolders"));
    QPalette secondary = m_noSubfolders->palette();
    secondary.setColor(QPalette::WindowText, glyph);
    m_noSubfolders->setPalette(secondary);
    layout->addWidget(m_noSubfolders);
    // A folder that cannot be chosen reads as disabled, not only greyed.
    m_list = new QListWidget;
    LibraryFolderListAccessible::adopt(*m_list);
    m_list->setObjectName(QStringLiteral("subfolders"));
    m_list->setAccessibleName(tr("Folders"));
    m_list->setIconSize(QSize(18, 18));
    m_list->setUniformItemSizes(true);
    // A row is as wide as the list, its name shortened in the middle: at its whole width a name
    // of 200 characters made the rows thousands of pixels wide behind a horizontal scroll bar.
    m_list->setItemDelegate(new ListWidthDelegate(m_list));
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    layout->addWidget(m_list, 1);

    auto* buttons = new QDialogButtonBox;
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_moveHere = buttons->addButton(tr("Move Here"), QDialogButtonBox::AcceptRole);
    m_moveHere->setObjectName(QStringLiteral("moveHere"));
    layout->addWidget(buttons);
    // Return moves to the folder shown; in the list it first opens the folder it is on.
    DialogKeys::install(*this, m_moveHere, cancel);
    DesignAlert::style(*buttons);
    m_list->installEventFilter(this);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_moveHere, &QPushButton::clicked, this, &LibraryMoveSheet::moveHere);
    connect(m_up, &QPushButton::clicked, this, [this] {
        m_model.upOneLevel();
        refresh();
    });
    connect(m_list, &QListWidget::itemActivated, this, &LibraryMoveSheet::openFolder);
    connect(m_list, &QListWidget::itemClicked, m_list, &QListWidget::itemActivated);
    connect(&m_folders, &LibraryFolderCatalog::stateChanged, this, &LibraryMoveSheet::refresh);
    refresh();
}

void LibraryMoveSheet::openFolder(QListWidgetItem* item)
{
    if (!item || !(item->flags() & Qt::ItemIsEnabled))
        return;
    m_model.open(item->data(Qt::UserRole).value<QUuid>());
    refresh();
}

bool LibraryMoveSheet::eventFilter(QObject* watched, QEvent* event)
{
    // Return on a folder of the list opens it, and only that: the list's own activation would let
    // the key on to the sheet, whose Return would then move into the folder at once.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        QListWidgetItem* current = m_list->currentItem();
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !(key->modifiers() & ~Qt::KeypadModifier) && current && (current->flags() & Qt::ItemIsEnabled)) {
            if (!key->isAutoRepeat())
                openFolder(current);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void LibraryMoveSheet::refresh()
{
    m_location->setText(m_model.locationTitle());
    m_up->setVisible(m_model.canGoUp());
    m_list->clear();
    const QList<LibraryMoveSheetModel::Row> rows = m_model.rows();
    m_noSubfolders->setVisible(rows.isEmpty());
    const QColor glyph = Appearance::shared().foreground(Foreground::secondary);
    for (const LibraryMoveSheetModel::Row& row : rows) {
        auto* item = new QListWidgetItem(SymbolIcon::icon(QStringLiteral("folder"), LibraryPalette::accent()), row.folder.name);
        item->setData(Qt::UserRole, QVariant::fromValue(row.folder.id));
        item->setToolTip(plainToolTip(row.folder.name));
        if (!row.enabled)
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        m_list->addItem(item);
    }
    Q_UNUSED(glyph);
    m_moveHere->setEnabled(m_model.canMoveHere());
}

void LibraryMoveSheet::moveHere()
{
    if (!m_model.canMoveHere())
        return;
    if (const auto moved = m_model.moveHere(); !moved) {
        // The sheet stays where it is, so another destination can be chosen.
        if (m_alert)
            m_alert->deleteLater();
        m_alert = new QMessageBox(QMessageBox::Warning, tr("Cannot Move"), QString(), QMessageBox::Ok, this);
        m_alert->setObjectName(QStringLiteral("cannotMoveAlert"));
        m_alert->setTextFormat(Qt::PlainText);
        m_alert->setText(tr("Cannot Move"));
        m_alert->setInformativeText(moved.error().sentence(QStringLiteral("The move")));
        m_alert->setAttribute(Qt::WA_DeleteOnClose);
        DesignAlert::style(*m_alert);
        m_alert->open();
        return;
    }
    accept();
}

// --- LibraryFolderCard -------------------------------------------------------------------------

LibraryFolderCard::LibraryFolderCard(const LibraryFolderCardModel& model, Actions actions, QWidget* parent)
    : LibraryLaunchCard(parent)
    , m_model(model)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("folder-card"));
    setAccessibleName(model.folder.name);
    setAccessibleDescription(tr("Open folder"));
    m_menuButton->setAccessibleName(tr("Actions for %1").arg(model.folder.name));
    setPlainToolTip(*m_menuButton, tr("Actions for %1").arg(model.folder.name));
    setMenuFiller([this](QMenu* menu) {
        const QColor glyph = Appearance::shared().foreground(Foreground::primary);
        menu->addAction(SymbolIcon::icon(QStringLiteral("pencil.circle"), glyph), tr("Rename\u2026"),
                        [this] { if (m_actions.rename) m_actions.rename(); });
        menu->addAction(SymbolIcon::icon(QStringLiteral("folder"), glyph), tr("Move\u2026"),
                        [this] { if (m_actions.move) m_actions.move(); });
        QAction* remove = menu->addAction(SymbolIcon::icon(QStringLiteral("trash"), Appearance::shared().systemRed()),
                                          tr("Delete Empty Folder"), [this] { if (m_actions.remove) m_actions.remove(); });
        remove->setEnabled(m_model.canDelete());
        if (m_model.canDelete())
            return;
        // A folder that still holds something says why it cannot go, on the entry (pointer) and
        // as a line of its own under it (keyboard and screen reader).
        const QString reason = LibraryFolderError{LibraryFolderError::Kind::notEmpty, std::nullopt}.message();
        remove->setToolTip(reason);
        remove->setStatusTip(reason);
        menu->setToolTipsVisible(true);
        auto* note = new QLabel(reason);
        note->setObjectName(QStringLiteral("folderDeleteReason"));
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setFont(Appearance::font(TextStyle::footnote, note->font()));
        note->setContentsMargins(12, 0, 12, 6);
        note->setMaximumWidth(280);
        auto* line = new QWidgetAction(menu);
        line->setDefaultWidget(note);
        line->setText(reason);
        line->setEnabled(false);
        menu->addAction(line);
    });
    connect(this, &LibraryLaunchCard::activated, this, [this] { if (m_actions.open) m_actions.open(); });
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

QString LibraryFolderCard::countText(int count)
{
    return count == 1 ? tr("1 item") : tr("%1 items").arg(count);
}

void LibraryFolderCard::setDropTarget(LibraryDropTarget* target)
{
    m_dropTarget = target;
    connect(target, &LibraryDropTarget::targetedChanged, this, qOverload<>(&QWidget::update));
}

QSize LibraryFolderCard::sizeHint() const
{
    const QFontMetrics headline(Appearance::font(TextStyle::headline, font()));
    const QFontMetrics caption(Appearance::font(TextStyle::caption, font()));
    const int text = headline.lineSpacing() + 4 + caption.lineSpacing();
    return QSize(320, std::max(58, text) + 32);
}

QSize LibraryFolderCard::minimumSizeHint() const
{
    return QSize(180, sizeHint().height());
}

void LibraryFolderCard::resizeEvent(QResizeEvent* event)
{
    LibraryLaunchCard::resizeEvent(event);
    m_menuButton->move(width() - 16 - 44, (height() - 44) / 2);
}

void LibraryFolderCard::paintContent(QPainter& painter)
{
    const QRectF content = QRectF(rect()).adjusted(16, 16, -16 - 56, -16);
    const QColor accent = LibraryPalette::accent();
    const QRectF glyph(content.left(), content.center().y() - 17, 34, 34);
    SymbolIcon::paint(painter, glyph, QStringLiteral("folder.fill"), accent, QFont::Light);
    const QFont headline = Appearance::font(TextStyle::headline, font());
    const QFont caption = Appearance::font(TextStyle::caption, font());
    const QFontMetrics nameMetrics(headline);
    const QFontMetrics countMetrics(caption);
    const qreal textLeft = glyph.right() + 14;
    const qreal textWidth = std::max<qreal>(10, content.right() - textLeft);
    const qreal blockHeight = nameMetrics.lineSpacing() + 4 + countMetrics.lineSpacing();
    qreal y = content.center().y() - blockHeight / 2;
    painter.setFont(headline);
    painter.setPen(Appearance::shared().foreground(Foreground::primary));
    painter.drawText(QRectF(textLeft, y, textWidth, nameMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(m_model.folder.name, Qt::ElideRight, int(textWidth)));
    y += nameMetrics.lineSpacing() + 4;
    painter.setFont(caption);
    painter.setPen(Appearance::shared().foreground(Foreground::secondary));
    painter.drawText(QRectF(textLeft, y, textWidth, countMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                     countText(m_model.count));
}

void LibraryFolderCard::paintOverlay(QPainter& painter)
{
    if (!m_dropTarget || !m_dropTarget->isTargeted())
        return;
    const QRectF card = QRectF(rect());
    QColor fill = LibraryPalette::accent();
    fill.setAlphaF(0.12f);
    painter.fillPath(LibraryCardSurface::outline(card), fill);
    painter.setPen(QPen(LibraryPalette::accent(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ContinuousShape::roundedRect(card.adjusted(1, 1, -1, -1), LibraryCardSurface::kCornerRadius - 1));
}

} // namespace orlentis
