#include "OrlentisPlayback/CameraPlaybackControlPanel.h"

#include "CameraPlayback/LivePlaybackViewModel.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SymbolIcon.h"
#include "OrlentisDesign/ToggleSwitch.h"
#include "OrlentisPlayback/CameraCaptureControls.h"
#include "OrlentisPlayback/CameraCaptureController.h"
#include "OrlentisPlayback/CameraPTZPanelSection.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orlentis {

namespace {

constexpr int kPadding = 14;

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
    // Always dark, whatever the application's scheme.
    setPalette(Appearance::standardPalette(ColorScheme::dark));
    for (auto signal : {&LivePlaybackViewModel::statusChanged, &LivePlaybackViewModel::audioVolumeChanged,
                        &LivePlaybackViewModel::audioHistogramEnabledChanged})
        connect(&playback, signal, this, &CameraPlaybackControlPanel::build);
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
    build();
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

void CameraPlaybackControlPanel::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
}

void CameraPlaybackControlPanel::build()
{
    if (!m_playback || !m_capture)
        return;
    auto* surface = new PanelSurface;
    surface->setObjectName(QStringLiteral("cameraControlPanelSurface"));
    surface->setPalette(Appearance::standardPalette(ColorScheme::dark));
    auto* column = new QVBoxLayout(surface);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(12);

    // Header: name and pills, volume, audio and close buttons.
    const int limit = scaleLimit(m_fields.maxScale);
    const int current = currentScale(m_fields.scale, limit);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    auto* name = new QLabel(surface);
    name->setObjectName(QStringLiteral("cameraName"));
    name->setFont(Appearance::font(TextStyle::headline, font()));
    name->setTextFormat(Qt::PlainText);
    // One line, shortened in the middle: the panel is dark in either scheme, so no design label.
    name->setText(Appearance::elided(name->font(), m_fields.cameraName, Qt::ElideMiddle, m_fields.audioEnabled ? 220 : 360));
    name->setToolTip(m_fields.cameraName.toHtmlEscaped());
    name->setAccessibleName(m_fields.cameraName);
    name->setStyleSheet(QStringLiteral("color: white;"));
    titles->addWidget(name);
    auto* pills = new QHBoxLayout;
    pills->setSpacing(6);
    const auto status = statusPill(m_playback->status());
    QColor statusFill = status.colour;
    statusFill.setAlphaF(0.72);
    auto* statusLabel = new PillLabel(status.text, statusFill, Qt::white, surface);
    statusLabel->setObjectName(QStringLiteral("statusPill"));
    pills->addWidget(statusLabel);
    if (m_fields.scale) {
        auto* limitPill = new PillLabel(QStringLiteral("Max %1").arg(limit), white(0.1), white(0.82), surface);
        limitPill->setObjectName(QStringLiteral("limitPill"));
        pills->addWidget(limitPill);
    }
    pills->addStretch();
    titles->addLayout(pills);
    header->addLayout(titles, 1);
    header->addSpacing(8);
    if (m_fields.audioEnabled) {
        auto* speaker = new QLabel(surface);
        speaker->setPixmap(SymbolIcon::pixmap(QStringLiteral("speaker.fill"), 12, white(0.6), devicePixelRatioF(), QFont::Bold));
        header->addWidget(speaker);
        auto* volume = new QSlider(Qt::Horizontal, surface);
        volume->setObjectName(QStringLiteral("volumeSlider"));
        volume->setRange(0, 100);
        volume->setValue(volumePercent(m_playback->audioVolume()));
        volume->setMinimumWidth(72);
        volume->setMaximumWidth(140);
        volume->setFixedWidth(120);
        const int percent = volumePercent(m_playback->audioVolume());
        volume->setAccessibleName(QStringLiteral("Volume"));
        volume->setAccessibleDescription(QStringLiteral("%1 percent").arg(percent));
        volume->setToolTip(QStringLiteral("Volume %1%").arg(percent));
        QPointer<LivePlaybackViewModel> playback = m_playback;
        connect(volume, &QSlider::valueChanged, this, [playback](int value) {
            if (playback)
                playback->setAudioVolume(value / 100.0);
        });
        header->addWidget(volume);
    }
    const bool on = m_fields.audioEnabled;
    QColor accent = LibraryPalette::accent();
    accent.setAlphaF(0.95);
    auto* audio = squareButton(on ? QStringLiteral("speaker.wave.2.fill") : QStringLiteral("speaker.slash.fill"), 44, 18,
                               on ? accent : white(0.12), white(on ? 0.28 : 0.16),
                               on ? QStringLiteral("Disable Audio") : QStringLiteral("Enable Audio"),
                               on ? QStringLiteral("Disable Audio") : QStringLiteral("Enable Audio"), surface);
    audio->setObjectName(QStringLiteral("audioButton"));
    connect(audio, &QToolButton::clicked, this, [this] {
        if (m_fields.onToggleAudio)
            m_fields.onToggleAudio();
    });
    header->addWidget(audio);
    auto* close = squareButton(QStringLiteral("xmark"), 34, 15, white(0.1), QColor(0, 0, 0, 0),
                               QStringLiteral("Close Camera Controls"), QStringLiteral("Close"), surface);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_fields.onClose)
            m_fields.onClose();
    });
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(divider(surface));

    // Orientation.
    auto* orientationHeader = new QHBoxLayout;
    auto* orientationTitle = new QLabel(QStringLiteral("Orientation"), surface);
    orientationTitle->setFont(Appearance::font(TextStyle::subheadline, font(), QFont::DemiBold));
    orientationHeader->addWidget(orientationTitle);
    auto* degrees = new QLabel(QStringLiteral("%1°").arg(m_fields.orientation.quarterTurns * 90), surface);
    degrees->setObjectName(QStringLiteral("orientationDegrees"));
    degrees->setFont(Appearance::font(TextStyle::caption, font()));
    degrees->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(white(0.6))));
    orientationHeader->addWidget(degrees);
    orientationHeader->addStretch();
    auto* reset = new QPushButton(QStringLiteral("Reset"), surface);
    reset->setObjectName(QStringLiteral("resetOrientation"));
    reset->setAccessibleName(QStringLiteral("Reset Orientation"));
    reset->setEnabled(m_fields.orientation != CameraOrientation::identity());
    connect(reset, &QPushButton::clicked, this, [this] {
        if (m_fields.setOrientation)
            m_fields.setOrientation(CameraOrientation::identity());
    });
    orientationHeader->addWidget(reset);
    column->addLayout(orientationHeader);
    auto* turns = new QHBoxLayout;
    turns->setSpacing(8);
    struct Turn {
        QString title;
        QString symbol;
        CameraOrientation (CameraOrientation::*next)() const;
        bool selected;
    };
    const Turn rows[3]{{QStringLiteral("Rotate 90°"), QStringLiteral("rotate.right"), &CameraOrientation::rotatedClockwise, false},
                       {QStringLiteral("Flip Horizontal"), QStringLiteral("arrow.left.and.right.righttriangle.left.righttriangle.right"),
                        &CameraOrientation::flippedHorizontally, m_fields.orientation.isFlippedHorizontally},
                       {QStringLiteral("Flip Vertical"), QStringLiteral("arrow.up.and.down.righttriangle.up.righttriangle.down"),
                        &CameraOrientation::flippedVertically, m_fields.orientation.isFlippedVertically}};
    for (const auto& row : rows) {
        auto* button = new QToolButton(surface);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setText(row.title);
        button->setIcon(SymbolIcon::icon(row.symbol, row.selected ? LibraryPalette::accent() : QColor(Qt::white)));
        button->setIconSize(QSize(20, 20));
        button->setAccessibleName(row.title);
        button->setToolTip(row.title);
        button->setCheckable(true);
        button->setChecked(row.selected);
        button->setMinimumHeight(44);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        button->setFont(Appearance::font(TextStyle::caption, font()));
        connect(button, &QToolButton::clicked, this, [this, next = row.next] {
            if (m_fields.setOrientation)
                m_fields.setOrientation((m_fields.orientation.*next)());
        });
        turns->addWidget(button);
    }
    column->addLayout(turns);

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
    histogram->setChecked(m_playback->audioHistogramEnabled());
    QPointer<LivePlaybackViewModel> playback = m_playback;
    connect(histogram, &QAbstractButton::toggled, this, [playback](bool enabled) {
        if (playback)
            playback->setAudioHistogramEnabled(enabled);
    });
    meter->addWidget(histogram);
    column->addLayout(meter);
    if (m_playback->audioHistogramEnabled()) {
        auto* note = new QHBoxLayout;
        auto* text = new QLabel(QStringLiteral("Shows sound above the background, even when muted."), surface);
        text->setFont(Appearance::font(TextStyle::caption, font()));
        text->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(white(0.6))));
        text->setWordWrap(true);
        note->addWidget(text, 1);
        note->addSpacing(8);
        auto* resetBackground = new QPushButton(QStringLiteral("Reset Background"), surface);
        resetBackground->setObjectName(QStringLiteral("resetBackground"));
        resetBackground->setFont(Appearance::font(TextStyle::caption, font()));
        connect(resetBackground, &QPushButton::clicked, this, [playback] {
            if (playback)
                playback->audioActivity().resetBackground();
        });
        note->addWidget(resetBackground);
        column->addLayout(note);
    }
    column->addWidget(divider(surface));
    column->addWidget(new CameraCaptureControls(*m_capture, m_playback->status().kind == LiveStreamStatus::Kind::streaming, surface));

    if (m_fields.scale) {
        column->addWidget(divider(surface));
        auto* scaleHeader = new QHBoxLayout;
        auto* grid = new QLabel(surface);
        grid->setPixmap(SymbolIcon::pixmap(QStringLiteral("square.grid.2x2"), 14, white(0.9), devicePixelRatioF()));
        scaleHeader->addWidget(grid);
        auto* scaleTitle = new QLabel(QStringLiteral("Scale"), surface);
        scaleTitle->setFont(Appearance::font(TextStyle::subheadline, font(), QFont::DemiBold));
        scaleHeader->addWidget(scaleTitle);
        scaleHeader->addStretch();
        auto* value = new QLabel(QStringLiteral("%1 / %2").arg(current).arg(limit), surface);
        value->setObjectName(QStringLiteral("scaleValue"));
        value->setFont(Appearance::font(TextStyle::subheadline, font(), QFont::DemiBold));
        scaleHeader->addWidget(value);
        column->addLayout(scaleHeader);
        auto* scaleRow = new QHBoxLayout;
        scaleRow->setSpacing(10);
        auto* minus = new QLabel(surface);
        minus->setPixmap(SymbolIcon::pixmap(QStringLiteral("minus"), 12, white(0.6), devicePixelRatioF(), QFont::Bold));
        minus->setFixedWidth(16);
        scaleRow->addWidget(minus);
        auto* slider = new QSlider(Qt::Horizontal, surface);
        slider->setObjectName(QStringLiteral("scaleSlider"));
        slider->setRange(1, limit >= 2 ? limit : 2);
        slider->setValue(current);
        slider->setEnabled(m_fields.maxScale && *m_fields.maxScale >= 2);
        connect(slider, &QSlider::valueChanged, this, [this, limit](int moved) {
            if (m_fields.setScale)
                m_fields.setScale(std::clamp(moved, 1, limit));
        });
        scaleRow->addWidget(slider, 1);
        auto* plus = new QLabel(surface);
        const bool grows = m_fields.maxScale && *m_fields.maxScale >= 2;
        plus->setPixmap(SymbolIcon::pixmap(QStringLiteral("plus"), 12, white(grows ? 0.75 : 0.3), devicePixelRatioF(), QFont::Bold));
        plus->setFixedWidth(16);
        scaleRow->addWidget(plus);
        column->addLayout(scaleRow);
    }
    for (auto* label : surface->findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        if (label->styleSheet().isEmpty())
            label->setStyleSheet(QStringLiteral("color: white;"));
    }
    // Replacing the content drops the old controls at once; their connections go with them.
    m_content = surface;
    setWidget(surface);
    // The scroll area fills its widget's background by default: the rounded corners must stay clear.
    surface->setAutoFillBackground(false);
    updateGeometry();
}

} // namespace orlentis
