#pragma once

#include "CameraCapture/CameraMovieRecorder.h"
#include "ClipDemuxer.h"
#include "Support/TestEnvironment.h"
#include "VideoFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <mutex>
#include <optional>

namespace orlentis::test {

// What a recorder reported, and how often.
struct RecorderOutcome {
    std::mutex mutex;
    std::optional<CameraMovieRecorder::Result> result;
    int completions = 0;
    int starts = 0;

    CameraMovieRecorder::StartedHandler started()
    {
        return [this] {
            std::lock_guard lock(mutex);
            ++starts;
        };
    }
    CameraMovieRecorder::CompletionHandler completion()
    {
        return [this](CameraMovieRecorder::Result outcome) {
            std::lock_guard lock(mutex);
            ++completions;
            result = std::move(outcome);
        };
    }
    bool wait(int timeoutMs = 20000)
    {
        return waitUntil([this] {
            std::lock_guard lock(mutex);
            return result.has_value();
        }, timeoutMs);
    }
};

// ffprobe's view of a movie: its streams and packets.
struct ProbedMovie {
    QStringList codecs;     // per stream, in order
    QStringList codecTypes; // "video", "audio"
    struct Packet {
        int stream = 0;
        double pts = 0;
        double end = 0;
        bool key = false;
        int size = 0;
    };
    std::vector<Packet> packets;
    QByteArray extradata; // of the audio stream, hex dump text

    std::vector<Packet> of(const QString& type) const
    {
        std::vector<Packet> result;
        for (const Packet& packet : packets) {
            if (codecTypes.value(packet.stream) == type)
                result.push_back(packet);
        }
        return result;
    }
};

inline std::optional<ProbedMovie> probe(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=index,codec_name,codec_type:packet=stream_index,pts_time,duration_time,flags,size"),
                   QStringLiteral("-of"), QStringLiteral("json"), path});
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0)
        return std::nullopt;
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    ProbedMovie movie;
    for (const auto& value : root.value(QStringLiteral("streams")).toArray()) {
        movie.codecs << value.toObject().value(QStringLiteral("codec_name")).toString();
        movie.codecTypes << value.toObject().value(QStringLiteral("codec_type")).toString();
    }
    for (const auto& value : root.value(QStringLiteral("packets")).toArray()) {
        const QJsonObject object = value.toObject();
        ProbedMovie::Packet packet;
        packet.stream = object.value(QStringLiteral("stream_index")).toInt();
        packet.pts = object.value(QStringLiteral("pts_time")).toString().toDouble();
        packet.end = packet.pts + object.value(QStringLiteral("duration_time")).toString().toDouble();
        packet.key = object.value(QStringLiteral("flags")).toString().startsWith(u'K');
        packet.size = object.value(QStringLiteral("size")).toString().toInt();
        movie.packets.push_back(packet);
    }
    return movie;
}

} // namespace orlentis::test
