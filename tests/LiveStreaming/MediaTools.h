#pragma once

#include <QByteArray>
#include <QString>
#include <QMap>
#include <QStringList>

#include <optional>

namespace orlentis::test {

// Runs ffmpeg or ffprobe and returns its standard output, or nothing when it fails.
std::optional<QByteArray> runTool(const QString& program, const QStringList& arguments);

// Whether this ffmpeg has the named encoder (libx264, libaom-av1, ...).
bool hasEncoder(const QString& encoder);

// Encodes `frames` frames of a test pattern with ffmpeg into `path`; false on failure.
bool encodeClip(const QString& path, const QString& size, const QString& rate, int frames,
                const QStringList& encoderArguments, const QString& container);

// "key=value" lines of ffprobe's default writer for the first video stream's `entries`.
QMap<QString, QString> probeVideoStream(const QString& path, const QString& entries);

} // namespace orlentis::test
