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

SpeechProcessSynthesizer::SpeechProcessSynthesizer(QString program, QObject* parent)
    : EventSpeechSynthesizer(parent)
    , m_program(program.isEmpty() ? defaultProgram() : program)
    , m_voices(program.isEmpty() ? &SpeechVoiceList::shared() : new SpeechVoiceList(m_program, this))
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

void SpeechProcessSynthesizer::findVoice(const QString& identifier, std::function<void(bool found)> answer)
{
    m_voices->request(this, [identifier, answer = std::move(answer)](const SpeechVoiceList::Listing& listing) {
        answer(listing && std::any_of(listing->cbegin(), listing->cend(), [&](const SpeechVoiceList::Voice& voice) {
                   return voice.identifier == identifier;
               }));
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
    auto* process = new QProcess(this);
    m_process = process;
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(process, &QProcess::finished, this, [this, process, token](int code, QProcess::ExitStatus status) {
        // The helper says "finished" only once all was spoken; it writes nothing else.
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
    process->start(m_program, {});
    // The text goes through standard input, never the command line that other users can read.
    const QJsonObject request{{QStringLiteral("text"), text}, {QStringLiteral("voice"), voiceIdentifier},
                              {QStringLiteral("volume"), volume}};
    process->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    // Standard input stays open while the announcement is wanted: its end makes the child cancel
    // the speech, which the speech service would otherwise finish after the child is gone.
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
