// One tile of the mosaic benchmark: plays an RTSP address through the application's playback path
// offscreen and prints the figures as one JSON line on stdout.
// Usage: mosaic-playback-driver URL SECONDS [WIDTHxHEIGHT]
#include "tools/StreamPlayback.h"

#include <QApplication>
#include <QJsonDocument>

#include <cstdio>

int main(int argc, char** argv)
{
    // No display in benchmark runs.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bool secondsOk = false;
    const int seconds = arguments.size() >= 3 ? arguments[2].toInt(&secondsOk) : 0;
    QSize size(480, 270);
    if (arguments.size() >= 4) {
        const auto parts = arguments[3].split(QLatin1Char('x'));
        size = parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
    }
    if (arguments.size() < 3 || arguments.size() > 4 || !secondsOk || size.isEmpty()) {
        std::fprintf(stderr, "usage: mosaic-playback-driver URL SECONDS [WIDTHxHEIGHT]\n");
        return 2;
    }
    const auto result = orlentis::playStream({arguments[1], seconds, std::nullopt, size});
    if (!result) {
        std::fprintf(stderr, "mosaic-playback-driver: %s\n", qPrintable(result.error()));
        return 2;
    }
    std::printf("%s\n", QJsonDocument(*result).toJson(QJsonDocument::Compact).constData());
    return result->value(QStringLiteral("status")).toString() == u"streaming" ? 0 : 1;
}
