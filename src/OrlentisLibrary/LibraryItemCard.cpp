#include "OrlentisLibrary/LibraryItemCard.h"


#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/LibraryFolderCatalog.h"
#include "CameraSupport/TypedName.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/ElidedLabel.h"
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

#include <cmath>

#include "OrlentisLibrary/LibraryDrawing.h"

namespace orlentis {

namespace {

using namespace library;


// Lines of `text` wrapped at `width`, at most `maxLines` (0: any), the last one elided.
QStringList wrappedLines(const QFont& font, const QString& text, int width, int maxLines)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const QFontMetrics metrics(font);
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (maxLines > 0 && lines.size() == maxLines - 1) {
            lines.append(metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

int linesHeight(const QFont& font, int lines)
{
    return QFontMetrics(font).lineSpacing() * lines;
}

constexpr int kFooterHeight = 52; // 44 + 4 + 4

} // namespace

void paintLibraryPreview(QPainter& painter, const QRectF& rect, const std::optional<LibraryCameraSnapshot>& snapshot,
                         const QString& symbol, bool fitImage)
{
    painter.save();
    const QPainterPath outline = ContinuousShape::roundedRect(rect, 14);
    painter.setClipPath(outline, Qt::IntersectClip);
    const QColor accent = LibraryPalette::accent();
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, withAlpha(accent, scheme() == ColorScheme::dark ? 0.22 : 0.12));
    gradient.setColorAt(1, withAlpha(accent, 0.035));
    painter.fillRect(rect, gradient);
    if (snapshot && !snapshot->image.isNull()) {
        painter.fillRect(rect, Qt::black);
        const QSizeF imageSize = snapshot->image.size();
        QSizeF shown = imageSize.scaled(rect.size(), fitImage ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(), shown);
        target.moveCenter(rect.center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, snapshot->image);
    } else {
        const QFont caption = Appearance::font(TextStyle::caption, QApplication::font());
        const QFontMetrics metrics(caption);
        const qreal blockHeight = 62 + 10 + metrics.height();
        QRectF badge(0, 0, 62, 62);
        badge.moveCenter(QPointF(rect.center().x(), rect.center().y() - blockHeight / 2 + 31));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(ContinuousShape::roundedRect(badge, 20), withAlpha(accent, 0.065));
        SymbolIcon::paint(painter, badge.adjusted(17, 17, -17, -17), symbol, withAlpha(accent, 0.7), QFont::Light);
        painter.setFont(caption);
        painter.setPen(foreground(Foreground::secondary));
        const QRectF textRect(rect.left() + 12, badge.bottom() + 10, rect.width() - 24, metrics.height());
        painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop,
                         metrics.elidedText(QObject::tr("Preview after playback"), Qt::ElideRight, int(textRect.width())));
    }
    painter.restore();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withAlpha(foreground(Foreground::primary), 0.055), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ContinuousShape::roundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 13.5));
    painter.restore();
}

void fillLibraryItemActions(QMenu* menu, const std::function<void()>& onEdit, const std::function<void()>& onDelete,
                            const std::function<void()>& onMove)
{
    const QColor glyph = foreground(Foreground::primary);
    menu->addAction(SymbolIcon::icon(QStringLiteral("pencil.circle"), glyph), QObject::tr("Edit"),
                    [onEdit] { if (onEdit) onEdit(); });
    if (onMove)
        menu->addAction(SymbolIcon::icon(QStringLiteral("folder"), glyph), QObject::tr("Move\u2026"), onMove);
    QAction* remove = menu->addAction(SymbolIcon::icon(QStringLiteral("trash"), Appearance::shared().systemRed()),
                                      QObject::tr("Delete"), [onDelete] { if (onDelete) onDelete(); });
    remove->setObjectName(QStringLiteral("destructive"));
}

// --- LibraryLaunchCard -------------------------------------------------------------------------

LibraryLaunchCard::LibraryLaunchCard(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("actionsMenu"));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_menuButton->setFixedSize(44, 44);
    m_menuButton->setCursor(Qt::PointingHandCursor);
    auto* menu = new QMenu(m_menuButton);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        if (m_fillMenu)
            m_fillMenu(menu);
    });
    m_menuButton->setMenu(menu);
    auto updateIcon = [this] {
        m_menuButton->setIcon(SymbolIcon::icon(QStringLiteral("ellipsis"), foreground(Foreground::secondary), QFont::DemiBold));
        m_menuButton->setIconSize(QSize(18, 18));
        update();
    };
    updateIcon();
    connect(&Appearance::shared(), &Appearance::changed, this, updateIcon);
}

qreal LibraryLaunchCard::backgroundOpacity(bool pressed, bool hovered, bool focused)
{
    if (pressed)
        return 0.18;
    if (hovered || focused)
        return 0.09;
    return 0;
}

qreal LibraryLaunchCard::ringWidth(ColorSchemeContrast contrast)
{
    return contrast == ColorSchemeContrast::increased ? 4 : 3;
}

void LibraryLaunchCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect());
    const Appearance& look = Appearance::shared();
    LibraryCardSurface::paintFill(painter, card, look.colorScheme());
    painter.save();
    painter.setClipPath(LibraryCardSurface::outline(card));
    const QRectF launch = launchRect();
    const bool focused = hasFocus() && m_keyboardFocus;
    const qreal opacity = backgroundOpacity(m_pressed, m_hovered, focused);
    if (opacity > 0)
        painter.fillRect(launch, withAlpha(LibraryPalette::accent(), opacity));
    painter.save();
    if (m_pressed && !look.reduceMotion()) {
        painter.translate(launch.center());
        painter.scale(0.985, 0.985);
        painter.translate(-launch.center());
    }
    paintContent(painter);
    painter.restore();
    if (m_hovered || focused) {
        const qreal width = ringWidth(look.contrast());
        painter.setPen(QPen(LibraryPalette::accent(), width));
        painter.setBrush(Qt::NoBrush);
        const qreal inset = width / 2;
        painter.drawPath(ContinuousShape::roundedRect(launch.adjusted(inset, inset, -inset, -inset), 18 - inset));
    }
    painter.restore();
    LibraryCardSurface::paintBorder(painter, card, look.colorScheme(), look.contrast(), palette());
    paintOverlay(painter);
}

void LibraryLaunchCard::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void LibraryLaunchCard::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void LibraryLaunchCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && launchRect().contains(event->position())) {
        m_pressed = true;
        m_pressPosition = event->position().toPoint();
        update();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void LibraryLaunchCard::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed && m_dragItem
        && (event->position().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        m_pressed = false;
        update();
        auto* drag = new QDrag(this);
        drag->setMimeData(m_dragItem->makeMimeData());
        const qreal ratio = devicePixelRatioF();
        QPixmap image = grab().scaledToWidth(int(std::min(260.0, qreal(width())) * ratio), Qt::SmoothTransformation);
        image.setDevicePixelRatio(ratio);
        drag->setPixmap(image);
        drag->setHotSpot(QPoint(int(image.width() / ratio / 2), int(image.height() / ratio / 2)));
        // The drop target moves the item through the catalog; the source removes nothing.
        drag->exec(Qt::MoveAction);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void LibraryLaunchCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        update();
        if (launchRect().contains(event->position()))
            Q_EMIT activated();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void LibraryLaunchCard::keyPressEvent(QKeyEvent* event)
{
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // A tool button takes Space only, so Return on the focused actions button reaches the card:
    // it opens that button's menu, as Space does, rather than playing the card.
    if (returnKey && m_menuButton->hasFocus()) {
        if (!event->isAutoRepeat())
            m_menuButton->showMenu();
        return;
    }
    if (event->key() == Qt::Key_Space || returnKey) {
        Q_EMIT activated();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LibraryLaunchCard::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_fillMenu)
        return;
    QMenu menu(this);
    m_fillMenu(&menu);
    menu.exec(event->globalPos());
}

void LibraryLaunchCard::focusInEvent(QFocusEvent* event)
{
    // Only keyboard focus shows the ring; a click focuses too.
    m_keyboardFocus = event->reason() != Qt::MouseFocusReason;
    update();
    QWidget::focusInEvent(event);
}

void LibraryLaunchCard::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

// --- LibraryItemCard ---------------------------------------------------------------------------

// The indeterminate spinner of a launch in progress.
class LibraryItemCard::Spinner : public QObject {
public:
    explicit Spinner(QWidget* owner)
        : QObject(owner)
        , m_owner(owner)
    {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            m_owner->update();
        });
        m_timer.start();
    }
    void paint(QPainter& painter, const QRectF& box) const
    {
        painter.save();
        painter.translate(box.center());
        painter.rotate(m_angle);
        for (int i = 0; i < 8; ++i) {
            painter.setPen(QPen(withAlpha(LibraryPalette::accent(), 0.25 + 0.75 * i / 7.0), 2, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -5), QPointF(0, -9));
            painter.rotate(45);
        }
        painter.restore();
    }

private:
    QWidget* m_owner;
    QTimer m_timer;
    int m_angle = 0;
};

LibraryItemCard::LibraryItemCard(const LibraryCameraCardModel& model, LibrarySnapshotFeed* feed, Actions actions,
                                 QWidget* parent)
    : LibraryLaunchCard(parent)
    , m_name(TypedName::display(model.camera.name))
    , m_detail(librarySubtitle(model.camera))
    , m_badge(libraryBadge(model.camera.kind))
    , m_symbol(librarySymbol(model.camera.kind))
    , m_isLaunching(model.isLaunching)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("camera-card"));
    setAccessibleName(m_name);
    setAccessibleDescription(tr("Play this camera"));
    setDragItem(LibraryDragItem{model.camera.id, LibraryItemKind::cameras, false});
    setUp(feed);
}

LibraryItemCard::LibraryItemCard(const LibraryGroupCardModel& model, LibrarySnapshotFeed* feed, Actions actions,
                                 QWidget* parent)
    : LibraryLaunchCard(parent)
    , m_isGroup(true)
    , m_name(TypedName::display(model.group.name))
    , m_symbol(QStringLiteral("square.grid.2x2"))
    , m_isLaunching(model.isLaunching)
    , m_memberCount(int(model.members.size()))
    , m_customLayout(model.group.layoutMode == CameraGroupLayoutMode::custom)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("group-card"));
    if (m_memberCount == 0)
        m_detail = tr("Choose cameras for this group");
    setAccessibleName(m_name);
    setAccessibleDescription(m_memberCount == 0 ? tr("Choose cameras for this group") : tr("Play this group"));
    setDragItem(LibraryDragItem{model.group.id, LibraryItemKind::groups, false});
    setUp(feed);
}

void LibraryItemCard::setUp(LibrarySnapshotFeed* feed)
{
    m_feed = feed;
    setToolTip(QString());
    setPlainToolTip(*m_menuButton, tr("Actions for %1").arg(m_name));
    m_menuButton->setAccessibleName(tr("Actions for %1").arg(m_name));
    setMenuFiller([this](QMenu* menu) { fillLibraryItemActions(menu, m_actions.edit, m_actions.remove, m_actions.move); });
    connect(this, &LibraryLaunchCard::activated, this, [this] {
        // A group without cameras takes the user to choosing some.
        if (isEmptyGroup()) {
            if (m_actions.edit)
                m_actions.edit();
        } else if (m_actions.play) {
            m_actions.play();
        }
    });
    if (m_isLaunching)
        m_spinner = new Spinner(this);
    m_ageTimer = new QTimer(this);
    m_ageTimer->setInterval(60'000);
    connect(m_ageTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_ageTimer->start();
    if (m_feed)
        connect(m_feed, &LibrarySnapshotFeed::snapshotChanged, this, [this] {
            updateGeometry();
            update();
        });
    setAccessibleDescription(accessibleDescription());
    connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        updateGeometry();
        update();
    });
}

const std::optional<LibraryCameraSnapshot>& LibraryItemCard::snapshot() const
{
    static const std::optional<LibraryCameraSnapshot> none;
    return m_feed ? m_feed->snapshot() : none;
}

QString LibraryItemCard::metadataText() const
{
    if (m_isGroup)
        return QStringLiteral("%1 \u00b7 %2").arg(m_memberCount).arg(m_customLayout ? tr("Custom layout") : tr("Auto layout"));
    if (const auto& shot = snapshot())
        return m_badge + QStringLiteral(" \u00b7 ") + librarySnapshotAgeText(shot->capturedAt, nimbra::Date::now());
    return m_badge;
}

int LibraryItemCard::textColumnWidth(int width) const
{
    return std::max(40, width - 40 - 12 - 44);
}

int LibraryItemCard::nameHeight(int width) const
{
    const QFont headline = Appearance::font(TextStyle::headline, font());
    const int maxLines = accessibilityTextSize(this) ? 0 : 2;
    return linesHeight(headline, int(wrappedLines(headline, m_name, textColumnWidth(width), maxLines).size()));
}

int LibraryItemCard::detailHeight(int width) const
{
    if (m_detail.isEmpty())
        return 0;
    const QFont subheadline = Appearance::font(TextStyle::subheadline, font());
    int lines = 1;
    if (m_isGroup || accessibilityTextSize(this))
        lines = int(wrappedLines(subheadline, m_detail, textColumnWidth(width), accessibilityTextSize(this) ? 0 : 2).size());
    return 6 + linesHeight(subheadline, lines);
}

QRectF LibraryItemCard::previewRect() const
{
    const qreal w = width() - 20;
    return QRectF(10, 10, w, w * 9 / 16);
}

int LibraryItemCard::launchHeight(int width) const
{
    const int preview = int(std::ceil((width - 20) * 9.0 / 16)) + 20;
    const int text = std::max(44, nameHeight(width) + detailHeight(width));
    return preview + 4 + text + 16;
}

int LibraryItemCard::heightForWidth(int width) const
{
    return launchHeight(width) + kFooterHeight;
}

QSize LibraryItemCard::sizeHint() const
{
    return QSize(320, heightForWidth(320));
}

QSize LibraryItemCard::minimumSizeHint() const
{
    return QSize(200, heightForWidth(200));
}

QRectF LibraryItemCard::launchRect() const
{
    return QRectF(0, 0, width(), launchHeight(width()));
}

void LibraryItemCard::resizeEvent(QResizeEvent* event)
{
    LibraryLaunchCard::resizeEvent(event);
    m_menuButton->move(width() - 8 - 44, launchHeight(width()) + 4);
    setPlainToolTip(*this, isNameElided() ? m_name : QString());
}

bool LibraryItemCard::isNameElided() const
{
    const QFont headline = Appearance::font(TextStyle::headline, font());
    const QStringList lines = wrappedLines(headline, m_name, textColumnWidth(width()), accessibilityTextSize(this) ? 0 : 2);
    return lines.join(u' ') != m_name.simplified();
}

void LibraryItemCard::paintContent(QPainter& painter)
{
    const int w = width();
    paintLibraryPreview(painter, previewRect(), snapshot(), m_symbol, m_isGroup);

    const QFont headline = Appearance::font(TextStyle::headline, font());
    const QFont subheadline = Appearance::font(TextStyle::subheadline, font());
    const int columnWidth = textColumnWidth(w);
    const int textHeight = nameHeight(w) + detailHeight(w);
    const int rowTop = int(previewRect().bottom()) + 10 + 4;
    const int rowHeight = std::max(44, textHeight);
    int y = rowTop + (rowHeight - textHeight) / 2;
    painter.setPen(foreground(Foreground::primary));
    painter.setFont(headline);
    const QFontMetrics nameMetrics(headline);
    for (const QString& line : wrappedLines(headline, m_name, columnWidth, accessibilityTextSize(this) ? 0 : 2)) {
        painter.drawText(QRect(20, y, columnWidth, nameMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += nameMetrics.lineSpacing();
    }
    if (!m_detail.isEmpty()) {
        y += 6;
        painter.setFont(subheadline);
        painter.setPen(foreground(Foreground::secondary));
        const QFontMetrics metrics(subheadline);
        QStringList lines;
        if (m_isGroup || accessibilityTextSize(this))
            lines = wrappedLines(subheadline, m_detail, columnWidth, accessibilityTextSize(this) ? 0 : 2);
        else
            lines = {metrics.elidedText(m_detail, Qt::ElideMiddle, columnWidth)};
        for (const QString& line : lines) {
            painter.drawText(QRect(20, y, columnWidth, metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += metrics.lineSpacing();
        }
    }

    // The play indicator: a spinner while launching, "plus" for a group to fill, else "play.fill".
    const QRectF indicator(w - 20 - 44, rowTop + (rowHeight - 44) / 2.0, 44, 44);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(LibraryPalette::accent(), 0.1));
    painter.drawEllipse(indicator);
    if (m_spinner)
        m_spinner->paint(painter, indicator);
    else
        SymbolIcon::paint(painter, indicator.adjusted(14, 14, -14, -14),
                          isEmptyGroup() ? QStringLiteral("plus") : QStringLiteral("play.fill"), LibraryPalette::accent(),
                          QFont::DemiBold);

    // Footer: hairline, then the metadata line beside the actions button.
    const int footerTop = launchHeight(w);
    painter.fillRect(QRectF(0, footerTop, w, 1), withAlpha(foreground(Foreground::primary), 0.07));
    const QFont caption = Appearance::font(TextStyle::caption, font(), QFont::Medium);
    painter.setFont(caption);
    painter.setPen(foreground(Foreground::secondary));
    const QRect metaRect(20, footerTop + 4, w - 20 - 8 - 44 - 8, 44);
    int x = metaRect.left();
    if (m_isGroup) {
        const qreal glyph = SymbolIcon::sizeForFont(caption);
        SymbolIcon::paint(painter, QRectF(x, metaRect.center().y() - glyph / 2, glyph, glyph), QStringLiteral("video"),
                          foreground(Foreground::secondary));
        x += int(glyph) + 4;
    }
    const QString text = metadataText();
    painter.drawText(QRect(x, metaRect.top(), metaRect.right() - x, metaRect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(caption).elidedText(text, Qt::ElideRight, metaRect.right() - x));
}

// --- section header and empty panel ------------------------------------------------------------

namespace {

QToolButton* makeHeaderButton(const QString& title, const QString& symbol, std::function<void()> action)
{
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setToolTip(title);
    button->setAccessibleName(title);
    button->setFixedSize(48, 44);
    button->setCursor(Qt::PointingHandCursor);
    auto updateIcon = [button, symbol] {
        // "plus" beside the button's symbol, as one picture.
        const qreal ratio = button->devicePixelRatioF();
        QPixmap pixmap(QSize(40, 24) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        SymbolIcon::paint(painter, QRectF(2, 7, 10, 10), QStringLiteral("plus"), LibraryPalette::accent(), QFont::DemiBold);
        SymbolIcon::paint(painter, QRectF(16, 2, 20, 20), symbol, LibraryPalette::accent(), QFont::Medium);
        painter.end();
        button->setIcon(QIcon(pixmap));
        button->setIconSize(QSize(40, 24));
    };
    updateIcon();
    QObject::connect(&Appearance::shared(), &Appearance::changed, button, updateIcon);
    QObject::connect(button, &QToolButton::clicked, button, [action] { if (action) action(); });
    return button;
}

// A section's title: one bold line that loses characters in the middle when short of room.
class SectionTitle : public QWidget {
public:
    explicit SectionTitle(const QString& title)
        : m_title(title)
    {
        setObjectName(QStringLiteral("sectionTitle"));
        setAccessibleName(title);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QString text() const { return m_title; }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(titleFont());
        return QSize(metrics.horizontalAdvance(m_title), metrics.height());
    }
    QSize minimumSizeHint() const override { return QSize(40, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFont font = titleFont();
        painter.setFont(font);
        painter.setPen(foreground(Foreground::primary));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(m_title, Qt::ElideMiddle, width()));
    }

private:
    QFont titleFont() const { return Appearance::font(TextStyle::title2, font(), QFont::Bold); }

    QString m_title;
};

} // namespace

LibrarySectionHeader::LibrarySectionHeader(const QString& title, LibraryItemKind kind, std::function<void()> onAddItem,
                                           std::function<void()> onAddFolder, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* label = new SectionTitle(title);
    row->addWidget(label, 1);
    const bool cameras = kind == LibraryItemKind::cameras;
    m_add = makeHeaderButton(cameras ? tr("Add Camera") : tr("Add Group"),
                             cameras ? QStringLiteral("video") : QStringLiteral("square.grid.2x2"), std::move(onAddItem));
    m_add->setObjectName(QStringLiteral("addItem"));
    m_folder = makeHeaderButton(cameras ? tr("New Camera Folder") : tr("New Group Folder"), QStringLiteral("folder"),
                                std::move(onAddFolder));
    m_folder->setObjectName(QStringLiteral("addFolder"));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addWidget(m_add);
    buttons->addWidget(m_folder);
    row->addLayout(buttons);
}

LibraryEmptySection::LibraryEmptySection(const LibraryEmptySectionModel& model, std::function<void()> action,
                                         QWidget* parent)
    : LibraryCardSurface(parent)
    , m_title(model.title)
{
    setObjectName(QStringLiteral("empty-section"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* icon = new QLabel;
    const QFont headline = Appearance::font(TextStyle::headline, font());
    const qreal glyph = SymbolIcon::sizeForFont(headline) + 2;
    icon->setPixmap(SymbolIcon::pixmap(model.symbol, glyph, LibraryPalette::accent(), devicePixelRatioF()));
    titleRow->addWidget(icon);
    auto* title = new QLabel;
    title->setObjectName(QStringLiteral("emptyTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setText(model.title);
    title->setFont(headline);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    auto* message = new QLabel;
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setText(model.message);
    message->setFont(Appearance::font(TextStyle::subheadline, font()));
    QPalette messagePalette = message->palette();
    messagePalette.setColor(QPalette::WindowText, foreground(Foreground::secondary));
    message->setPalette(messagePalette);
    column->addWidget(message);
    m_button = new WorkspaceButton(model.actionTitle, WorkspaceButtonRole::standard);
    m_button->setMinimumHeight(44);
    connect(m_button, &QPushButton::clicked, this, [action] { if (action) action(); });
    column->addWidget(m_button, 0, Qt::AlignLeft);
}

} // namespace orlentis
