#include "OrlentisPlayback/CameraRecordingBadge.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/SymbolIcon.h"
#include "OrlentisPlayback/CameraCaptureController.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace orlentis {

namespace {

constexpr int kBadgePadding = 8;
constexpr int kBadgeSpacing = 6;
constexpr int kMessageWidth = 240;

QColor badgeBlack()
{
    return QColor(0, 0, 0, int(0.75 * 255));
}

} // namespace

CameraRecordingBadge::CameraRecordingBadge(CameraCaptureController& capture, bool showsMessage, QWidget* parent)
    : QWidget(parent)
    , m_capture(&capture)
    , m_showsMessage(showsMessage)
{
    setObjectName(QStringLiteral("recordingBadge"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&capture, &CameraCaptureController::changed, this, &CameraRecordingBadge::refresh);
    refresh();
}

QString CameraRecordingBadge::elapsedText(std::chrono::steady_clock::duration elapsed)
{
    const auto total = std::max<long long>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(), 0);
    const long long hours = total / 3600;
    const long long minutes = total / 60 % 60;
    const long long seconds = total % 60;
    const QString tail = QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(tail);
    return QStringLiteral("%1:%2").arg(minutes).arg(tail);
}

QString CameraRecordingBadge::statusText() const
{
    if (!m_capture)
        return {};
    const auto state = m_capture->recordingState();
    switch (state.kind) {
    case CameraCaptureController::RecordingKind::starting:
        return QStringLiteral("Starting…");
    case CameraCaptureController::RecordingKind::recording:
        return elapsedText(std::chrono::steady_clock::now() - state.startedAt);
    case CameraCaptureController::RecordingKind::saving:
        return QStringLiteral("Saving…");
    case CameraCaptureController::RecordingKind::idle:
        return {};
    }
    return {};
}

void CameraRecordingBadge::refresh()
{
    const bool busy = m_capture && m_capture->isBusy();
    const bool message = !busy && m_showsMessage && m_capture && m_capture->message();
    setVisible(busy || message);
    setEnabled(!busy || m_capture->canStop());
    setCursor(busy && m_capture->canStop() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (busy) {
        setAccessibleName((m_capture->canStop() ? QStringLiteral("Stop recording ") : QStringLiteral("Saving "))
                          + m_capture->cameraName());
        setToolTip({});
    } else if (message) {
        setAccessibleName(*m_capture->message());
    }
    if (busy && m_capture->recordingState().kind == CameraCaptureController::RecordingKind::recording)
        m_tick.start();
    else
        m_tick.stop();
    updateGeometry();
    update();
}

QSize CameraRecordingBadge::sizeHint() const
{
    if (!m_capture)
        return {};
    const QFont font = Appearance::font(TextStyle::caption, this->font(), QFont::DemiBold);
    const QFontMetrics metrics(font);
    if (m_capture->isBusy()) {
        // Room for the longest elapsed time, so the badge does not grow every second.
        const QString widest = m_capture->recordingState().kind == CameraCaptureController::RecordingKind::recording
            ? QStringLiteral("00:00:00")
            : statusText();
        const int glyph = metrics.height();
        return {kBadgePadding * 2 + glyph + kBadgeSpacing + Appearance::textWidth(font, widest), kBadgePadding * 2 + metrics.height()};
    }
    if (m_showsMessage && m_capture->message()) {
        // Every line of the message: a retry hint with the movie's warning takes four.
        const QRect bounds = metrics.boundingRect(QRect(0, 0, kMessageWidth, 1 << 16), Qt::TextWordWrap, *m_capture->message());
        return {bounds.width() + kBadgePadding * 2, bounds.height() + kBadgePadding * 2};
    }
    return {0, 0};
}

int CameraRecordingBadge::heightForWidth(int width) const
{
    if (!m_capture || m_capture->isBusy() || !m_showsMessage || !m_capture->message())
        return sizeHint().height();
    const QFontMetrics metrics(Appearance::font(TextStyle::caption, font(), QFont::DemiBold));
    const int textWidth = std::clamp(width - kBadgePadding * 2, 1, kMessageWidth);
    return metrics.boundingRect(QRect(0, 0, textWidth, 1 << 16), Qt::TextWordWrap, *m_capture->message()).height()
        + kBadgePadding * 2;
}

void CameraRecordingBadge::paintEvent(QPaintEvent*)
{
    if (!m_capture)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ContinuousShape::roundedRect(QRectF(rect()), 8), badgeBlack());
    const QFont font = Appearance::font(TextStyle::caption, this->font(), QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRectF content = QRectF(rect()).adjusted(kBadgePadding, kBadgePadding, -kBadgePadding, -kBadgePadding);
    if (m_capture->isBusy()) {
        const qreal glyph = QFontMetricsF(font).height();
        const bool canStop = m_capture->canStop();
        SymbolIcon::paint(painter, QRectF(content.left(), content.center().y() - glyph / 2, glyph, glyph),
                          canStop ? QStringLiteral("stop.circle.fill") : QStringLiteral("clock"),
                          canStop ? Appearance::shared().systemRed() : QColor(Qt::white), QFont::DemiBold);
        const QRectF text = content.adjusted(glyph + kBadgeSpacing, 0, 0, 0);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(font).elidedText(statusText(), Qt::ElideRight, text.width()));
        return;
    }
    if (const auto message = m_capture->message())
        painter.drawText(content, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, *message);
}

void CameraRecordingBadge::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_capture && m_capture->canStop() && rect().contains(event->pos()))
        m_capture->stopRecording(std::nullopt);
}

} // namespace orlentis
