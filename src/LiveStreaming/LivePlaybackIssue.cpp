#include "LiveStreaming/LivePlaybackIssue.h"

#include <QStringList>

namespace orlentis {

QString rawValue(LivePlaybackIssueKind kind)
{
    switch (kind) {
    case LivePlaybackIssueKind::network: return QStringLiteral("network");
    case LivePlaybackIssueKind::camera: return QStringLiteral("camera");
    case LivePlaybackIssueKind::decoder: return QStringLiteral("decoder");
    case LivePlaybackIssueKind::display: return QStringLiteral("display");
    case LivePlaybackIssueKind::audio: return QStringLiteral("audio");
    }
    return {};
}

std::optional<LivePlaybackIssueKind> livePlaybackIssueKindFromRawValue(const QString& raw)
{
    for (auto kind : {LivePlaybackIssueKind::network, LivePlaybackIssueKind::camera, LivePlaybackIssueKind::decoder,
                      LivePlaybackIssueKind::display, LivePlaybackIssueKind::audio}) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

QString title(LivePlaybackIssueKind kind)
{
    switch (kind) {
    case LivePlaybackIssueKind::network: return QStringLiteral("Network Issue");
    case LivePlaybackIssueKind::camera: return QStringLiteral("Camera Issue");
    case LivePlaybackIssueKind::decoder: return QStringLiteral("Decoder Issue");
    case LivePlaybackIssueKind::display: return QStringLiteral("Display Issue");
    case LivePlaybackIssueKind::audio: return QStringLiteral("Audio Issue");
    }
    return {};
}

QString LivePlaybackIssue::title() const
{
    return orlentis::title(kind);
}

QString LivePlaybackIssue::userVisibleMessage() const
{
    QStringList lines{message};
    if (detail && !detail->isEmpty())
        lines << *detail;
    if (isRecovering) {
        QString recovery = QStringLiteral("Recovery is in progress.");
        if (recoveryAttempt >= 1)
            recovery += QStringLiteral(" Attempt %1.").arg(recoveryAttempt);
        lines << recovery;
    }
    return lines.join(QStringLiteral("\n\n"));
}

} // namespace orlentis
