#include "OrlentisMenuBar/MenuBarCameraTile.h"

#include "CameraPlayback/LivePlaybackViewModel.h"
#include "CameraPlayback/LiveVideoSurface.h"
#include "CameraSupport/TypedName.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/SymbolIcon.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisPlayback/CameraImageZoomModifier.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"
#include "OrlentisPlayback/PlaybackIssueButton.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace orlentis {
namespace {

// A borderless 22 × 22 symbol button of the bar; the whole square takes clicks.
class BarButton : public QToolButton {
public:
    explicit BarButton(QWidget* parent)
        : QToolButton(parent)
    {
        setFixedSize(22, 22);
        setAutoRaise(true);
        setCursor(Qt::PointingHandCursor);
    }
    void setSymbol(const QString& symbol)
    {
        m_symbol = symbol;
        update();
    }

    double opacity = 1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity);
        if (underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, isDown() ? 70 : 40));
            painter.drawEllipse(rect().adjusted(1, 1, -1, -1));
        }
        SymbolIcon::paint(painter, QRectF(rect()).adjusted(5.5, 5.5, -5.5, -5.5), m_symbol, Qt::white, QFont::DemiBold);
    }

private:
    QString m_symbol;
};

} // namespace

// The small white spinner shown while the camera connects and no picture came yet.
class MenuBarCameraTile::Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(20, 20);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_timer.setInterval(80);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_step = (m_step + 1) % 12;
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override
    {
        if (!Appearance::shared().reduceMotion())
            m_timer.start();
    }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        for (int spoke = 0; spoke < 12; ++spoke) {
            const int age = (m_step - spoke + 12) % 12;
            QColor color(Qt::white);
            color.setAlphaF(1.0 - age * 0.07);
            painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -5), QPointF(0, -9));
            painter.rotate(30);
        }
    }

private:
    QTimer m_timer;
    int m_step = 0;
};

// The yellow warning in the top-right corner while the playback has an issue.
class MenuBarCameraTile::Badge : public QWidget {
public:
    explicit Badge(QWidget* parent)
        : QWidget(parent)
    {
        // 13-pt glyph, 5 pt of inset, 6 pt of space around the circle.
        setFixedSize(13 + 2 * 5 + 2 * 6, 13 + 2 * 5 + 2 * 6);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(6, 6, -6, -6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(0.6 * 255)));
        painter.drawEllipse(circle);
        SymbolIcon::paint(painter, circle.adjusted(5, 5, -5, -5), QStringLiteral("exclamationmark.triangle.fill"),
                          Appearance::shared().systemYellow(), QFont::DemiBold);
    }
};

// The bottom bar: the camera's name, the audio switch and "Open in Window" over a gradient.
class MenuBarCameraTile::Bar : public QWidget {
public:
    explicit Bar(QWidget* parent)
        : QWidget(parent)
        , audio(new BarButton(this))
        , open(new BarButton(this))
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 3, 4, 3);
        row->setSpacing(4);
        row->addStretch(1);
        row->addWidget(audio);
        row->addWidget(open);
        open->setSymbol(QStringLiteral("macwindow"));
        open->setToolTip(QStringLiteral("Open in Window"));
        open->setAccessibleName(QStringLiteral("Open in Window"));
        open->setObjectName(QStringLiteral("tileOpen"));
        audio->setObjectName(QStringLiteral("tileAudio"));
    }
    void setName(const QString& text)
    {
        name = text;
        update();
    }
    void setAudioOn(bool on)
    {
        const QString label = on ? QStringLiteral("Mute") : QStringLiteral("Unmute");
        audio->setSymbol(on ? QStringLiteral("speaker.wave.2.fill") : QStringLiteral("speaker.slash.fill"));
        audio->setToolTip(label);
        audio->setAccessibleName(label);
    }

    // Painted rather than a graphics effect: effects misplace children when a parent is rendered.
    void setOpacity(double value)
    {
        opacity = value;
        audio->opacity = value;
        open->opacity = value;
        update();
        audio->update();
        open->update();
    }

    BarButton* audio;
    BarButton* open;
    QString name;
    double opacity = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(opacity);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, QColor(0, 0, 0, 0));
        gradient.setColorAt(1, QColor(0, 0, 0, int(0.7 * 255)));
        painter.fillRect(rect(), gradient);
        const QFont font = Appearance::font(TextStyle::caption, this->font(), QFont::Medium);
        painter.setFont(font);
        painter.setPen(Qt::white);
        // The name takes what the buttons leave, at least 4 pt away from them.
        const int right = audio->geometry().left() - 4;
        const QRect textRect(8, 0, std::max(0, right - 8), height());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                         Appearance::elided(font, name, Qt::ElideRight, textRect.width()));
    }
};

// Paints the panel's background over the tile's corners, so video and overlays show rounded.
class MenuBarCameraTile::Corners : public QWidget {
public:
    explicit Corners(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outside;
        outside.addRect(QRectF(rect()).adjusted(-1, -1, 1, 1));
        outside = outside.subtracted(ContinuousShape::roundedRect(QRectF(rect()), kCornerRadius));
        painter.fillPath(outside, parentWidget()->parentWidget() ? parentWidget()->parentWidget()->palette().color(QPalette::Window)
                                                                  : palette().color(QPalette::Window));
    }
};

int MenuBarCameraTile::heightFor(int width, double aspectRatio)
{
    const double ratio = std::isfinite(aspectRatio) ? std::max(aspectRatio, 1.0) : 16.0 / 9.0;
    return int(std::lround(width / ratio));
}

MenuBarCameraTile::MenuBarCameraTile(CameraPlaybackSessionModel& session, int width, std::function<void()> onOpen,
                                     QWidget* parent)
    : QWidget(parent)
    , m_session(&session)
    , m_width(width)
    , m_onOpen(std::move(onOpen))
{
    setObjectName(QStringLiteral("menuBarCameraTile"));
    setAccessibleName(TypedName::display(session.camera().name));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAttribute(Qt::WA_Hover);

    m_videoArea = new QWidget(this);
    m_videoArea->setObjectName(QStringLiteral("tileVideo"));
    m_surface = new LiveVideoSurface(session.playback(), CameraOrientation::identity(), true, m_videoArea);
    // Gestures go to the area under the zoom; the picture itself takes no input.
    m_surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_zoom = new CameraImageZoomModifier(m_videoArea, session.displayAspectRatio(), this);
    connect(m_zoom, &CameraImageZoomModifier::displayChanged, this, &MenuBarCameraTile::placeVideo);
    m_videoArea->installEventFilter(this);

    m_spinner = new Spinner(this);

    m_error = new QWidget(this);
    m_error->setObjectName(QStringLiteral("tileError"));
    auto* errorColumn = new QVBoxLayout(m_error);
    errorColumn->setContentsMargins(12, 12, 12, 12);
    errorColumn->setSpacing(8);
    auto* errorSymbol = new QWidget(m_error);
    errorSymbol->setFixedSize(20, 20);
    errorSymbol->installEventFilter(this);
    errorSymbol->setObjectName(QStringLiteral("tileErrorSymbol"));
    m_errorText = new DesignLabel(QString(), TextStyle::caption, m_error);
    m_errorText->setColor(QColor(Qt::white));
    m_errorText->setWrapping(true);
    m_errorText->setAlignment(Qt::AlignHCenter);
    auto* retry = new WorkspaceButton(QStringLiteral("Retry"), WorkspaceButtonRole::standard, m_error);
    retry->setObjectName(QStringLiteral("tileRetry"));
    retry->setControlSize(ControlSize::small);
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_session)
            m_session->playback().retry();
    });
    errorColumn->addWidget(errorSymbol, 0, Qt::AlignHCenter);
    errorColumn->addWidget(m_errorText);
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    m_error->installEventFilter(this);

    m_badge = new Badge(this);
    m_badge->setObjectName(QStringLiteral("tileIssueBadge"));

    m_bar = new Bar(this);
    m_bar->setName(TypedName::display(session.camera().name));
    m_bar->setOpacity(0);
    m_barAnimation = new QVariantAnimation(this);
    connect(m_barAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_bar->setOpacity(value.toDouble()); });
    m_barAnimation->setDuration(150);
    m_barAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_bar->audio, &QToolButton::clicked, this, [this] {
        if (m_session)
            m_session->playback().toggleAudio();
    });
    connect(m_bar->open, &QToolButton::clicked, this, [this] {
        if (const auto open = m_onOpen)
            open();
    });

    m_corners = new Corners(this);

    connect(&session, &CameraPlaybackSessionModel::changed, this, &MenuBarCameraTile::refresh);
    setFixedSize(m_width, heightFor(m_width, session.displayAspectRatio()));
    refresh();
}

MenuBarCameraTile::~MenuBarCameraTile() = default;

bool MenuBarCameraTile::showsSpinner() const { return !m_spinner->isHidden(); }
bool MenuBarCameraTile::showsError() const { return !m_error->isHidden(); }
bool MenuBarCameraTile::showsIssueBadge() const { return !m_badge->isHidden(); }
double MenuBarCameraTile::barOpacity() const
{
    return m_barAnimation->state() == QAbstractAnimation::Running ? m_barAnimation->endValue().toDouble()
                                                                   : m_bar->opacity;
}

void MenuBarCameraTile::refresh()
{
    if (!m_session)
        return;
    const auto& session = *m_session;
    setFixedSize(m_width, heightFor(m_width, session.displayAspectRatio()));
    m_zoom->setAspectRatio(session.displayAspectRatio());
    m_spinner->setVisible(session.status().kind == LiveStreamStatus::Kind::connecting && !session.hasReceivedVideoFrame());
    m_error->setVisible(session.errorMessage().has_value());
    if (session.errorMessage())
        m_errorText->setText(session.errorMessage()->left(300));
    m_badge->setVisible(session.currentIssue().has_value());
    if (const auto& issue = session.currentIssue()) {
        m_badge->setToolTip(issue->message);
        m_badge->setAccessibleName(PlaybackIssueButton::accessibilityLabel(issue->kind));
    }
    m_bar->setName(TypedName::display(session.camera().name));
    m_bar->setAudioOn(session.audioPlaybackEnabled());
    setHovering(m_hovering);
    resizeEvent(nullptr);
}

void MenuBarCameraTile::setHovering(bool hovering)
{
    const bool changed = hovering != m_hovering;
    m_hovering = hovering;
    const double target = (m_hovering || (m_session && m_session->audioPlaybackEnabled())) ? 1.0 : 0.0;
    if (changed && !Appearance::shared().reduceMotion()) {
        m_barAnimation->stop();
        m_barAnimation->setStartValue(m_bar->opacity);
        m_barAnimation->setEndValue(target);
        m_barAnimation->start();
    } else if (m_barAnimation->state() != QAbstractAnimation::Running) {
        m_bar->setOpacity(target);
    }
    // Hidden buttons take no clicks.
    m_bar->setAttribute(Qt::WA_TransparentForMouseEvents, target == 0.0);
}

void MenuBarCameraTile::placeVideo()
{
    const QSizeF size = m_videoArea->size();
    const CameraImageTransform shown = m_zoom->displayed();
    const QSizeF scaled = size * shown.scale;
    const QPointF centre = QPointF(size.width() / 2, size.height() / 2) + shown.offset;
    m_surface->setGeometry(QRectF(centre - QPointF(scaled.width() / 2, scaled.height() / 2), scaled).toAlignedRect());
}

void MenuBarCameraTile::resizeEvent(QResizeEvent*)
{
    const QRect area = rect();
    m_videoArea->setGeometry(area);
    placeVideo();
    m_spinner->move(area.center() - QPoint(m_spinner->width() / 2, m_spinner->height() / 2));
    m_error->setGeometry(area.adjusted(8, 8, -8, -8));
    m_badge->move(area.right() + 1 - m_badge->width(), 0);
    const int barHeight = 22 + 2 * 3;
    m_bar->setGeometry(0, area.height() - barHeight, area.width(), barHeight);
    m_corners->setGeometry(area);
    m_corners->raise();
}

bool MenuBarCameraTile::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_videoArea && event->type() == QEvent::Resize)
        placeVideo();
    if (event->type() == QEvent::Paint && watched->objectName() == QStringLiteral("tileErrorSymbol")) {
        auto* widget = static_cast<QWidget*>(watched);
        QPainter painter(widget);
        painter.setRenderHint(QPainter::Antialiasing);
        SymbolIcon::paint(painter, QRectF(widget->rect()), QStringLiteral("exclamationmark.triangle"), Qt::white);
        return true;
    }
    if (watched == m_error && event->type() == QEvent::Paint) {
        QPainter painter(m_error);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(ContinuousShape::roundedRect(QRectF(m_error->rect()), kCornerRadius),
                         QColor(0, 0, 0, int(0.72 * 255)));
        return false;
    }
    return false;
}

void MenuBarCameraTile::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void MenuBarCameraTile::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

void MenuBarCameraTile::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    // The action closes the panel, which retires this tile: keep what it runs alive.
    if (const auto open = m_onOpen)
        open();
}

} // namespace orlentis
