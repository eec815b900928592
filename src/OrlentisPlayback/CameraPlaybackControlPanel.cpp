#include "OrlentisPlayback/CameraPlaybackControlPanel.h"
#include "OrlentisDesign/ElidedLabel.h"

#include "CameraPlayback/LivePlaybackViewModel.h"
#include "CameraSupport/TypedName.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/FocusKeeping.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SymbolIcon.h"
#include "OrlentisDesign/ToggleSwitch.h"
#include "OrlentisPlayback/CameraCaptureControls.h"
#include "OrlentisPlayback/CameraCaptureController.h"
#include "OrlentisPlayback/CameraImageZoomModifier.h"
#include "OrlentisPlayback/CameraPTZPanelSection.h"
#include "OrlentisPlayback/ManagedControlLimits.h"
#include "OrlentisDesign/DisabledReason.h"
#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "Models/ManagedFeatureGate.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orlentis {

namespace {

// Calls a copy of an owner's callback: the call can make the owner hand the panel new fields,
// which would destroy the callback (and its captures) while it runs.
template <typename Callback, typename... Arguments>
void callOwner(const Callback& callback, Arguments&&... arguments)
{
    if (const Callback call = callback)
        call(std::forward<Arguments>(arguments)...);
}

constexpr int kPanelPadding = 14;

long long roundedAwayFromZero(double value)
{
    return std::isfinite(value) ? static_cast<long long>(std::round(std::round(value * 1e6) / 1e6)) : 0;
}

QColor white(double opacity)
{
    return QColor(255, 255, 255, int(std::lround(opacity * 255)));
}

QString rgba(const QColor& colour)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alpha());
}

// The dark card behind the controls.
class PanelSurface : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Nearly opaque: the tile below tints it, but its moving chrome (a spinner) does not show through.
        painter.fillPath(ContinuousShape::roundedRect(box, 8), QColor(28, 28, 30, 250));
        painter.strokePath(ContinuousShape::roundedRect(box, 8), QPen(white(0.18), 1));
    }
};

class PillLabel : public QLabel {
public:
    PillLabel(const QString& text, const QColor& fill, const QColor& textColour, QWidget* parent) : QLabel(text, parent), m_fill(fill)
    {
        setTextFormat(Qt::PlainText);
        setFont(Appearance::font(TextStyle::caption2, font(), QFont::DemiBold));
        setContentsMargins(8, 4, 8, 4);
        setStyleSheet(QStringLiteral("color: %1;").arg(rgba(textColour)));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void setFill(const QColor& fill)
    {
        if (fill == m_fill)
            return;
        m_fill = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(ContinuousShape::roundedRect(QRectF(rect()), 6), m_fill);
        painter.end();
        QLabel::paintEvent(event);
    }

private:
    QColor m_fill;
};

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(rgba(white(0.16))));
    return line;
}

QToolButton* squareButton(const QString& symbol, int size, int glyph, const QColor& fill, const QColor& border,
                          const QString& label, const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setFixedSize(size, size);
    button->setIcon(SymbolIcon::icon(symbol, Qt::white, QFont::Bold));
    button->setIconSize(QSize(glyph, glyph));
    button->setAccessibleName(label);
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 8px; }")
                              .arg(rgba(fill), rgba(border)));
    return button;
}

struct Turn {
    QString title;
    QString symbol;
    CameraOrientation (CameraOrientation::*next)() const;
};

const Turn kTurns[3]{{QStringLiteral("Rotate 90°"), QStringLiteral("rotate.right"), &CameraOrientation::rotatedClockwise},
                     {QStringLiteral("Flip Horizontal"), QStringLiteral("arrow.left.and.right.righttriangle.left.righttriangle.right"),
                      &CameraOrientation::flippedHorizontally},
                     {QStringLiteral("Flip Vertical"), QStringLiteral("arrow.up.and.down.righttriangle.up.righttriangle.down"),
                      &CameraOrientation::flippedVertically}};

} // namespace

CameraPlaybackControlPanel::CameraPlaybackControlPanel(LivePlaybackViewModel& playback, CameraCaptureController& capture,
                                                       Fields fields, QWidget* parent)
    : QScrollArea(parent)
    , m_playback(&playback)
    , m_capture(&capture)
    , m_fields(std::move(fields))
{
    setObjectName(QStringLiteral("cameraControlPanel"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setMaximumWidth(kMaximumWidth);
    // No stop of its own in the tab order: Tab goes straight to its controls, and it scrolls to
    // the one that takes the focus.
    setFocusPolicy(Qt::NoFocus);
    // Always dark, whatever the application's scheme.
    setPalette(Appearance::standardPalette(ColorScheme::dark));
    for (auto signal : {&LivePlaybackViewModel::statusChanged, &LivePlaybackViewModel::audioVolumeChanged,
                        &LivePlaybackViewModel::audioHistogramEnabledChanged, &LivePlaybackViewModel::soundChanged,
                        &LivePlaybackViewModel::settingErrorChanged})
        connect(&playback, signal, this, &CameraPlaybackControlPanel::apply);
    // What a managed policy takes away shows as soon as it changes.
    connect(&ManagedFeatureGate::shared(), &ManagedFeatureGate::policyDidChange, this, &CameraPlaybackControlPanel::apply);
    connect(&ManagedSpaceWriteLock::shared(), &ManagedSpaceWriteLock::managedSpaceWriteLockDidChange, this,
            &CameraPlaybackControlPanel::apply);
    // Queued: the capture controls show the new state first.
    connect(&capture, &CameraCaptureController::changed, this, &CameraPlaybackControlPanel::captureChanged, Qt::QueuedConnection);
    build();
}

void CameraPlaybackControlPanel::captureChanged()
{
    const auto message = m_capture ? m_capture->message() : std::nullopt;
    Q_EMIT captureContentChanged();
    const bool appeared = message && message != m_shownCaptureMessage;
    m_shownCaptureMessage = message;
    // The outcome of a press shows even when a small window makes the panel scroll.
    auto* label = m_content ? m_content->findChild<QLabel*>(QStringLiteral("captureMessage")) : nullptr;
    if (!appeared || !label)
        return;
    if (m_content->layout())
        m_content->layout()->activate();
    ensureWidgetVisible(label, 0, 8);
}

void CameraPlaybackControlPanel::setFields(Fields fields)
{
    m_fields = std::move(fields);
    if (m_fields.ptz != m_builtPTZ)
        scheduleRebuild();
    apply();
}

int CameraPlaybackControlPanel::scaleLimit(std::optional<int> maxScale)
{
    return maxScale ? std::clamp(*maxScale, 1, 10) : 1;
}

int CameraPlaybackControlPanel::currentScale(std::optional<double> scale, int limit)
{
    if (!scale)
        return 1;
    return int(std::clamp<long long>(roundedAwayFromZero(*scale), 1, limit));
}

int CameraPlaybackControlPanel::volumePercent(double volume)
{
    return int(roundedAwayFromZero(volume * 100));
}

CameraPlaybackControlPanel::Pill CameraPlaybackControlPanel::statusPill(const LiveStreamStatus& status)
{
    const auto& appearance = Appearance::shared();
    switch (status.kind) {
    case LiveStreamStatus::Kind::idle:
        return {QStringLiteral("Idle"), appearance.systemGray()};
    case LiveStreamStatus::Kind::connecting:
        return {QStringLiteral("Connecting"), appearance.systemOrange()};
    case LiveStreamStatus::Kind::streaming:
        return {QStringLiteral("Live"), appearance.systemGreen()};
    case LiveStreamStatus::Kind::stopped:
        return {QStringLiteral("Stopped"), appearance.systemGray()};
    case LiveStreamStatus::Kind::failed:
        return {QStringLiteral("Error"), appearance.systemRed()};
    }
    return {};
}

QSize CameraPlaybackControlPanel::sizeHint() const
{
    if (!m_content)
        return QScrollArea::sizeHint();
    const QSize content = m_content->sizeHint();
    return {std::min(content.width(), kMaximumWidth), content.height()};
}

void CameraPlaybackControlPanel::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // On a later turn: the change may come from a control of the content being replaced.
    QTimer::singleShot(0, this, [this] {
        m_rebuildPending = false;
        if (m_fields.ptz != m_builtPTZ)
            build();
    });
}

bool CameraPlaybackControlPanel::eventFilter(QObject* watched, QEvent* event)
{
    // A row the content shows or hides by itself (PTZ found, a capture message): the owner
    // places the panel at its new size on this turn, not on its next refresh.
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        const QSize hint = sizeHint();
        if (hint != m_lastHint) {
            m_lastHint = hint;
            Q_EMIT contentSizeChanged();
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void CameraPlaybackControlPanel::build()
{
    if (!m_playback || !m_capture)
        return;
    m_builtPTZ = m_fields.ptz;
    auto* surface = new PanelSurface;
    surface->setObjectName(QStringLiteral("cameraControlPanelSurface"));
    surface->setPalette(Appearance::standardPalette(ColorScheme::dark));
    auto* column = new QVBoxLayout(surface);
    column->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
    column->setSpacing(12);

    // Header: name and pills, volume, audio and close buttons.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    m_name = new QLabel(surface);
    m_name->setObjectName(QStringLiteral("cameraName"));
    m_name->setFont(Appearance::font(TextStyle::headline, font()));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setStyleSheet(QStringLiteral("color: white;"));
    titles->addWidget(m_name);
    auto* pills = new QHBoxLayout;
    pills->setSpacing(6);
    m_statusPill = new PillLabel(QString(), QColor(), Qt::white, surface);
    m_statusPill->setObjectName(QStringLiteral("statusPill"));
    pills->addWidget(m_statusPill);
    m_limitPill = new PillLabel(QString(), white(0.1), white(0.82), surface);
    m_limitPill->setObjectName(QStringLiteral("limitPill"));
    pills->addWidget(m_limitPill);
    pills->addStretch();
    titles->addLayout(pills);
    header->addLayout(titles, 1);
    header->addSpacing(8);
    m_volumeRow = new QWidget(surface);
    auto* volumeRow = new QHBoxLayout(m_volumeRow);
    volumeRow->setContentsMargins(0, 0, 0, 0);
    volumeRow->setSpacing(12);
    auto* speaker = new QLabel(m_volumeRow);
    speaker->setPixmap(SymbolIcon::pixmap(QStringLiteral("speaker.fill"), 12, white(0.6), devicePixelRatioF(), QFont::Bold));
    volumeRow->addWidget(speaker);
    m_volume = new QSlider(Qt::Horizontal, m_volumeRow);
    m_volume->setObjectName(QStringLiteral("volumeSlider"));
    m_volume->setRange(0, 100);
    m_volume->setFixedWidth(120);
    m_volume->setAccessibleName(QStringLiteral("Volume"));
    QPointer<LivePlaybackViewModel> playback = m_playback;
    connect(m_volume, &QSlider::valueChanged, this, [playback](int value) {
        if (playback)
            playback->setAudioVolume(value / 100.0);
    });
    // A drag whose saves failed ends on what is stored.
    connect(m_volume, &QSlider::sliderReleased, this, &CameraPlaybackControlPanel::apply);
    volumeRow->addWidget(m_volume);
    // The volume keeps its place while audio is off: the panel is centred, so a row that came with
    // audio would widen it both ways and move the audio button away from the pointer.
    QSizePolicy keepsPlace = m_volumeRow->sizePolicy();
    keepsPlace.setRetainSizeWhenHidden(true);
    m_volumeRow->setSizePolicy(keepsPlace);
    header->addWidget(m_volumeRow);
    m_audioButton = squareButton(QStringLiteral("speaker.slash.fill"), 44, 18, white(0.12), white(0.16), QString(), QString(), surface);
    m_audioButton->setObjectName(QStringLiteral("audioButton"));
    connect(m_audioButton, &QToolButton::clicked, this, [this] {
        if (!isOffKeepingFocus(m_audioButton))
            callOwner(m_fields.onToggleAudio);
    });
    header->addWidget(m_audioButton);
    auto* close = squareButton(QStringLiteral("xmark"), 34, 15, white(0.1), QColor(0, 0, 0, 0),
                               QStringLiteral("Close Camera Controls"), QStringLiteral("Close"), surface);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QToolButton::clicked, this, [this] {
        callOwner(m_fields.onClose);
    });
    header->addWidget(close);
    column->addLayout(header);
    m_managedNote = new QLabel(surface);
    m_managedNote->setObjectName(QStringLiteral("managedNote"));
    m_managedNote->setWordWrap(true);
    m_managedNote->setFont(Appearance::font(TextStyle::caption, font()));
    m_managedNote->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(white(0.75))));
    m_managedNote->hide();
    column->addWidget(m_managedNote);
    m_settingNote = new QLabel(surface);
    m_settingNote->setObjectName(QStringLiteral("settingNote"));
    m_settingNote->setTextFormat(Qt::PlainText);
    m_settingNote->setWordWrap(true);
    m_settingNote->setFont(Appearance::font(TextStyle::caption, font()));
    m_settingNote->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(white(0.75))));
    m_settingNote->hide();
    column->addWidget(m_settingNote);
    column->addWidget(divider(surface));

    // Orientation.
    auto* orientationHeader = new QHBoxLayout;
    auto* orientationTitle = new QLabel(QStringLiteral("Orientation"), surface);
    orientationTitle->setFont(Appearance::font(TextStyle::subheadline, font(), QFont::DemiBold));
    orientationHeader->addWidget(orientationTitle);
    m_degrees = new QLabel(surface);
    m_degrees->setObjectName(QStringLiteral("orientationDegrees"));
    m_degrees->setFont(Appearance::font(TextStyle::caption, font()));
    m_degrees->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(white(0.6))));
    orientationHeader->addWidget(m_degrees);
    orientationHeader->addStretch();
    m_resetOrientation = new QPushButton(QStringLiteral("Reset"), surface);
    m_resetOrientation->setObjectName(QStringLiteral("resetOrientation"));
    m_resetOrientation->setAccessibleName(QStringLiteral("Reset Orientation"));
    connect(m_resetOrientation, &QPushButton::clicked, this, [this] {
        if (!isOffKeepingFocus(m_resetOrientation))
            callOwner(m_fields.setOrientation, CameraOrientation::identity());
    });
    orientationHeader->addWidget(m_resetOrientation);
    column->addLayout(orientationHeader);
    auto* turns = new QHBoxLayout;
    turns->setSpacing(8);
    for (std::size_t index = 0; index < std::size(kTurns); ++index) {
        const auto& turn = kTurns[index];
        auto* button = new QToolButton(surface);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setText(turn.title);
        button->setIconSize(QSize(20, 20));
        button->setAccessibleName(turn.title);
        button->setToolTip(turn.title);
        // The flips are states a person turns on and off; a quarter turn is an act, read as a button.
        button->setCheckable(index != 0);
        button->setMinimumHeight(44);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        button->setFont(Appearance::font(TextStyle::caption, font()));
        connect(button, &QToolButton::clicked, this, [this, next = turn.next] {
            callOwner(m_fields.setOrientation, (m_fields.orientation.*next)());
        });
        m_turns[index] = button;
        turns->addWidget(button);
    }
    column->addLayout(turns);
    // Digital zoom has no control of its own: the panel says which keys and gestures do it.
    auto* zoomHelp = new QLabel(CameraImageZoomModifier::helpText(), surface);
    zoomHelp->setObjectName(QStringLiteral("zoomHelp"));
    zoomHelp->setFont(Appearance::font(TextStyle::caption, font()));
    zoomHelp->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(white(0.6))));
    zoomHelp->setWordWrap(true);
    column->addWidget(zoomHelp);

    if (m_fields.ptz) {
        // The section hides itself for a camera without PTZ; its divider goes with it, or two
        // dividers would stand together.
        auto* ptzDivider = divider(surface);
        column->addWidget(ptzDivider);
        auto* ptz = new CameraPTZPanelSection(*m_fields.ptz, m_fields.onPTZSpeedsChange, surface);
        ptzDivider->setVisible(ptz->isPresent());
        connect(ptz, &CameraPTZPanelSection::presenceChanged, ptzDivider, &QWidget::setVisible);
        column->addWidget(ptz);
    }
    column->addWidget(divider(surface));

    // Level meter.
    auto* meter = new QHBoxLayout;
    auto* waveform = new QLabel(surface);
    waveform->setPixmap(SymbolIcon::pixmap(QStringLiteral("waveform"), 14, LibraryPalette::accent(), devicePixelRatioF()));
    meter->addWidget(waveform);
    meter->addWidget(new QLabel(QStringLiteral("Audio Histogram"), surface));
    meter->addStretch();
    auto* histogram = new ToggleSwitch(surface);
    histogram->setObjectName(QStringLiteral("histogramSwitch"));
    histogram->setAccessibleName(QStringLiteral("Audio Histogram"));
    connect(histogram, &QAbstractButton::toggled, this, [playback](bool enabled) {
        if (playback)
            playback->setAudioHistogramEnabled(enabled);
    });
    m_histogramSwitch = histogram;
    meter->addWidget(histogram);
    column->addLayout(meter);
    auto* histogramNote = new QWidget(surface);
    auto* note = new QHBoxLayout(histogramNote);
    note->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(QStringLiteral("Shows sound above the background, even when muted."), histogramNote);
    text->setFont(Appearance::font(TextStyle::caption, font()));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(white(0.6))));
    text->setWordWrap(true);
    note->addWidget(text, 1);
    note->addSpacing(8);
    auto* resetBackground = new QPushButton(QStringLiteral("Reset Background"), histogramNote);
    m_resetBackground = resetBackground;
    resetBackground->setObjectName(QStringLiteral("resetBackground"));
    resetBackground->setFont(Appearance::font(TextStyle::caption, font()));
    connect(resetBackground, &QPushButton::clicked, this, [playback] {
        if (playback)
            playback->audioActivity().resetBackground();
    });
    note->addWidget(resetBackground);
    // The note stays, with its button idle while the meter is off: the panel stands on the bottom
    // edge, so a row appearing below the switch would lift the switch from under the pointer.
    column->addWidget(histogramNote);
    column->addWidget(divider(surface));
    m_captureControls = new CameraCaptureControls(*m_capture, m_playback->status().kind == LiveStreamStatus::Kind::streaming, surface);
    column->addWidget(m_captureControls);

    // A group tile's scale.
    m_scaleSection = new QWidget(surface);
    auto* scaleColumn = new QVBoxLayout(m_scaleSection);
    scaleColumn->setContentsMargins(0, 0, 0, 0);
    scaleColumn->setSpacing(12);
    scaleColumn->addWidget(divider(m_scaleSection));
    auto* scaleHeader = new QHBoxLayout;
    auto* grid = new QLabel(m_scaleSection);
    grid->setPixmap(SymbolIcon::pixmap(QStringLiteral("square.grid.2x2"), 14, white(0.9), devicePixelRatioF()));
    scaleHeader->addWidget(grid);
    auto* scaleTitle = new QLabel(QStringLiteral("Scale"), m_scaleSection);
    scaleTitle->setFont(Appearance::font(TextStyle::subheadline, font(), QFont::DemiBold));
    scaleHeader->addWidget(scaleTitle);
    scaleHeader->addStretch();
    m_scaleValue = new QLabel(m_scaleSection);
    m_scaleValue->setObjectName(QStringLiteral("scaleValue"));
    m_scaleValue->setFont(Appearance::font(TextStyle::subheadline, font(), QFont::DemiBold));
    scaleHeader->addWidget(m_scaleValue);
    scaleColumn->addLayout(scaleHeader);
    auto* scaleRow = new QHBoxLayout;
    scaleRow->setSpacing(10);
    auto* minus = new QLabel(m_scaleSection);
    minus->setPixmap(SymbolIcon::pixmap(QStringLiteral("minus"), 12, white(0.6), devicePixelRatioF(), QFont::Bold));
    minus->setFixedWidth(16);
    scaleRow->addWidget(minus);
    m_scaleSlider = new QSlider(Qt::Horizontal, m_scaleSection);
    m_scaleSlider->setObjectName(QStringLiteral("scaleSlider"));
    m_scaleSlider->setAccessibleName(QStringLiteral("Scale"));
    connect(m_scaleSlider, &QSlider::valueChanged, this, [this](int moved) {
        callOwner(m_fields.setScale, std::clamp(moved, 1, scaleLimit(m_fields.maxScale)));
    });
    // A held handle is never moved, so a save that failed during the drag is shown on the slider
    // once it is let go: it goes back to the scale that is stored, as the label already did.
    connect(m_scaleSlider, &QSlider::sliderReleased, this, [this] {
        const int stored = currentScale(m_fields.scale, scaleLimit(m_fields.maxScale));
        if (m_scaleSlider->value() != stored) {
            const QSignalBlocker quiet(m_scaleSlider);
            m_scaleSlider->setValue(stored);
        }
    });
    scaleRow->addWidget(m_scaleSlider, 1);
    m_scalePlus = new QLabel(m_scaleSection);
    m_scalePlus->setFixedWidth(16);
    scaleRow->addWidget(m_scalePlus);
    scaleColumn->addLayout(scaleRow);
    column->addWidget(m_scaleSection);

    for (auto* label : surface->findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        if (label->styleSheet().isEmpty())
            label->setStyleSheet(QStringLiteral("color: white;"));
    }
    // The control that held the focus keeps it: its namesake in the new content takes it over.
    QWidget* focused = QApplication::focusWidget();
    const bool holdsFocus = m_content && m_content->isAncestorOf(focused);
    const QString focusedName = holdsFocus ? focused->objectName() : QString();
    const QString focusedLabel = holdsFocus ? focused->accessibleName() : QString();
    // The old content goes on a later turn: one of its controls may be inside its own handler.
    if (QWidget* old = takeWidget()) {
        old->removeEventFilter(this);
        old->hide();
        old->deleteLater();
    }
    m_content = surface;
    surface->installEventFilter(this);
    setWidget(surface);
    // The scroll area fills its widget's background by default: the rounded corners must stay clear.
    surface->setAutoFillBackground(false);
    apply();
    if (holdsFocus) {
        for (QWidget* again : surface->findChildren<QWidget*>()) {
            if (again->objectName() == focusedName && again->accessibleName() == focusedLabel && again->isEnabled()
                && again->focusPolicy() != Qt::NoFocus) {
                again->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
}

void CameraPlaybackControlPanel::apply()
{
    if (!m_playback || !m_capture || !m_content)
        return;
    const int limit = scaleLimit(m_fields.maxScale);
    const int current = currentScale(m_fields.scale, limit);
    const bool audio = m_fields.audioEnabled;

    // One line, shortened in the middle: the panel is dark in either scheme, so no design label.
    // A name stored before names were checked shows without its control characters.
    const QString shown = TypedName::display(m_fields.cameraName);
    const QString name = Appearance::elided(m_name->font(), shown, Qt::ElideMiddle, 220);
    if (m_name->text() != name)
        m_name->setText(name);
    setPlainToolTip(*m_name, shown);
    m_name->setAccessibleName(shown);
    const auto status = statusPill(m_playback->status());
    QColor statusFill = status.colour;
    statusFill.setAlphaF(0.72);
    static_cast<PillLabel*>(m_statusPill)->setFill(statusFill);
    if (m_statusPill->text() != status.text)
        m_statusPill->setText(status.text);
    m_limitPill->setVisible(m_fields.scale.has_value());
    m_limitPill->setText(QStringLiteral("Max %1").arg(limit));

    // A stream without sound offers no switch for it: its button stays in place, turned off.
    const bool silent = m_playback->streamHasNoSound();
    m_volumeRow->setVisible(audio && !silent);
    const int percent = volumePercent(m_playback->audioVolume());
    // A drag under way leads: the model follows it, not the other way round.
    if (!m_volume->isSliderDown() && m_volume->value() != percent) {
        const QSignalBlocker quiet(m_volume);
        m_volume->setValue(percent);
    }
    m_volume->setAccessibleDescription(QStringLiteral("%1 percent").arg(percent));
    m_volume->setToolTip(QStringLiteral("Volume %1%").arg(percent));
    QColor accent = LibraryPalette::accent();
    accent.setAlphaF(0.95);
    const ManagedControlLimits limits = ManagedControlLimits::current(m_fields.space);
    // A tile's scale is part of its group's layout, which a managed group keeps.
    const auto layoutLocked = m_fields.scale ? ManagedControlLimits::groupLayout(m_fields.space) : std::nullopt;
    QString note = limits.note();
    if (layoutLocked)
        note += (note.isEmpty() ? QString() : QStringLiteral(" ")) + *layoutLocked;
    m_managedNote->setText(note);
    m_managedNote->setVisible(!note.isEmpty());
    // What could not be saved, under the controls that tried.
    const auto& notSaved = m_playback->settingError();
    m_settingNote->setText(notSaved.value_or(QString()));
    m_settingNote->setVisible(notSaved.has_value());
    const bool sounds = audio && !silent;
    const QString audioTitle = silent  ? QStringLiteral("This stream has no sound")
                               : audio ? QStringLiteral("Disable Audio")
                                       : QStringLiteral("Enable Audio");
    setEnabledKeepingFocus(*m_audioButton, !silent && !limits.audio);
    if (m_audioButton->accessibleName() != audioTitle || m_audioButton->icon().isNull()) {
        m_audioButton->setIcon(SymbolIcon::icon(sounds ? QStringLiteral("speaker.wave.2.fill") : QStringLiteral("speaker.slash.fill"),
                                                silent ? white(0.4) : QColor(Qt::white), QFont::Bold));
        m_audioButton->setAccessibleName(audioTitle);
        m_audioButton->setToolTip(audioTitle);
        m_audioButton->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                         .arg(rgba(sounds ? accent : white(0.12)), rgba(white(sounds ? 0.28 : 0.16))));
    }
    m_audioButton->setToolTip(limits.audio.value_or(audioTitle));
    m_audioButton->setAccessibleDescription(limits.audio.value_or(QString()));

    const auto& orientation = m_fields.orientation;
    m_degrees->setText(QStringLiteral("%1°").arg(orientation.quarterTurns * 90));
    // Reset turns itself off: it keeps the focus it was pressed with.
    setEnabledKeepingFocus(*m_resetOrientation, orientation != CameraOrientation::identity() && !limits.orientation);
    m_resetOrientation->setToolTip(limits.orientation.value_or(QString()));
    const bool selected[3] = {false, orientation.isFlippedHorizontally, orientation.isFlippedVertically};
    for (std::size_t index = 0; index < std::size(kTurns); ++index) {
        QToolButton* button = m_turns[index];
        // A click has just checked it: the orientation decides.
        button->setChecked(selected[index]);
        button->setEnabled(!limits.orientation);
        button->setToolTip(limits.orientation.value_or(kTurns[index].title));
        if (button->property("selectedIcon") != QVariant(selected[index])) {
            button->setProperty("selectedIcon", selected[index]);
            button->setIcon(SymbolIcon::icon(kTurns[index].symbol, selected[index] ? LibraryPalette::accent() : QColor(Qt::white)));
        }
    }

    const bool histogram = m_playback->audioHistogramEnabled();
    if (m_histogramSwitch->isChecked() != histogram) {
        const QSignalBlocker quiet(m_histogramSwitch);
        m_histogramSwitch->setChecked(histogram);
    }
    m_resetBackground->setEnabled(histogram);
    m_captureControls->setStreaming(m_playback->status().kind == LiveStreamStatus::Kind::streaming);
    m_captureControls->setUnavailableReason(limits.capture);

    m_scaleSection->setVisible(m_fields.scale.has_value());
    m_scaleValue->setText(QStringLiteral("%1 / %2").arg(current).arg(limit));
    const bool grows = m_fields.maxScale && *m_fields.maxScale >= 2 && !layoutLocked;
    {
        const QSignalBlocker quiet(m_scaleSlider);
        m_scaleSlider->setRange(1, limit >= 2 ? limit : 2);
        if (!m_scaleSlider->isSliderDown())
            m_scaleSlider->setValue(current);
    }
    setEnabledSayingWhy(*m_scaleSlider, grows, layoutLocked);
    if (m_scalePlus->property("grows") != QVariant(grows) || m_scalePlus->pixmap().isNull()) {
        m_scalePlus->setProperty("grows", grows);
        m_scalePlus->setPixmap(SymbolIcon::pixmap(QStringLiteral("plus"), 12, white(grows ? 0.75 : 0.3), devicePixelRatioF(), QFont::Bold));
    }

    // Rows that came or went change the size now, not on the owner's next refresh.
    const QSize hint = sizeHint();
    if (hint != m_lastHint) {
        m_lastHint = hint;
        updateGeometry();
        Q_EMIT contentSizeChanged();
    }
}

} // namespace orlentis
