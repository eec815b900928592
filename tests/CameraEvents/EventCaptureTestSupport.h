#pragma once

#include "CameraEvents/CameraEventMediaCapture.h"
#include "LiveStreaming/LiveStreamSession.h"
#include "LiveStreaming/OneShot.h"
#include "Support/TestEnvironment.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QProcess>
#include <QUuid>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace orlentis::test {

// A live session the test drives: it yields what the test says and counts stops.
class ScriptedSession final : public LiveStreamSession {
public:
    std::shared_ptr<LiveEventStream> events() const override { return m_events; }
    QCoro::Task<> start() override
    {
        ++starts;
        co_return;
    }
    QCoro::Task<> stop() override
    {
        ++stops;
        m_events->finish();
        co_return;
    }
    void cancelImmediately(const QString&) override { m_events->finish(); }
    void setCaptureSink(std::shared_ptr<LiveMediaCaptureSink> sink) override
    {
        std::lock_guard lock(m_lock);
        m_sink = std::move(sink);
    }

    // Through the sink (as the media thread would), then into the events.
    void deliver(LiveStreamEvent::Payload payload)
    {
        std::shared_ptr<LiveMediaCaptureSink> sink;
        {
            std::lock_guard lock(m_lock);
            sink = m_sink;
        }
        if (sink)
            sink->receive(payload);
        m_events->yield(LiveStreamEvent{std::move(payload)});
    }
    void fail(const QString& message)
    {
        deliver(LiveStreamStatus::failed(message));
        m_events->finish();
    }
    void end() { m_events->finish(); }
    bool hasSink() const
    {
        std::lock_guard lock(m_lock);
        return m_sink != nullptr;
    }

    int starts = 0;
    int stops = 0;

private:
    std::shared_ptr<LiveEventStream> m_events = std::make_shared<LiveEventStream>(64);
    mutable std::mutex m_lock;
    std::shared_ptr<LiveMediaCaptureSink> m_sink;
};

// Hands out scripted sessions, at once or when the test opens the gate.
class ScriptedSessions {
public:
    CameraEventMediaCapture::SessionMaker maker()
    {
        return [this](CameraRecord) { return make(); };
    }
    QCoro::Task<LiveSessionFactory::SessionResult> make()
    {
        auto session = std::make_shared<ScriptedSession>();
        sessions.push_back(session);
        if (failure)
            co_return std::unexpected(*failure);
        if (held) {
            const OneShot<bool> gate;
            m_gates.push_back(gate);
            co_await gate;
        }
        co_return LiveSessionFactory::MadeSession{session};
    }
    void open()
    {
        held = false;
        for (const auto& gate : std::exchange(m_gates, {}))
            gate.resolve(true);
    }

    bool held = false;
    std::optional<OrlentisError> failure;
    std::vector<std::shared_ptr<ScriptedSession>> sessions;

private:
    std::vector<OneShot<bool>> m_gates; // one waiter each
};

inline CameraRecord cameraRecord(const QString& url = QStringLiteral("rtsp://127.0.0.1:1/stream"))
{
    CameraRecord camera;
    camera.id = QUuid::createUuid();
    camera.name = QStringLiteral("Porch / side");
    camera.kind = CameraConnectionKind::rtsp;
    camera.endpoint = url;
    return camera;
}

inline CameraEvent eventFor(const CameraRecord& camera, std::optional<QString> occurrenceID = std::nullopt)
{
    CameraEvent event;
    event.id = QUuid::createUuid();
    event.cameraID = camera.id;
    event.typeID = QStringLiteral("motion");
    event.occurrenceID = std::move(occurrenceID);
    event.receivedAt = nimbra::Date::fromSecondsSinceReferenceDate(787'000'000.25);
    return event;
}

inline CameraActionDefinition actionOf(CameraActionKind kind, std::int64_t seconds = 3,
                                       CameraActionDestination destination = CameraActionDestination::local)
{
    CameraActionDefinition action(QUuid::createUuid(), QStringLiteral("Capture"), kind);
    action.recordingDurationSeconds = seconds;
    action.includeAudio = false;
    action.destination = destination;
    return action;
}

// Runs a capture as a caller would, keeping its outcome once it arrives.
struct PendingCapture {
    std::optional<CameraEventMediaCapture::Outcome> outcome;
    std::stop_source stop;
};

inline QCoro::Task<> runCapture(CameraEventMediaCapture& capture, CameraActionDefinition action, CameraEvent event,
                                CameraRecord camera, std::shared_ptr<PendingCapture> pending)
{
    auto run = capture.execute(std::move(action), std::move(event), std::move(camera), pending->stop.get_token());
    pending->outcome = co_await run;
}

inline std::shared_ptr<PendingCapture> startCapture(CameraEventMediaCapture& capture, const CameraActionDefinition& action,
                                                    const CameraEvent& event, const CameraRecord& camera)
{
    auto pending = std::make_shared<PendingCapture>();
    runCapture(capture, action, event, camera, pending);
    return pending;
}

inline QString failureText(const CameraEventMediaCapture::Outcome& outcome)
{
    return outcome ? QString() : outcome.error().message();
}

// The captures folder's entries, one per capture.
inline QStringList captureFolders(const CaptureFiles& files)
{
    return QDir(files.directory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// What ffprobe prints for a file, or nothing.
inline QString probe(const QStringList& arguments)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), QStringList{QStringLiteral("-v"), QStringLiteral("error")} + arguments);
    if (!ffprobe.waitForFinished(60000))
        return {};
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed();
}

// The event identifiers of a capture's list as Python's json module reads them.
inline QStringList pythonEventIDs(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json, sys\nfor item in json.load(open(sys.argv[1])): print(item['eventID'])"), path});
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return {};
    return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace orlentis::test
