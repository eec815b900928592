#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace orlentis {

class PlaybackSessions;

// Decides for the whole application: it stays running with no window open, a reopen brings the
// library window back, and every quit request (menu, Ctrl+Q, SIGTERM, SIGINT, SIGHUP) becomes one
// orderly termination that stops the running services and every live playback, bounded by a
// 3-second watchdog; a quit the person chose first asks about unsaved edits. Main thread only.
class OrlentisApplicationDelegate : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kTerminationBound{3};

    using Sleep = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

    // `playback` must outlive the delegate. `sleep` waits on the monotonic clock (tests pass a
    // manual one).
    explicit OrlentisApplicationDelegate(PlaybackSessions& playback, Sleep sleep = {}, QObject* parent = nullptr);
    ~OrlentisApplicationDelegate() override;

    bool isTerminating() const { return m_isTerminating; }
    bool awaitingReply() const { return m_awaitingReply; }

    // Installed by the library window's start-up work; replaces an earlier one.
    std::function<void()> stopServices;
    // Brings the library window forward or reopens it; true when that was possible.
    std::function<bool()> showLibraryWindow;

    // Asked before a quit the person chose (the menu, Ctrl+Q, the tray): false holds it back while
    // they are asked about unsaved edits; the asker calls requestTermination() once they choose
    // to quit. A signal or the session's end never asks.
    std::function<bool()> shouldTerminate;

    // A quit request: the first starts the termination, later ones change nothing. The process
    // may end once `terminationAllowed` was emitted.
    void requestTermination();
    // A quit the person chose: through `shouldTerminate` first.
    void requestQuit();
    // A reopen request (a launch without arguments): false once a quit is under way, else
    // whether nothing could be shown (so the caller's default applies).
    bool handleReopen();

Q_SIGNALS:
    // The first quit request was taken.
    void terminationStarted();
    // Emitted exactly once; `byWatchdog` when playback had not stopped within the bound.
    void terminationAllowed(bool byWatchdog);

private:
    QCoro::Task<void> stopPlayback();
    QCoro::Task<void> watchdog();
    void finish(bool byWatchdog);

    PlaybackSessions& m_playback;
    Sleep m_sleep;
    bool m_isTerminating = false;
    bool m_awaitingReply = false;
    // Cleared on destruction: the stop and the watchdog may still be waiting then.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace orlentis
