#include "OrlentisPlayback/CameraAudioHistogramOverlay.h"

#include "CameraPlayback/LivePlaybackViewModel.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/SymbolIcon.h"

#include <QPainter>

#include <algorithm>

namespace orlentis {

namespace {

constexpr int kPadding = 10;
constexpr int kSpacing = 6;

} // namespace

CameraAudioHistogramOverlay::CameraAudioHistogramOverlay(LivePlaybackViewModel& playback, bool, QWidget* parent)
    : QWidget(parent)
    , m_playback(&playback)
{
    setObjectName(QStringLiteral("audioHistogram"));
    setAccessibleName(QStringLiteral("Audio histogram"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setMaximumWidth(kMaximumWidth);
    m_tick.setInterval(100);
    connect(&m_tick, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&playback, &LivePlaybackViewModel::audioHistogramEnabledChanged, this, &CameraAudioHistogramOverlay::refresh);
    refresh();
}

void CameraAudioHistogramOverlay::refresh()
{
    const bool enabled = m_playback && m_playback->audioHistogramEnabled();
    setVisible(enabled);
    if (enabled)
        m_tick.start();
    else
        m_tick.stop();
}

QString CameraAudioHistogramOverlay::headerText(LiveAudioActivitySnapshot::Status status)
{
    switch (status) {
    case LiveAudioActivitySnapshot::Status::waiting:
        return QStringLiteral("No audio received");
    case LiveAudioActivitySnapshot::Status::calibrating:
        return QStringLiteral("Learning background…");
    case LiveAudioActivitySnapshot::Status::active:
        return QStringLiteral("Sound above background");
    case LiveAudioActivitySnapshot::Status::unavailable:
        return QStringLiteral("Audio analysis unavailable");
    case LiveAudioActivitySnapshot::Status::paused:
        return QStringLiteral("Audio histogram paused");
    }
    return {};
}

QString CameraAudioHistogramOverlay::accessibilityValue(const LiveAudioActivitySnapshot& snapshot)
{
    if (snapshot.status == LiveAudioActivitySnapshot::Status::active && !snapshot.samples.empty()
        && snapshot.samples.back().activity <= 0.05)
        return QStringLiteral("At background level");
    return headerText(snapshot.status);
}

std::optional<QRectF> CameraAudioHistogramOverlay::barRect(double width, double height, double age, double activity)
{
    if (!(age >= 0 && age < kHistorySeconds))
        return std::nullopt;
    const double barWidth = std::max(width / 120 - 1, 1.0);
    const double barHeight = std::max((height - 1) * (std::isfinite(activity) ? activity : 0), 1.0);
    return QRectF((1 - age / kHistorySeconds) * width - barWidth, height - barHeight, barWidth, barHeight);
}

QSize CameraAudioHistogramOverlay::sizeHint() const
{
    const QFontMetrics header(Appearance::font(TextStyle::caption2, font(), QFont::DemiBold));
    QFont small = font();
    small.setPixelSize(9);
    const QFontMetrics caption(small);
    return {kMaximumWidth, kPadding * 2 + header.height() + kSpacing + kBarsHeight + kSpacing + caption.height()};
}

void CameraAudioHistogramOverlay::paintEvent(QPaintEvent*)
{
    if (!m_playback)
        return;
    const auto now = nimbra::MonotonicClock::system()->now();
    const auto snapshot = m_playback->audioActivity().currentSnapshot(now);
    setAccessibleDescription(accessibilityValue(snapshot));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ContinuousShape::roundedRect(QRectF(rect()), 8), QColor(0, 0, 0, int(0.72 * 255)));
    const QRectF content = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QFont headerFont = Appearance::font(TextStyle::caption2, font(), QFont::DemiBold);
    const QFontMetricsF header(headerFont);
    painter.setFont(headerFont);
    painter.setPen(Qt::white);
    const qreal glyph = header.height();
    SymbolIcon::paint(painter, QRectF(content.left(), content.top(), glyph, glyph), QStringLiteral("waveform"), Qt::white,
                      QFont::DemiBold);
    const QRectF headerText(content.left() + glyph + kSpacing, content.top(), content.width() - glyph - kSpacing, glyph);
    painter.drawText(headerText, Qt::AlignVCenter | Qt::AlignLeft,
                     header.elidedText(CameraAudioHistogramOverlay::headerText(snapshot.status), Qt::ElideRight, headerText.width()));

    const QRectF bars(content.left(), content.top() + glyph + kSpacing, content.width(), kBarsHeight);
    painter.save();
    painter.translate(bars.topLeft());
    for (const auto& sample : snapshot.samples) {
        const double age = std::chrono::duration<double>(now - sample.time).count();
        if (const auto bar = barRect(bars.width(), bars.height(), age, sample.activity)) {
            const QColor colour = sample.activity > 0.5 ? Appearance::shared().systemOrange() : QColor(50, 173, 230);
            painter.fillPath(ContinuousShape::roundedRect(*bar, 1), colour);
        }
    }
    painter.fillRect(QRectF(0, bars.height() - 1, bars.width(), 1), QColor(255, 255, 255, int(0.3 * 255)));
    painter.restore();

    QFont small = font();
    small.setPixelSize(9);
    painter.setFont(small);
    painter.setPen(QColor(255, 255, 255, int(0.65 * 255)));
    const QRectF caption(content.left(), bars.bottom() + kSpacing, content.width(), content.bottom() - bars.bottom() - kSpacing);
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("12 seconds"));
    painter.drawText(caption, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("now"));
}

} // namespace orlentis
