#pragma once

#include "LiveStreaming/LivePlaybackIssue.h"

#include <QAbstractButton>

namespace orlentis {

// The round yellow warning over a picture that reports a live playback issue; the owner decides
// what a click does and when the button shows. The issue's message is its tooltip, as plain text.
class PlaybackIssueButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kSize = 42;

    explicit PlaybackIssueButton(const LivePlaybackIssue& issue, QWidget* parent = nullptr);

    void setIssue(const LivePlaybackIssue& issue);
    static QString accessibilityLabel(LivePlaybackIssueKind kind);

    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orlentis
