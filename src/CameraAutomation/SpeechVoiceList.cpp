#include "CameraAutomation/SpeechVoiceList.h"

#include "CameraAutomation/SpeechProcessSynthesizer.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/ProcessWide.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

namespace orlentis {

namespace {

const nimbra::NimbraLogger& logger()
{
    static const nimbra::NimbraLogger kLogger(QStringLiteral("Speech"));
    return kLogger;
}

} // namespace

SpeechVoiceList::SpeechVoiceList(QString program, QObject* parent, std::chrono::milliseconds timeout)
    : QObject(parent)
    , m_program(program.isEmpty() ? SpeechProcessSynthesizer::defaultProgram() : std::move(program))
    , m_timeout(timeout)
{
}

SpeechVoiceList::~SpeechVoiceList()
{
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

SpeechVoiceList& SpeechVoiceList::shared()
{
    // Owned by the application object, so its helper is gone before the application is.
    static nimbra::ProcessWide<QPointer<SpeechVoiceList>> list;
    QPointer<SpeechVoiceList>& current = *list;
    if (!current)
        current = new SpeechVoiceList({}, QCoreApplication::instance());
    return *current;
}

void SpeechVoiceList::request(QObject* context, std::function<void(const Listing&)> ready)
{
    if (m_voices) {
        ready(m_voices);
        return;
    }
    m_waiting.append({context, context != nullptr, std::move(ready)});
    if (!m_process)
        start();
}

void SpeechVoiceList::start()
{
    auto* process = new QProcess(this);
    m_process = process;
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        if (process != m_process)
            return;
        if (status != QProcess::NormalExit || code != 0) {
            finish(std::nullopt);
            return;
        }
        finish(decode(process->readAllStandardOutput()));
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // A helper that ran reports through `finished`.
        if (error == QProcess::FailedToStart && process == m_process)
            finish(std::nullopt);
    });
    QTimer::singleShot(m_timeout, process, [this, process] {
        if (process == m_process) {
            logger().warning(QStringLiteral("The speech helper did not list the voices in time"));
            finish(std::nullopt);
        }
    });
    process->start(m_program, {QStringLiteral("--voices")});
}

void SpeechVoiceList::finish(Listing listing)
{
    if (QProcess* process = std::exchange(m_process, nullptr)) {
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            connect(process, &QProcess::finished, process, &QObject::deleteLater);
            process->kill();
        } else {
            process->deleteLater();
        }
    }
    if (listing)
        m_voices = listing;
    else
        logger().warning(QStringLiteral("The voices of this device could not be listed"));
    const QList<Waiting> waiting = std::exchange(m_waiting, {});
    for (const Waiting& entry : waiting) {
        if (!entry.hasContext || entry.context)
            entry.ready(listing);
    }
}

QByteArray SpeechVoiceList::encode(const QList<Voice>& voices)
{
    QByteArray output;
    for (const Voice& voice : voices) {
        const QJsonObject line{{QStringLiteral("identifier"), voice.identifier},
                               {QStringLiteral("name"), voice.name},
                               {QStringLiteral("language"), voice.language}};
        output += QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    }
    return output;
}

SpeechVoiceList::Listing SpeechVoiceList::decode(const QByteArray& output)
{
    QList<Voice> voices;
    for (const QByteArray& line : output.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        // The speech libraries may write their own lines; the helper's are the JSON objects.
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isObject())
            continue;
        const QJsonObject object = document.object();
        const QString identifier = object.value(u"identifier").toString();
        if (identifier.isEmpty())
            continue;
        voices.append({identifier, object.value(u"name").toString(), object.value(u"language").toString()});
    }
    if (voices.isEmpty())
        return std::nullopt;
    return voices;
}

} // namespace orlentis
