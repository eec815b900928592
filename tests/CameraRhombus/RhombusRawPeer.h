#pragma once

// Peers and helpers for tests that play Rhombus raw streams: libx264 clips, ffmpeg serving one
// over HTTPS, and a consumer that runs a live session to its end.

#include "LiveStreaming/LiveStreamSession.h"
#include "Support/HeldPort.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace orlentis::test {

// A 30 fps Annex B clip of `frames` frames with a key frame every 30; made once per size.
inline QString rhombusClipPath(const QString& size, int frames = 120)
{
    static QTemporaryDir folder;
    static std::map<QString, QString> made;
    const QString key = size + u'-' + QString::number(frames);
    if (const auto found = made.find(key); found != made.end())
        return found->second;
    const QString path = folder.path() + QStringLiteral("/clip-") + key + QStringLiteral(".h264");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=") + size + QStringLiteral(":rate=30"),
                  QStringLiteral("-frames:v"), QString::number(frames), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                  QStringLiteral("-g"), QStringLiteral("30"), QStringLiteral("-bf"), QStringLiteral("0"),
                  QStringLiteral("-f"), QStringLiteral("h264"), path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    made[key] = path;
    return path;
}

inline QByteArray rhombusClip(const QString& size, int frames = 120)
{
    QFile file(rhombusClipPath(size, frames));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// ffmpeg serving a 30 s clip as one HTTPS response, the way a camera serves its
// raw stream: paced at the clip's rate, or as fast as the reader takes it.
class FfmpegRawStreamPeer {
public:
    FfmpegRawStreamPeer(const QString& certificateFolder, bool paced, const QString& path = QStringLiteral("/raw/s3cr3t-part"))
    {
        // The port stays ours until ffmpeg listens on it: no other test of a parallel run can take it
        // in between, and the session never talks to another server.
        m_port = m_held.port();
        QStringList arguments{QStringLiteral("-loglevel"), QStringLiteral("error")};
        if (paced)
            arguments << QStringLiteral("-re");
        arguments << QStringLiteral("-i") << rhombusClipPath(QStringLiteral("640x360"), 900) << QStringLiteral("-c") << QStringLiteral("copy")
                  << QStringLiteral("-f") << QStringLiteral("h264") << QStringLiteral("-flush_packets")
                  << QStringLiteral("1") << QStringLiteral("-listen") << QStringLiteral("1")
                  << QStringLiteral("-cert_file") << certificateFolder + QStringLiteral("/cert.pem")
                  << QStringLiteral("-key_file") << certificateFolder + QStringLiteral("/key.pem")
                  << QStringLiteral("https://127.0.0.1:") + QString::number(m_port) + path;
        m_url = QUrl(QStringLiteral("https://127.0.0.1:") + QString::number(m_port) + path);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("ffmpeg"), arguments);
        m_process.waitForStarted(10000);
        // ffmpeg serves a single client, so readiness is read from the socket table, not probed.
        for (int attempt = 0; attempt < 400 && !isListening() && m_process.state() == QProcess::Running; ++attempt)
            QThread::msleep(50);
    }
    ~FfmpegRawStreamPeer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    QUrl url() const { return m_url; }
    // ffmpeg itself listens on the port, not some other process.
    bool isListening() const { return m_held.isHeld() && listensOn(pid_t(m_process.processId()), m_port); }

private:
    HeldPort m_held;
    QProcess m_process;
    quint16 m_port = 0;
    QUrl m_url;
};

// Collects the frames a session hands straight to its video sink.
class CollectingVideoSink final : public LiveVideoFrameSink {
public:
    void receive(const LiveVideoFrame& frame) override
    {
        std::lock_guard lock(m_mutex);
        m_frames.push_back(frame);
    }
    void receiveFormat(const LiveVideoFormat& format) override
    {
        std::lock_guard lock(m_mutex);
        m_formats.push_back(format);
    }
    std::vector<LiveVideoFrame> frames() const
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }
    std::vector<LiveVideoFormat> formats() const
    {
        std::lock_guard lock(m_mutex);
        return m_formats;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<LiveVideoFrame> m_frames;
    std::vector<LiveVideoFormat> m_formats;
};

struct SessionRun {
    std::vector<LiveStreamEvent> events;
    bool guardFired = false;

    std::vector<LiveStreamStatus> statuses() const
    {
        std::vector<LiveStreamStatus> out;
        for (const auto& event : events)
            if (const auto* status = std::get_if<LiveStreamStatus>(&event.payload))
                out.push_back(*status);
        return out;
    }
    std::vector<LiveVideoFormat> formats() const
    {
        std::vector<LiveVideoFormat> out;
        for (const auto& event : events)
            if (const auto* format = std::get_if<LiveVideoFormat>(&event.payload))
                out.push_back(*format);
        return out;
    }
    std::vector<LiveVideoFrame> frames() const
    {
        std::vector<LiveVideoFrame> out;
        for (const auto& event : events)
            if (const auto* frame = std::get_if<LiveVideoFrame>(&event.payload))
                out.push_back(*frame);
        return out;
    }
};

inline QCoro::Task<> drainSession(std::shared_ptr<LiveEventStream> stream, LiveStreamSession* session,
                                  std::function<bool(const SessionRun&)> stopWhen, SessionRun* run)
{
    while (auto event = co_await stream->next()) {
        run->events.push_back(*event);
        if (stopWhen && stopWhen(*run))
            session->cancelImmediately(QString());
    }
}

// Starts the session and reads its events until the stream ends; `stopWhen` stops it early. A
// guard stops a session that would otherwise never end.
inline SessionRun runSession(LiveStreamSession& session, std::function<bool(const SessionRun&)> stopWhen = {},
                             std::chrono::milliseconds guard = std::chrono::seconds(40), bool start = true)
{
    SessionRun run;
    QTimer guardTimer;
    guardTimer.setSingleShot(true);
    QObject::connect(&guardTimer, &QTimer::timeout, [&] {
        run.guardFired = true;
        session.cancelImmediately(QStringLiteral("guard"));
    });
    guardTimer.start(guard);
    // Frames handed to a video sink make no events, so the condition is also polled.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (stopWhen && stopWhen(run))
            session.cancelImmediately(QString());
    });
    poll.start(20);
    if (start)
        QCoro::waitFor(session.start());
    QCoro::waitFor(drainSession(session.events(), &session, stopWhen, &run));
    return run;
}

} // namespace orlentis::test
