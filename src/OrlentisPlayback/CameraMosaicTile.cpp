#include "OrlentisPlayback/CameraMosaicTile.h"

#include "CameraPlayback/LivePlaybackViewModel.h"
#include "CameraSupport/TypedName.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ElidedLabel.h"
#include "OrlentisDesign/SymbolIcon.h"
#include "OrlentisPlayback/CameraAudioHistogramOverlay.h"
#include "OrlentisPlayback/CameraImageZoomModifier.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"
#include "OrlentisPlayback/CameraPTZOverlay.h"
#include "OrlentisPlayback/CameraRecordingBadge.h"
#include "OrlentisPlayback/PlaybackIssueButton.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace orlentis {

namespace {

constexpr int kInset = 8;
// Between the group's top bar and a warning moved below it.
constexpr int kClearanceGap = 4;
constexpr int kAudioGlyph = 18;
constexpr int kAudioPadding = 7;
constexpr int kTriangleGlyph = 22;
constexpr int kStoppedTextMaximumWidth = 360;

QColor overlayBlack()
{
    return QColor(0, 0, 0, int(std::lround(0.65 * 255)));
}

} // namespace

// A white indeterminate spinner, centred on the tile.
class CameraMosaicTile::Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("tileConnectingIndicator"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(kSide, kSide);
        m_spin.setStartValue(0);
        m_spin.setEndValue(360);
        m_spin.setDuration(1000);
        m_spin.setLoopCount(-1);
        connect(&m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_angle = value.toInt();
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override { m_spin.start(); }
    void hideEvent(QHideEvent*) override { m_spin.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(m_angle);
        for (int index = 0; index < 8; ++index) {
            painter.setPen(QPen(QColor(255, 255, 255, 60 + index * 24), 3, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -kSide / 2.0 + 2), QPointF(0, -kSide / 4.0));
            painter.rotate(45);
        }
    }

private:
    static constexpr int kSide = 28;
    QVariantAnimation m_spin;
    int m_angle = 0;
};

// The warning of a tile with a fatal error and no issue: a yellow triangle on a black circle.
class CameraMosaicTile::WarningTriangle : public QAbstractButton {
public:
    explicit WarningTriangle(QWidget* parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("tileErrorButton"));
        setCursor(Qt::PointingHandCursor);
        const int side = kTriangleGlyph + 2 * kInset;
        resize(side, side);
    }
    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(overlayBlack());
        painter.drawEllipse(QRectF(rect()));
        SymbolIcon::paint(painter, QRectF(kInset, kInset, kTriangleGlyph, kTriangleGlyph),
                          QStringLiteral("exclamationmark.triangle.fill"), QColor(Qt::yellow), QFont::DemiBold);
    }
};

namespace {

// The tile as assistive technologies see it: a button named after the camera whose press
// selects it and whose named action enters or leaves full screen.
class CameraMosaicTileAccessible : public QAccessibleWidget {
public:
    explicit CameraMosaicTileAccessible(CameraMosaicTile* tile)
        : QAccessibleWidget(tile, QAccessible::Button)
    {
    }

    QStringList actionNames() const override { return tile()->accessibilityActionNames(); }
    QString localizedActionName(const QString& name) const override
    {
        return name == pressAction() ? QAccessibleWidget::localizedActionName(name) : name;
    }
    QString localizedActionDescription(const QString& name) const override
    {
        return name == pressAction() ? tile()->accessibilityHint() : name;
    }
    void doAction(const QString& name) override { tile()->performAccessibilityAction(name); }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    CameraMosaicTile* tile() const { return static_cast<CameraMosaicTile*>(widget()); }
};

QAccessibleInterface* tileAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(CameraMosaicTile::staticMetaObject.className()) && object && object->isWidgetType())
        return new CameraMosaicTileAccessible(static_cast<CameraMosaicTile*>(object));
    return nullptr;
}

} // namespace

CameraMosaicTile::CameraMosaicTile(CameraPlaybackSessionModel& item, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_item(&item)
    , m_actions(std::move(actions))
    , m_zoom(new CameraImageZoomModifier(this, item.displayAspectRatio(), this))
    , m_badge(new CameraRecordingBadge(item.capture(), true, this))
    , m_spinner(new Spinner(this))
    , m_issueButton(new PlaybackIssueButton(LivePlaybackIssue{}, this))
    , m_triangle(new WarningTriangle(this))
    , m_stoppedText(new QLabel(this))
{
    static const bool accessible = [] {
        QAccessible::installFactory(tileAccessibleFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    setObjectName(QStringLiteral("mosaicTile"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::ClickFocus);
    m_issueButton->setObjectName(QStringLiteral("tileIssueButton"));
    m_triangle->setAccessibleName(QStringLiteral("Camera Error"));
    // A stopped camera's last picture must not pass for live: the tile says why it stopped.
    m_stoppedText->setObjectName(QStringLiteral("tileStoppedMessage"));
    m_stoppedText->setTextFormat(Qt::PlainText);
    m_stoppedText->setWordWrap(true);
    m_stoppedText->setAlignment(Qt::AlignCenter);
    m_stoppedText->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_stoppedText->setFont(Appearance::font(TextStyle::callout, font()));
    QPalette white = m_stoppedText->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    m_stoppedText->setPalette(white);
    m_stoppedText->hide();
    connect(m_issueButton, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onError)
            m_actions.onError();
    });
    connect(m_triangle, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onError)
            m_actions.onError();
    });
    m_singleTap.setSingleShot(true);
    connect(&m_singleTap, &QTimer::timeout, this, [this] {
        if (m_actions.onTap)
            m_actions.onTap();
    });
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(kLongPress);
    connect(&m_longPress, &QTimer::timeout, this, [this] { m_longPressed = m_pressAt.has_value(); });
    connect(&item, &CameraPlaybackSessionModel::changed, this, &CameraMosaicTile::refresh);
    rebuildOverlays();
    refresh();
}

CameraMosaicTile::~CameraMosaicTile() = default;

void CameraMosaicTile::setInputs(const Inputs& inputs)
{
    if (inputs == m_inputs)
        return;
    m_inputs = inputs;
    if (!m_inputs.reorderEnabled)
        cancelGesture();
    if (m_builtFullScreen != m_inputs.isFullScreen || m_builtDisplay != m_inputs.displayEnabled)
        rebuildOverlays();
    refresh();
}

void CameraMosaicTile::rebuildOverlays()
{
    // The meter and pad are compact in the mosaic and full size alone; without display they go.
    // The old ones go on a later turn: the change may come from a press on the pad.
    for (QWidget* old : std::initializer_list<QWidget*>{m_histogram, m_ptz}) {
        if (old) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
    }
    m_histogram = nullptr;
    m_ptz = nullptr;
    m_builtFullScreen = m_inputs.isFullScreen;
    m_builtDisplay = m_inputs.displayEnabled;
    if (m_item && m_inputs.displayEnabled) {
        m_histogram = new CameraAudioHistogramOverlay(m_item->playback(), !m_inputs.isFullScreen, this);
        m_ptz = new CameraPTZOverlay(m_item->ptz(), !m_inputs.isFullScreen, this);
        m_ptz->show();
    }
    place();
}

QWidget* CameraMosaicTile::connectingIndicator() const
{
    return m_spinner;
}

bool CameraMosaicTile::showsStopped() const
{
    return m_stoppedText->isVisibleTo(this);
}

QLabel* CameraMosaicTile::stoppedMessage() const
{
    return m_stoppedText;
}

QAbstractButton* CameraMosaicTile::warningButton() const
{
    if (m_issueButton->isVisibleTo(this))
        return m_issueButton;
    if (m_triangle->isVisibleTo(this))
        return m_triangle;
    return nullptr;
}

bool CameraMosaicTile::showsAudioIndicator() const
{
    return m_inputs.entry && m_inputs.entry->audioPlaybackEnabled;
}

QString CameraMosaicTile::audioSymbol() const
{
    return m_item && m_item->playback().audioPlaybackEnabled() ? QStringLiteral("speaker.wave.2.fill")
                                                               : QStringLiteral("speaker.slash.fill");
}

QString CameraMosaicTile::accessibilityHint() const
{
    return m_inputs.isSelected ? QStringLiteral("Hides the camera controls") : QStringLiteral("Shows the camera controls");
}

QString CameraMosaicTile::fullScreenActionName() const
{
    return m_inputs.isFullScreen ? QStringLiteral("Return to Group") : QStringLiteral("Full Screen");
}

void CameraMosaicTile::setTopRightClearance(int clearance)
{
    clearance = std::max(0, clearance);
    if (clearance == m_topRightClearance)
        return;
    m_topRightClearance = clearance;
    place();
}

QAbstractButton* CameraMosaicTile::issueButton() const
{
    return m_issueButton;
}

QStringList CameraMosaicTile::accessibilityActionNames() const
{
    return {QAccessibleActionInterface::pressAction(), fullScreenActionName()};
}

bool CameraMosaicTile::performAccessibilityAction(const QString& name)
{
    // The press is the single tap, the named action the double tap; neither waits for a second click.
    if (name == QAccessibleActionInterface::pressAction()) {
        if (m_actions.onTap)
            m_actions.onTap();
        return true;
    }
    if (name == fullScreenActionName()) {
        if (m_actions.onDoubleTap)
            m_actions.onDoubleTap();
        return true;
    }
    return false;
}

void CameraMosaicTile::refresh()
{
    if (!m_item)
        return;
    auto& playback = m_item->playback();
    m_zoom->setAspectRatio(m_item->displayAspectRatio());
    m_spinner->setVisible(playback.status().kind == LiveStreamStatus::Kind::connecting && !playback.hasReceivedVideoFrame());
    const auto& issue = playback.currentIssue();
    if (issue)
        m_issueButton->setIssue(*issue);
    m_issueButton->setVisible(issue.has_value());
    const bool stopped = !issue && playback.errorMessage().has_value();
    m_triangle->setVisible(stopped);
    if (stopped) {
        m_triangle->setAccessibleDescription(*playback.errorMessage());
        m_triangle->setToolTip(plainToolTip(*playback.errorMessage()));
        m_stoppedText->setText(*playback.errorMessage());
    }
    m_stoppedText->setVisible(stopped);
    setAccessibleName(TypedName::display(m_item->camera().name));
    setAccessibleDescription(accessibilityHint());
    place();
    update();
}

void CameraMosaicTile::setBottomClearance(int clearance)
{
    clearance = std::max(0, clearance);
    if (clearance == m_bottomClearance)
        return;
    m_bottomClearance = clearance;
    place();
}

void CameraMosaicTile::setPictureArea(const QRect& area)
{
    if (area == m_pictureArea)
        return;
    m_pictureArea = area;
    place();
}

void CameraMosaicTile::place()
{
    const QRect bounds = rect();
    // The badge and the meter sit on the picture, not on the black bars a fitted picture leaves.
    const QRect picture = m_pictureArea.isEmpty() ? bounds : m_pictureArea.intersected(bounds);
    if (m_histogram) {
        const QSize hint = m_histogram->sizeHint();
        const int width = std::min(hint.width(), std::max(0, picture.width() - 2 * kInset));
        int bottom = picture.bottom() + 1 - kInset;
        if (m_bottomClearance > 0)
            bottom = std::min(bottom, bounds.height() - m_bottomClearance - kClearanceGap);
        m_histogram->setGeometry(picture.left() + kInset, std::max(picture.top() + kInset, bottom - hint.height()), width,
                                 hint.height());
    }
    if (m_ptz) {
        const QSize hint = m_ptz->sizeHint();
        m_ptz->setGeometry(bounds.width() - hint.width(), (bounds.height() - hint.height()) / 2, hint.width(), hint.height());
    }
    const QSize badge = m_badge->sizeHint();
    // A narrow tile wraps the message onto more lines, all of them shown.
    const int badgeWidth = std::min(badge.width(), std::max(0, picture.width() - 2 * kInset));
    m_badge->setGeometry(picture.left() + kInset, picture.top() + kInset, badgeWidth, m_badge->heightForWidth(badgeWidth));
    m_spinner->move((bounds.width() - m_spinner->width()) / 2, (bounds.height() - m_spinner->height()) / 2);
    // Under the group's top bar the warning could be neither seen nor clicked: it moves below.
    const int top = m_topRightClearance > 0 ? m_topRightClearance + kClearanceGap : kInset;
    const int issueSide = PlaybackIssueButton::kSize;
    m_issueButton->setGeometry(bounds.width() - kInset - issueSide, top, issueSide, issueSide);
    m_triangle->move(bounds.width() - kInset - m_triangle->width(), top);
    // Centred below the warning; a small tile shows as much of the sentence as fits.
    const int textWidth = std::min(kStoppedTextMaximumWidth, std::max(0, bounds.width() - 4 * kInset));
    const int textTop = top + m_triangle->height() + kInset;
    const int textHeight = std::min(m_stoppedText->heightForWidth(textWidth), std::max(0, bounds.height() - textTop - kInset));
    m_stoppedText->setGeometry((bounds.width() - textWidth) / 2, std::max(textTop, (bounds.height() - textHeight) / 2), textWidth,
                               textHeight);
}

bool CameraMosaicTile::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest)
        place();
    return QWidget::event(event);
}

void CameraMosaicTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void CameraMosaicTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (showsStopped())
        painter.fillRect(rect(), QColor(0, 0, 0, int(std::lround(0.6 * 255))));
    if (showsAudioIndicator()) {
        const int side = kAudioGlyph + 2 * kAudioPadding;
        const QRectF circle(width() - kInset - side, height() - kInset - side, side, side);
        painter.setPen(Qt::NoPen);
        painter.setBrush(overlayBlack());
        painter.drawEllipse(circle);
        SymbolIcon::paint(painter, circle.adjusted(kAudioPadding, kAudioPadding, -kAudioPadding, -kAudioPadding),
                          audioSymbol(), QColor(Qt::white), QFont::DemiBold);
    }
    if (m_item && !m_item->isVisible())
        painter.fillRect(rect(), QColor(0, 0, 0, 3));
    if (m_inputs.isSelected && !m_inputs.isFullScreen) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(QColor(255, 255, 255, int(std::lround(0.88 * 255))), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void CameraMosaicTile::cancelGesture()
{
    m_longPress.stop();
    m_pressAt.reset();
    m_reorderArmed = false;
    m_longPressed = false;
    m_dragging = false;
}

void CameraMosaicTile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_suppressRelease = false;
    // Global positions: the tile itself follows the drag.
    m_pressAt = event->globalPosition();
    m_longPressed = false;
    m_dragging = false;
    m_reorderArmed = m_inputs.reorderEnabled && m_zoom->transform().scale <= 1;
    if (m_reorderArmed)
        m_longPress.start();
    event->accept();
}

void CameraMosaicTile::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt)
        return;
    const QPointF translation = event->globalPosition() - *m_pressAt;
    const double distance = std::hypot(translation.x(), translation.y());
    // A person with a pointer drags a tile at once; a long press first works as well. A zoomed-in
    // tile is never armed: its moves pan the picture.
    if (!m_reorderArmed)
        return;
    if (!m_dragging && distance < kDragDistance)
        return;
    m_longPress.stop();
    m_dragging = true;
    if (m_actions.onDragChanged)
        m_actions.onDragChanged(translation, parentWidget()->mapFromGlobal(event->globalPosition()));
}

void CameraMosaicTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool dragged = m_dragging;
    const bool moved = m_pressAt
                       && std::hypot(event->globalPosition().x() - m_pressAt->x(), event->globalPosition().y() - m_pressAt->y())
                              > kDragDistance;
    const bool longPressed = m_longPressed;
    cancelGesture();
    if (dragged) {
        if (m_actions.onDragEnded)
            m_actions.onDragEnded(parentWidget()->mapFromGlobal(event->globalPosition()));
        return;
    }
    if (m_suppressRelease) {
        m_suppressRelease = false;
        return;
    }
    // A single click waits out the double-click interval: a double click runs only its own action.
    if (!moved && !longPressed && rect().contains(event->position().toPoint())) {
        m_singleTap.setInterval(QApplication::doubleClickInterval());
        m_singleTap.start();
    }
}

void CameraMosaicTile::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_singleTap.stop();
    const bool dragged = m_dragging;
    cancelGesture();
    m_suppressRelease = true;
    if (dragged && m_actions.onDragEnded)
        m_actions.onDragEnded(QPointF(-1, -1));
    if (m_actions.onDoubleTap)
        m_actions.onDoubleTap();
}

} // namespace orlentis
