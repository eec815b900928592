#include "OrlentisPlayback/PlaybackIssueButton.h"
#include "OrlentisDesign/ElidedLabel.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/SymbolIcon.h"

#include <QPainter>

namespace orlentis {

PlaybackIssueButton::PlaybackIssueButton(const LivePlaybackIssue& issue, QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("playbackIssueButton"));
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    setIssue(issue);
}

void PlaybackIssueButton::setIssue(const LivePlaybackIssue& issue)
{
    setAccessibleName(accessibilityLabel(issue.kind));
    // Camera and network texts are never taken for markup.
    setPlainToolTip(*this, issue.message);
}

QString PlaybackIssueButton::accessibilityLabel(LivePlaybackIssueKind kind)
{
    switch (kind) {
    case LivePlaybackIssueKind::network:
        return QStringLiteral("Network Issue");
    case LivePlaybackIssueKind::camera:
        return QStringLiteral("Camera Issue");
    case LivePlaybackIssueKind::decoder:
        return QStringLiteral("Decoder Issue");
    case LivePlaybackIssueKind::display:
        return QStringLiteral("Display Issue");
    case LivePlaybackIssueKind::audio:
        return QStringLiteral("Audio Issue");
    }
    return {};
}

void PlaybackIssueButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, int(0.68 * 255)));
    painter.drawEllipse(box);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, int(0.18 * 255)), 1));
    painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    const double glyph = 22;
    SymbolIcon::paint(painter, QRectF(box.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)),
                      QStringLiteral("exclamationmark.triangle.fill"), Appearance::shared().systemYellow(), QFont::DemiBold);
}

} // namespace orlentis
