#include "CameraAutomation/SpeechProcessSynthesizer.h"

#include "CameraAutomation/SpeechVoiceList.h"

#include "NimbraCore/NimbraLogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <algorithm>

#include <utility>

namespace orlentis {

namespace {

const nimbra::NimbraLogger& logger()
{
    static const nimbra::NimbraLogger kLogger(QStringLiteral("Speech"));
    return kLogger;
}

} // namespace

SpeechProcessSynthesizer::SpeechProcessSynthesizer(QString program, QObject* parent, SpeechHelperLimits limits)
    : EventSpeechSynthesizer(parent)
    , m_program(program.isEmpty() ? defaultProgram() : program)
    , m_limits(limits)
    , m_voices(program.isEmpty() ? &SpeechVoiceList::shared() : new SpeechVoiceList(m_program, this, limits.listing))
{
}

SpeechProcessSynthesizer::~SpeechProcessSynthesizer()
{
    stop();
    // Children still cancelling get their moment before QProcess's destructor kills them.
    QElapsedTimer waited;
    waited.start();
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly))
        process->waitForFinished(int(std::max<qint64>(0, kStopGraceMilliseconds - waited.elapsed())));
}

QString SpeechProcessSynthesizer::defaultProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(kHelperName));
}

qint64 SpeechProcessSynthesizer::speakingProcessID() const
{
    return m_process ? m_process->processId() : 0;
}

void SpeechProcessSynthesizer::findVoice(const QString& identifier, std::function<void(VoiceLookup)> answer)
{
    m_voices->request(this, [identifier, answer = std::move(answer)](const SpeechVoiceList::Listing& listing) {
        if (!listing) {
            answer(VoiceLookup::unlisted);
            return;
        }
        const bool found = std::any_of(listing->cbegin(), listing->cend(),
                                       [&](const SpeechVoiceList::Voice& voice) { return voice.identifier == identifier; });
        answer(found ? VoiceLookup::found : VoiceLookup::missing);
    });
}

void SpeechProcessSynthesizer::speak(quint64 token, const QString& text, const QString& voiceIdentifier, double volume)
{
    stop();
    // A text that renders blank says nothing; no child is needed for it.
    if (text.trimmed().isEmpty()) {
        QMetaObject::invokeMethod(this, [this, token] { Q_EMIT ended(token, Ending::finished); }, Qt::QueuedConnection);
        return;
    }
    // The text goes through standard input, never the command line that other users can read.
    const QJsonObject request{{QStringLiteral("text"), text}, {QStringLiteral("voice"), voiceIdentifier},
                              {QStringLiteral("volume"), volume}};
    startChild(token, QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n', 1);
}

void SpeechProcessSynthesizer::startChild(quint64 token, const QByteArray& request, int restarts)
{
    auto* process = new QProcess(this);
    m_process = process;
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(process, &QProcess::finished, this, [this, process, token](int code, QProcess::ExitStatus status) {
        // The helper says "finished" only once all was spoken.
        const bool spoken = process->readAllStandardOutput().contains(kFinishedLine);
        if (spoken && (status == QProcess::CrashExit || code != 0))
            logger().warning(QStringLiteral("The speech helper ended abnormally after the announcement was spoken"));
        if (spoken)
            childEnded(process, token, Ending::finished);
        else if (status == QProcess::CrashExit || code == kOutputLostExitCode)
            childEnded(process, token, Ending::crashed);
        else
            childEnded(process, token, code == 0 ? Ending::finished : Ending::failed);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process, token](QProcess::ProcessError error) {
        // A child that ran reports through `finished`; one that never started reports only here.
        if (error == QProcess::FailedToStart) {
            logger().error(QStringLiteral("The speech helper could not be started"));
            childEnded(process, token, Ending::failed);
        }
    });
    // The engine's start waits on the speech service, which can hang in its voice listing with no
    // limit of its own: a helper that has not said it is ready in time is ended.
    auto* engineStart = new QTimer(process);
    engineStart->setSingleShot(true);
    connect(process, &QProcess::readyReadStandardOutput, engineStart, [process, engineStart] {
        if (process->peek(256).contains(kReadyLine))
            engineStart->stop();
    });
    connect(engineStart, &QTimer::timeout, this, [this, process, token, request, restarts] {
        if (m_process != process)
            return;
        m_process = nullptr;
        endChild(process);
        if (restarts > 0) {
            logger().warning(QStringLiteral("The speech service did not answer in time; the speech helper starts again"));
            startChild(token, request, restarts - 1);
            return;
        }
        logger().error(QStringLiteral("The speech service did not answer in time"));
        Q_EMIT ended(token, Ending::unanswered);
    });
    process->start(m_program, {});
    process->write(request);
    engineStart->start(m_limits.engineStart);
    // Standard input stays open while the announcement is wanted: its end makes the child cancel
    // the speech, which the speech service would otherwise finish after the child is gone.
}

void SpeechProcessSynthesizer::endChild(QProcess* process)
{
    process->disconnect(this);
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}

void SpeechProcessSynthesizer::childEnded(QProcess* process, quint64 token, Ending ending)
{
    process->deleteLater();
    if (m_process != process)
        return;
    m_process = nullptr;
    if (ending == Ending::crashed)
        logger().error(QStringLiteral("The speech helper stopped while speaking"));
    Q_EMIT ended(token, ending);
}

void SpeechProcessSynthesizer::stop()
{
    QProcess* process = std::exchange(m_process, nullptr);
    if (!process)
        return;
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // At once: the child cancels the speech and exits when its input ends; one that does not is
    // killed a moment later.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->closeWriteChannel();
    QTimer::singleShot(kStopGraceMilliseconds, process, [process] { process->kill(); });
}

} // namespace orlentis
