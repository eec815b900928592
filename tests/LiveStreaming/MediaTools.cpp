#include "MediaTools.h"

#include <QMap>
#include <QProcess>

namespace orlentis::test {

std::optional<QByteArray> runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(120'000))
        return std::nullopt;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

bool hasEncoder(const QString& encoder)
{
    const auto list = runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-encoders")});
    return list && list->contains(' ' + encoder.toUtf8() + ' ');
}

bool encodeClip(const QString& path, const QString& size, const QString& rate, int frames,
                const QStringList& encoderArguments, const QString& container)
{
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                          QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("testsrc2=size=%1:rate=%2").arg(size, rate),
                          QStringLiteral("-frames:v"), QString::number(frames)};
    arguments << encoderArguments << QStringLiteral("-f") << container << path;
    return runTool(QStringLiteral("ffmpeg"), arguments).has_value();
}

QMap<QString, QString> probeVideoStream(const QString& path, const QString& entries)
{
    QMap<QString, QString> values;
    const auto output = runTool(QStringLiteral("ffprobe"),
                                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                 QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("stream=") + entries,
                                 QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"), path});
    if (!output)
        return values;
    for (const QByteArray& line : output->split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            values.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)).trimmed());
    }
    return values;
}

} // namespace orlentis::test
