// orlentis-speech: speaks one announcement for the application and exits, so that a crash of the
// speech engine (flite, when the sound server goes away mid-utterance) ends only this process.
// Reads one JSON line {"text", "voice", "volume"} on standard input and keeps reading: the end of
// standard input (the application stopped the announcement, or is gone) cancels the speech, which
// the speech service would otherwise finish by itself. Exits 0 when the utterance finished, 3 when
// the engine reported an error, the request was unusable or the announcement was stopped, and 4
// when the sound output went away mid-utterance (the engine would then wait for it forever, or
// crash). Once the whole announcement was spoken it writes "finished" on standard output, before
// the engine is torn down; once its engine is up, before speaking, it writes "ready" (an engine
// that does not come up is the application's to end). `--voices` prints every voice, one JSON
// object a line (SpeechVoiceList).
#include "CameraAutomation/SpeechProcessSynthesizer.h"
#include "CameraAutomation/SpeechVoiceList.h"
#include "CameraAutomation/TextToSpeechSynthesizer.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <unistd.h>

namespace {

constexpr int kFailed = 3;
constexpr int kOutputLost = orlentis::SpeechProcessSynthesizer::kOutputLostExitCode;
constexpr const char* kFinishedLine = orlentis::SpeechProcessSynthesizer::kFinishedLine;
// The application's own limit is 8,192 bytes of text; the line also carries its JSON.
constexpr qint64 kRequestLimit = 64 * 1024;

QtMessageHandler g_previousHandler = nullptr;

// Cancels the speech and ends the process. A service that has gone away may never answer the
// cancel: the alarm ends the process then.
[[noreturn]] void endSpeaking(orlentis::TextToSpeechSynthesizer& synthesizer, int code)
{
    ::alarm(2);
    synthesizer.stop();
    std::_Exit(code);
}

// Qt's PulseAudio output reports a stream that lost its server as a warning and then waits; the
// utterance is over, so the process ends at once (it holds nothing to save).
void watchAudioOutput(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    if (type != QtDebugMsg && type != QtInfoMsg && context.category
        && std::string_view(context.category).starts_with("qt.multimedia.pulseaudio")) {
        std::fprintf(stderr, "orlentis-speech: the sound output failed (%s: %s)\n", context.category,
                     message.toLocal8Bit().constData());
        std::_Exit(kOutputLost);
    }
}

// The engine fails (or crashes) on a long input, around 250 characters here; an announcement is
// spoken as consecutive pieces of at most this many, cut after a sentence or, failing that, a space.
constexpr qsizetype kPieceLimit = 200;

// The speech service reports nothing when its synthesizer or the sound server dies mid-utterance,
// nor when it dies itself: a piece not ended long after the slowest speaking rate would have
// finished it counts as a lost output.
std::chrono::milliseconds pieceTimeLimit(const QString& piece)
{
    return std::chrono::seconds(10) + std::chrono::milliseconds(250) * piece.size();
}

QStringList piecesOf(const QString& text)
{
    QStringList pieces;
    QString rest = text.trimmed();
    while (rest.size() > kPieceLimit) {
        qsizetype cut = -1;
        for (const QChar end : {QLatin1Char('.'), QLatin1Char('!'), QLatin1Char('?'), QLatin1Char(';')})
            cut = std::max(cut, rest.lastIndexOf(end, kPieceLimit - 1));
        if (cut < kPieceLimit / 4)
            cut = rest.lastIndexOf(QLatin1Char(' '), kPieceLimit - 1);
        if (cut < kPieceLimit / 4)
            cut = kPieceLimit - 1;
        if (rest.at(cut).isHighSurrogate())
            --cut; // never split a pair
        pieces.append(rest.left(cut + 1).trimmed());
        rest = rest.mid(cut + 1).trimmed();
    }
    if (!rest.isEmpty())
        pieces.append(rest);
    return pieces;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orlentis"));
    if (app.arguments().contains(QStringLiteral("--voices"))) {
        const QByteArray listed =
            orlentis::SpeechVoiceList::encode(orlentis::TextToSpeechSynthesizer::installedVoices());
        std::fwrite(listed.constData(), 1, size_t(listed.size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : kFailed;
    }

    // A service that went away must not end the process by SIGPIPE before it can report.
    std::signal(SIGPIPE, SIG_IGN);
    QFile input;
    if (!input.open(STDIN_FILENO, QIODevice::ReadOnly | QIODevice::Unbuffered))
        return kFailed;
    const QJsonDocument request = QJsonDocument::fromJson(input.readLine(kRequestLimit));
    if (!request.isObject())
        return kFailed;
    const QJsonObject fields = request.object();

    g_previousHandler = qInstallMessageHandler(watchAudioOutput);
    orlentis::TextToSpeechSynthesizer synthesizer;
    // The engine is up: the application's limit for its start ends here, each piece's begins.
    std::fputs(orlentis::SpeechProcessSynthesizer::kReadyLine, stdout);
    std::fflush(stdout);
    QSocketNotifier stopped(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stopped, &QSocketNotifier::activated, &app, [&] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            endSpeaking(synthesizer, kFailed);
    });
    const QStringList pieces = piecesOf(fields.value(QStringLiteral("text")).toString());
    const QString voice = fields.value(QStringLiteral("voice")).toString();
    const double volume = fields.value(QStringLiteral("volume")).toDouble(1.0);
    QTimer lost;
    lost.setSingleShot(true);
    QObject::connect(&lost, &QTimer::timeout, &app, [&] {
        std::fprintf(stderr, "orlentis-speech: the speech engine did not finish a piece in time\n");
        endSpeaking(synthesizer, kOutputLost);
    });
    // Said before the engine is torn down: Qt's PulseAudio output can crash on its way out, after
    // the whole announcement was heard, and that is no reason to report it cut short.
    const auto finished = [] {
        std::fputs(kFinishedLine, stdout);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    };
    qsizetype next = 0;
    const auto speakNext = [&] {
        const QString piece = pieces.value(next);
        lost.start(pieceTimeLimit(piece));
        synthesizer.speak(quint64(next + 1), piece, voice, volume);
        ++next;
    };
    QObject::connect(&synthesizer, &orlentis::EventSpeechSynthesizer::ended, &app,
                     [&](quint64, orlentis::EventSpeechSynthesizer::Ending ending) {
                         lost.stop();
                         if (ending != orlentis::EventSpeechSynthesizer::Ending::finished)
                             QCoreApplication::exit(kFailed);
                         else if (next < pieces.size())
                             QMetaObject::invokeMethod(&app, speakNext, Qt::QueuedConnection);
                         else
                             finished();
                     });
    speakNext();
    return app.exec();
}
