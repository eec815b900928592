#pragma once

#include "CameraAutomation/TextToSpeechSynthesizer.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace orlentis {

// The voices of this device as the speech helper (`orlentis-speech --voices`) lists them. The
// speech service takes seconds to list its voices and its client library blocks while it does, so
// the application never lists them itself: the helper does, and this waits for it without
// blocking. A list read once is kept for the session; a listing that failed, timed out or read no
// voice is tried again on the next request. Main thread only.
class SpeechVoiceList final : public QObject {
    Q_OBJECT

public:
    using Voice = TextToSpeechSynthesizer::InstalledVoice;
    // The voices, or nothing when the helper could not list them.
    using Listing = std::optional<QList<Voice>>;

    // The speech service may have to start first, and a busy machine lists its voices slowly;
    // past this, the voices count as unlisted.
    static constexpr std::chrono::milliseconds kTimeout{45'000};

    // `program` is the helper to run; the one beside the running executable when empty. A helper
    // that has not answered within `timeout` is ended.
    explicit SpeechVoiceList(QString program = {}, QObject* parent = nullptr, std::chrono::milliseconds timeout = kTimeout);
    ~SpeechVoiceList() override;

    // The application's list, through the helper beside it.
    static SpeechVoiceList& shared();

    // The voices once listed.
    const std::optional<QList<Voice>>& voices() const { return m_voices; }
    bool isListing() const { return m_process != nullptr; }

    // Calls `ready` with the listing: before returning when the voices are known, else once the
    // helper has answered. Dropped when `context` is gone by then.
    void request(QObject* context, std::function<void(const Listing&)> ready);

    // The helper's answer: one JSON object a line, {"identifier", "name", "language"}. An answer
    // without one readable voice is no list: a service still starting lists none.
    static QByteArray encode(const QList<Voice>& voices);
    static Listing decode(const QByteArray& output);

private:
    void start();
    void finish(Listing listing);

    QString m_program;
    std::chrono::milliseconds m_timeout;
    std::optional<QList<Voice>> m_voices;
    QPointer<QProcess> m_process;
    struct Waiting {
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void(const Listing&)> ready;
    };
    QList<Waiting> m_waiting;
};

} // namespace orlentis
