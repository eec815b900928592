#include "CameraAutomation/EventSpeechOutput.h"

#include "CameraAutomation/SpeechProcessSynthesizer.h"

#include <QPointer>

namespace orlentis {

namespace {

CameraAutomationError queueFull()
{
    return CameraAutomationError(QStringLiteral("The speech queue is full or the announcement is too long."));
}

CameraAutomationError serviceUnanswered()
{
    return CameraAutomationError(QStringLiteral("The speech service did not answer, so the announcement was not spoken."));
}

CameraAutomationError voiceRefusal(EventSpeechSynthesizer::VoiceLookup lookup)
{
    // Voices that could not be listed say nothing about the chosen one: the service is the fault.
    if (lookup == EventSpeechSynthesizer::VoiceLookup::unlisted)
        return serviceUnanswered();
    return CameraAutomationError(QStringLiteral("The selected voice is unavailable on this device."));
}

} // namespace

EventSpeechOutput::EventSpeechOutput(SynthesizerFactory synthesizer,
                                     std::shared_ptr<LiveApplicationAudioSession::Coordinator> audio,
                                     ActionSchedule::Function schedule, QObject* parent)
    : QObject(parent)
    , m_makeSynthesizer(std::move(synthesizer))
    , m_audio(audio ? std::move(audio) : LiveApplicationAudioSession::shared())
    , m_schedule(schedule ? std::move(schedule) : ActionSchedule::timers(this))
    , m_handle(this)
{
    if (!m_makeSynthesizer)
        m_makeSynthesizer = [] { return std::make_unique<SpeechProcessSynthesizer>(); };
}

EventSpeechOutput::~EventSpeechOutput()
{
    m_handle.clear();
    stopAll();
}

EventSpeechSynthesizer& EventSpeechOutput::synthesizer()
{
    if (!m_synthesizer) {
        m_synthesizer = m_makeSynthesizer();
        connect(m_synthesizer.get(), &EventSpeechSynthesizer::ended, this, &EventSpeechOutput::finish, Qt::QueuedConnection);
    }
    return *m_synthesizer;
}

void EventSpeechOutput::speak(const QString& text, const QString& voiceIdentifier, double volume, std::stop_token stop,
                              std::function<void(Outcome)> done)
{
    // The length is checked before the voice: a long text with an unknown voice gets the queue's sentence.
    if (text.toUtf8().size() > kTextByteLimit || m_queue.size() >= kWaitingLimit) {
        done(std::unexpected(queueFull()));
        return;
    }
    const quint64 id = ++m_nextID;
    // The synthesizer answers at once when it knows its voices; else the answer comes later and
    // this announcement waits in the queue for it.
    bool findingVoice = false;
    if (!voiceIdentifier.isEmpty()) {
        using Lookup = EventSpeechSynthesizer::VoiceLookup;
        auto answeredNow = std::make_shared<std::optional<Lookup>>();
        auto asking = std::make_shared<bool>(true);
        synthesizer().findVoice(voiceIdentifier, [answeredNow, asking, self = QPointer(this), id](Lookup lookup) {
            if (*asking)
                *answeredNow = lookup;
            else if (self)
                self->voiceFound(id, lookup);
        });
        *asking = false;
        if (*answeredNow && **answeredNow != Lookup::found) {
            done(std::unexpected(voiceRefusal(**answeredNow)));
            return;
        }
        findingVoice = !answeredNow->has_value();
    }
    if (stop.stop_requested()) {
        done(std::unexpected(CameraActionFailure::cancelled()));
        return;
    }
    Pending pending;
    pending.id = id;
    pending.findingVoice = findingVoice;
    pending.text = text;
    pending.voiceIdentifier = voiceIdentifier;
    pending.volume = volume;
    pending.done = std::move(done);
    if (stop.stop_possible()) {
        // The stop may be requested on any thread: it only posts the cancel to the main thread.
        pending.stopCallback = std::make_shared<std::stop_callback<std::function<void()>>>(
            stop, [handle = m_handle, id = pending.id] { handle.post([id](EventSpeechOutput& self) { self.cancel(id); }); });
    }
    m_queue.append(std::move(pending));
    startNext();
}

void EventSpeechOutput::startNext()
{
    while (!m_active) {
        if (m_queue.isEmpty()) {
            m_lease.reset();
            return;
        }
        if (m_queue.first().findingVoice)
            return;
        Pending next = m_queue.takeFirst();
        if (!m_lease) {
            auto lease = m_audio->acquirePlayback([handle = m_handle](const LiveAudioSessionEvent& event) {
                if (event.kind == LiveAudioSessionEvent::Kind::suspended)
                    handle.post([](EventSpeechOutput& self) { self.stopAll(); });
            });
            if (!lease) {
                resolve(std::move(next), std::unexpected(lease.error()));
                continue;
            }
            m_lease = std::move(*lease);
        }
        if (!m_lease->allowsPlayback()) {
            resolve(std::move(next), std::unexpected(CameraActionFailure::cancelled()));
            continue;
        }
        const quint64 id = next.id;
        m_active = std::move(next);
        m_cancelWatchdog = m_schedule(kTimeLimit, [output = QPointer<EventSpeechOutput>(this), id] {
            if (output)
                output->cancel(id);
        });
        synthesizer().speak(id, m_active->text, m_active->voiceIdentifier, m_active->volume);
    }
}

void EventSpeechOutput::cancel(quint64 id)
{
    const auto waiting = std::find_if(m_queue.begin(), m_queue.end(), [id](const Pending& p) { return p.id == id; });
    if (waiting != m_queue.end()) {
        Pending pending = std::move(*waiting);
        m_queue.erase(waiting);
        resolve(std::move(pending), std::unexpected(CameraActionFailure::cancelled()));
        // It may have held the queue while its voice was looked up.
        startNext();
        return;
    }
    if (!m_active || m_active->id != id)
        return;
    Pending active = std::move(*m_active);
    m_active.reset();
    cancelWatchdog();
    synthesizer().stop();
    resolve(std::move(active), std::unexpected(CameraActionFailure::cancelled()));
    startNext();
}

void EventSpeechOutput::voiceFound(quint64 id, EventSpeechSynthesizer::VoiceLookup lookup)
{
    // One stopped or cancelled meanwhile is no longer queued.
    const auto waiting = std::find_if(m_queue.begin(), m_queue.end(), [id](const Pending& p) { return p.id == id; });
    if (waiting == m_queue.end())
        return;
    if (lookup == EventSpeechSynthesizer::VoiceLookup::found) {
        waiting->findingVoice = false;
    } else {
        Pending pending = std::move(*waiting);
        m_queue.erase(waiting);
        resolve(std::move(pending), std::unexpected(voiceRefusal(lookup)));
    }
    startNext();
}

void EventSpeechOutput::finish(quint64 id, EventSpeechSynthesizer::Ending ending)
{
    // A stopped utterance may still report: it no longer matches the active one.
    if (!m_active || m_active->id != id)
        return;
    Pending active = std::move(*m_active);
    m_active.reset();
    cancelWatchdog();
    switch (ending) {
    case EventSpeechSynthesizer::Ending::finished:
        resolve(std::move(active), {});
        break;
    case EventSpeechSynthesizer::Ending::cancelled:
        resolve(std::move(active), std::unexpected(CameraActionFailure::cancelled()));
        break;
    case EventSpeechSynthesizer::Ending::failed:
        resolve(std::move(active), std::unexpected(CameraAutomationError(QStringLiteral("The announcement could not be played."))));
        break;
    case EventSpeechSynthesizer::Ending::crashed:
        resolve(std::move(active), std::unexpected(CameraAutomationError(
                                       QStringLiteral("The speech engine stopped while speaking; the announcement was cut short."))));
        break;
    case EventSpeechSynthesizer::Ending::unanswered:
        resolve(std::move(active), std::unexpected(serviceUnanswered()));
        break;
    }
    startNext();
}

void EventSpeechOutput::stopAll()
{
    cancelWatchdog();
    QList<Pending> taken = std::move(m_queue);
    m_queue.clear();
    if (m_active) {
        taken.append(std::move(*m_active));
        m_active.reset();
    }
    if (m_synthesizer)
        m_synthesizer->stop();
    m_lease.reset();
    for (Pending& pending : taken)
        resolve(std::move(pending), std::unexpected(CameraActionFailure::cancelled()));
}

void EventSpeechOutput::cancelWatchdog()
{
    if (auto cancel = std::exchange(m_cancelWatchdog, nullptr))
        cancel();
}

void EventSpeechOutput::resolve(Pending pending, Outcome outcome)
{
    // Unregister the stop first, so a late stop cannot find this announcement again.
    pending.stopCallback.reset();
    pending.done(std::move(outcome));
}

} // namespace orlentis
