#pragma once

#include "NimbraCore/Date.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace orlentis {

enum class LivePlaybackIssueKind { network, camera, decoder, display, audio };

QString rawValue(LivePlaybackIssueKind kind);
// Exact, case-sensitive match of the raw value; any other text gives no kind.
std::optional<LivePlaybackIssueKind> livePlaybackIssueKindFromRawValue(const QString& raw);
QString title(LivePlaybackIssueKind kind);

// A recoverable playback problem shown to the user.
struct LivePlaybackIssue {
    QUuid id = QUuid::createUuid();
    LivePlaybackIssueKind kind = LivePlaybackIssueKind::network;
    QString message;
    std::optional<QString> detail;
    nimbra::Date occurredAt;
    bool isRecovering = false;
    std::int64_t recoveryAttempt = 0;

    QString title() const;
    QString userVisibleMessage() const;

    bool operator==(const LivePlaybackIssue&) const = default;
};

} // namespace orlentis
