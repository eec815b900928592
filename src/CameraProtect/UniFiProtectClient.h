#pragma once

#include "CameraProtect/UniFiProtectBootstrap.h"
#include "CameraProtect/UniFiProtectCameraCache.h"
#include "CameraProtect/UniFiProtectCameraCandidate.h"
#include "CameraProtect/UniFiProtectCameraListState.h"
#include "CameraProtect/UniFiProtectCertificatePins.h"
#include "CameraProtect/UniFiProtectError.h"
#include "CameraProtect/UniFiProtectEventHub.h"
#include "CameraProtect/UniFiProtectRequestPacer.h"
#include "CameraSupport/RepeatedWarning.h"
#include "Models/CameraRecord.h"
#include "Models/PTZController.h"
#include "Models/UniFiProtectCameraReference.h"
#include "Models/UniFiProtectSystemRecord.h"
#include "NimbraCore/Clock.h"
#include "NimbraCore/NimbraLogger.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QNetworkCookieJar>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QNetworkAccessManager;
class QTimer;

namespace orlentis {

class WebSocketChannel;

enum class UniFiProtectRequestAuthentication { automatic, localAccount };
enum class UniFiProtectRequestPriority { foreground, background };

// The leaf certificate the console presented last, shared with playback (RTSPS pins it).
class UniFiProtectServerCertificate {
public:
    void record(const QByteArray& der)
    {
        std::lock_guard lock(m_mutex);
        m_certificate = der;
    }
    std::optional<QByteArray> read() const
    {
        std::lock_guard lock(m_mutex);
        return m_certificate;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_certificate.reset();
    }

private:
    mutable std::mutex m_mutex;
    std::optional<QByteArray> m_certificate;
};

// The client of one UniFi Protect console: requests with an API key or a local-account session
// (cookie and CSRF token), the authentication latch, cooldowns, the camera list with its cache,
// stream addresses, stream creation, PTZ and the realtime updates socket. Main thread only;
// work begun under older connection settings ends cancelled and stores nothing.
// What callers waiting for a shared load or stream creation wait on. Each waiter holds it, so it
// outlives the client and the client's end can still wake them: a queued wake-up sent by the
// client itself would be dropped with it, leaving them waiting for ever.
class UniFiProtectWorkSignal : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void finished();
};

class UniFiProtectClient : public QObject {
    Q_OBJECT

public:
    template <typename T>
    using Result = std::expected<T, UniFiProtectError>;

    // Answer caps, enforced while reading.
    static constexpr qsizetype kMaximumListBytes = 8 * 1024 * 1024;
    static constexpr qsizetype kMaximumBootstrapBytes = 16 * 1024 * 1024;
    static constexpr qsizetype kMaximumSmallAnswerBytes = 64 * 1024;
    static constexpr qint64 kMaximumWebSocketBytes = 1024 * 1024;
    static constexpr double kLoginLifetime = 1800;
    static constexpr double kFreshness = 30;
    static constexpr double kStreamLifetime = 21600;
    static constexpr double kUpdateReloadInterval = 30;
    static constexpr std::chrono::seconds kHandshakeTimeout{30};
    // After no answer, or a server error, the console is left alone this long: shorter than the
    // shortest wait between playback retries, so the first retry after the console serves again
    // reaches it.
    static constexpr double kUnreachableCooldown = 3;
    static constexpr double kServerErrorCooldown = 3;
    // A console that has answered nothing (or only server errors) this long is asked less often:
    // every 10 s until kDownForLong, then once a minute.
    static constexpr double kDownQuickly = 60;
    static constexpr double kDownForLong = 300;
    static constexpr double kDownCooldown = 10;
    static constexpr double kDownForLongCooldown = 60;
    // The console is watched while down only while something asked it within this long (a view
    // retrying asks at least once a minute).
    static constexpr double kWatchPatience = 150;
    // Logins the console answered are at least this far apart, accepted or refused: a console or
    // an account policy that counts logins must not lock the account.
    static constexpr double kLoginSpacing = 15;
    // The pace of answers that are neither a success nor a refusal of the credentials.
    static constexpr double kSlowRetry = 60;

    struct Options {
        std::shared_ptr<UniFiProtectCameraCache> cache{};
        std::shared_ptr<UniFiProtectCertificatePins> pins{};
        std::shared_ptr<nimbra::WallClock> clock = nimbra::WallClock::system();
        UniFiProtectRequestPacer* pacer = nullptr; // the shared pacer when unset
        std::chrono::milliseconds idleTimeout{10'000};
        std::chrono::milliseconds totalTimeout{20'000};
        // The realtime socket's reloads for "update" frames are at most one per this interval.
        std::chrono::milliseconds updateReloadInterval{30'000};
        // The updates socket counts as dropped after this long without a message.
        std::chrono::milliseconds realtimeSilenceTimeout{300'000};
        // The wait before the updates socket's reconnect after this many drops in a row.
        std::function<std::chrono::milliseconds(int)> realtimeBackoff{};
        // While the console answers no connection, it is knocked on this often (a TCP connect: no
        // request, no login); a knock that connects ends the cooldown and reads the list at once.
        std::chrono::milliseconds knockInterval{3'000};
        std::chrono::milliseconds knockTimeout{2'000};
        // Event monitoring: the hub's waits and clocks, the sockets' keep-alive and deadlines.
        UniFiProtectEventHub::Options eventHub{};
        UniFiProtectEventConnection::Options eventConnection{};
    };

    struct Response {
        int status = 0;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QUrl url;
        std::optional<QString> header(QByteArrayView name) const;
    };

    struct Request {
        QString path{};
        QByteArray method = "GET";
        std::optional<QByteArray> body = std::nullopt;
        int generation = 0;
        bool latchUnauthorized = true;
        UniFiProtectRequestAuthentication authentication = UniFiProtectRequestAuthentication::automatic;
        std::optional<QString> forbiddenMessage = std::nullopt;
        // A 401 or 403 fails this request only: the client is not latched.
        bool latchRefusals = true;
        // Only the status and headers matter: the body is never read.
        bool headersOnly = false;
        UniFiProtectRequestPriority priority = UniFiProtectRequestPriority::foreground;
        int rateLimitRetries = 0;
        qsizetype maximumBytes = kMaximumSmallAnswerBytes;
    };

    explicit UniFiProtectClient(UniFiProtectSystemRecord system, Options options, QObject* parent = nullptr);
    ~UniFiProtectClient() override;

    const UniFiProtectSystemRecord& system() const { return m_system; }
    int generation() const { return m_generation; }
    // Applies an edited record: new connection settings drop the session, the latch, the list
    // and running work; a changed host or port also ends the cooldown.
    void update(const UniFiProtectSystemRecord& system);

    // The latched authentication failure and the end of the current cooldown, for views and tests.
    const std::optional<OrlentisError>& authenticationFailure() const { return m_authenticationFailure; }
    const std::optional<nimbra::Date>& nextRequestDate() const { return m_nextRequestDate; }
    // Clears the latch so that the next request may sign in again; fails while cooling down.
    Result<void> retryAuthentication();

    QCoro::Task<Result<Response>> send(Request request);
    QCoro::Task<Result<void>> login(int generation);

    // The camera list, shared by concurrent callers; a fresh one (30 s) is served from memory.
    QCoro::Task<Result<UniFiProtectBootstrap>> bootstrap(bool forceRefresh);
    QCoro::Task<Result<QList<UniFiProtectCameraCandidate>>> cameraCandidates(bool forceRefresh);
    QCoro::Task<Result<UniFiProtectSystemRecord>> currentSystemRecord();
    // Starts a background load when one is due (or forced); never fails.
    void refreshIfNeeded(bool force);
    // Restores the cached list once per connection.
    void waitForRestore();

    const std::optional<UniFiProtectBootstrap>& cachedBootstrap() const { return m_cachedBootstrap; }
    bool hasFreshBootstrap() const;
    bool needsRefresh() const;
    bool hasUsableCachedStreams(const QString& cameraID) const;
    // The camera's streams were read within the freshness window (the whole list for a local account).
    bool hasFreshStreams(const QString& cameraID) const;

    std::optional<UniFiProtectCameraCandidate> cachedCameraCandidate(const UniFiProtectCameraReference& reference);
    QCoro::Task<Result<std::optional<UniFiProtectCameraCandidate>>> cameraCandidate(UniFiProtectCameraReference reference,
                                                                                     bool refresh);
    void expireStreams(const UniFiProtectCameraReference& reference);
    // The person asked to try again: the camera's next stream resolution reads the console, not
    // spaced even when it could not play.
    void readAgainNow(const UniFiProtectCameraReference& reference);
    // Playback's RTSP session was refused the stream the console's list offers: the camera is read
    // again as one that cannot play yet, once an interval for all its views, until it plays.
    void streamRefused(const UniFiProtectCameraReference& reference);
    void streamPlays(const UniFiProtectCameraReference& reference);
    // How many successful reads have named the reference's camera: playback compares it with the
    // count at its failure to know whether a read since then serves its next attempt.
    int streamReadCount(const UniFiProtectCameraReference& reference) const;
    // Counts a successful read that named these cameras and tells playback (camerasListed).
    void reportListed(const QStringList& cameraIDs);
    // The events socket reports a change of the camera's state: one that could not play yet is
    // read again at once, and its views try again.
    void cameraChangedOnEvents(const QString& cameraID);
    QCoro::Task<Result<QUrl>> streamURL(UniFiProtectCameraReference reference, bool useSRTP);
    QCoro::Task<Result<UniFiProtectStreamEndpoint>> streamEndpoint(UniFiProtectCameraReference reference, bool useSRTP);
    QCoro::Task<Result<void>> enableStream(QString cameraID);
    // The sentences of a camera the list lacks, and of one it lists without an enabled stream.
    static QString notAdoptedText();
    static QString noEnabledStreamText();
    // What playback says once a stream it played has been missing from the list this long.
    static constexpr double kSwitchedOffStreamPatience = 180;
    static QString switchedOffStreamText();
    // What playback says of a stream the console refused though its list offers it.
    static QString refusedStreamText();
    // The console's leaf as last seen, else the pinned one (so a first play from the cache has it).
    std::optional<QByteArray> serverCertificate() const;

    // PTZ goes through the local account, also when the system has an API key.
    QCoro::Task<Result<PTZCapabilities>> ptzCapabilities(QString cameraID);
    QCoro::Task<Result<void>> ptzMove(QString cameraID, PTZVector velocity);
    QCoro::Task<Result<QList<PTZPreset>>> ptzPresets(QString cameraID);
    QCoro::Task<Result<void>> ptzGoToPreset(QString cameraID, QString slot);
    QCoro::Task<Result<PTZPreset>> ptzSavePreset(QString cameraID, QString name);
    QCoro::Task<Result<void>> ptzRemovePreset(QString cameraID, QString slot);
    static QByteArray moveBody(PTZVector velocity);

    // List observers: the updates socket is open while there is one and a local-account list
    // has loaded.
    UniFiProtectCameraListState currentListState() const;
    void addListObserver();
    void removeListObserver();
    int listObserverCount() const { return m_listObservers; }
    bool isRealtimeOpen() const { return m_websocket != nullptr; }
    // How many times the updates socket was opened again after a drop or a silence.
    int realtimeReconnectCount() const { return m_realtimeReconnects; }

    // A stream of event updates for the given camera records that show cameras of this console:
    // one "stopped" status when none does, else a subscription to the console's event hub.
    std::unique_ptr<UniFiProtectEventSubscription> eventUpdates(const std::vector<CameraRecord>& cameras);
    UniFiProtectEventHub* eventHub() const { return m_eventHub.get(); }
    // Both event websockets, pinged once, and the baseline camera list; used by the hub.
    QCoro::Task<UniFiProtectEventHub::ConnectResult> openEventConnection();
    Result<QNetworkRequest> eventSubscriptionRequest(UniFiProtectEventParser::Feed feed) const;
    static QString noEventCamerasText();
    // The event status's sentence when the integration event sockets refused the local account.
    static QString refusedIntegrationText(int status);
    // Events of the local account come from the updates socket (the integration ones refused it).
    bool readsEventsFromUpdates() const { return m_integrationEventsRefused.has_value(); }

    UniFiProtectSystemRecord refinedSystemRecord(const UniFiProtectBootstrap& bootstrap) const;

    // The sentences of refused redirects and transport failures.
    QString redirectMessage(const std::optional<QUrl>& location) const;
    // The sentence of a console limiting requests, with the time it is asked again.
    QString rateLimitedText(const QString& until) const;

Q_SIGNALS:
    // Forced publications always; others at most every 0.5 s.
    void listStateChanged(const orlentis::UniFiProtectCameraListState& state);
    void realtimeStateChanged();
    // A realtime configuration change caused a reload.
    void realtimeReloadStarted();
    // A read of the console's list (or of one camera) succeeded and named these adopted cameras:
    // playback waiting on this console may try again now.
    void camerasListed(const QStringList& cameraIDs);

private:
    struct Load;
    struct Exchange;

    QCoro::Task<Exchange> perform(QUrl url, Request request, bool apiKey);
    // One request's exchange and what its answer means (send() lets it through). A short rate
    // limit of an API-key request sets `retryIn`: send() asks again once it has passed.
    QCoro::Task<Result<Response>> answer(Request request, QUrl address, bool apiKey,
                                         std::optional<std::chrono::milliseconds>& retryIn);
    Result<void> throwIfCoolingDown() const;
    void latchAuthenticationFailure(const OrlentisError& error);
    // Leaves the console alone for a while after a failure; the wait grows while it stays down.
    void coolDown(double seconds, const OrlentisError& error);
    // `answered`: the console answered with a server error, rather than not at all.
    void coolDownWhileDown(const OrlentisError& error, bool answered);
    // The wait between requests to a console down this long (and between reads of a camera that
    // cannot play yet, since it first could not).
    static double downWait(double downSeconds);
    // Something asked the console: its watch goes on while it is down.
    void noteAsked();
    // While the console is down: knocks while it answers no connection, and once one connects
    // (it is starting) reads at the end of each cooldown, so that pictures follow it serving.
    QCoro::Task<void> watchWhileDown(std::shared_ptr<bool> running, int generation);
    QCoro::Task<bool> knock();
    bool mayLogInNow() const;
    Result<QUrl> url(const QString& path) const;
    UniFiProtectError decodeFailure(const QByteArray& body, const QString& path, const QString& reason) const;
    QString reachabilityText(int networkError, const QString& errorText) const;
    // Ends the running requests of the current manager (they end cancelled) and makes a new one.
    void makeSession();
    void endSession();

    QCoro::Task<> runLoad(std::shared_ptr<Load> load);
    QCoro::Task<Result<UniFiProtectBootstrap>> requestBootstrap(int generation, bool refetchStreams);
    QCoro::Task<Result<UniFiProtectBootstrap>> loadIntegrationCameras(int generation, bool refetchStreams);
    QCoro::Task<Result<std::pair<QList<UniFiProtectCameraChannelConfig>, std::optional<QString>>>> fetchStreams(
        QString cameraID, int generation, UniFiProtectRequestPriority priority);
    QCoro::Task<Result<std::optional<UniFiProtectCameraConfig>>> fetchCamera(QString id);
    // The playable address of the reference's channel, with that channel as the console names it now.
    // A camera the console lists as disconnected, or without the stream, is read again no sooner
    // than a down console would be, however many views ask: the others get that read's answer.
    QCoro::Task<Result<std::pair<QUrl, UniFiProtectCameraChannelConfig>>> resolveStream(UniFiProtectCameraReference reference,
                                                                                       bool useSRTP);
    // `cannotPlayYet`: the console answered, and the camera is disconnected or lacks the stream.
    QCoro::Task<Result<std::pair<QUrl, UniFiProtectCameraChannelConfig>>> readStream(UniFiProtectCameraReference reference,
                                                                                    bool useSRTP, bool& cannotPlayYet);
    QString cameraIDOf(const UniFiProtectCameraReference& reference) const;
    QCoro::Task<Result<Response>> ptzRequest(QString path, QByteArray method, std::optional<QByteArray> body,
                                               QString forbiddenMessage);
    void recordRefreshFailure(const UniFiProtectError& error);
    void publishListState(bool force);
    void scheduleCacheSave();
    UniFiProtectCameraCandidate candidateFor(const UniFiProtectCameraConfig& camera) const;

    // Certificate checks of a websocket: system trust, else the pinned leaf.
    void secureWebSocket(WebSocketChannel* socket, const QString& purpose);
    QCoro::Task<UniFiProtectError> rejectedEventConnection(std::shared_ptr<UniFiProtectEventConnection> connection, int generation,
                                                           UniFiProtectError error);
    // Qt hides a refused upgrade's headers: one plain GET of the same path reads its Retry-After.
    QCoro::Task<std::optional<QString>> refusedUpgradeRetryAfter(QString path, int generation);

    void updateRealtime();
    void startRealtimeUpdates();
    void stopRealtimeUpdates(const QString& reason);
    void handleRealtimeMessage(const QByteArray& message);
    void reloadForRealtime();
    void realtimeDropped();
    QCoro::Task<void> reconnectRealtime(int generation, std::chrono::milliseconds wait);
    // `loaded`: a camera list this connect has just loaded (its lastUpdateId is current), else one is loaded.
    QCoro::Task<UniFiProtectEventHub::ConnectResult> openUpdatesEventConnection(int generation, QString refusal,
                                                                                std::optional<UniFiProtectBootstrap> loaded);
    Result<QNetworkRequest> updatesSocketRequest(const QString& lastUpdateId) const;

    nimbra::NimbraLogger m_logger{QStringLiteral("UniFiProtect")};
    RepeatedWarning m_realtimeChangeLine;
    // A shared load or stream creation ended (or the client did); its waiters look at their own.
    std::shared_ptr<UniFiProtectWorkSignal> m_workFinished = std::make_shared<UniFiProtectWorkSignal>();
    Options m_options;
    UniFiProtectRequestPacer* m_pacer;
    std::shared_ptr<UniFiProtectServerCertificate> m_serverCertificate = std::make_shared<UniFiProtectServerCertificate>();
    UniFiProtectSystemRecord m_system;
    std::unique_ptr<QNetworkAccessManager> m_session;
    std::unique_ptr<QNetworkCookieJar> m_cookies = std::make_unique<QNetworkCookieJar>();
    QHash<QByteArray, QByteArray> m_headers;
    std::optional<nimbra::Date> m_loginDate;
    // When the console last answered a login, and what the attempt ended on when it failed.
    std::optional<nimbra::Date> m_loginAnsweredDate;
    std::optional<OrlentisError> m_signInFailure;
    // Since when the console has answered nothing but server errors (or nothing at all).
    std::optional<nimbra::Date> m_downSince;
    // The console's last failure while down was no answer at all (not a server error).
    bool m_downUnanswered = false;
    // Since when a down console takes connections again (a knock connected); cleared once it answers.
    std::optional<nimbra::Date> m_downConnectsSince;
    // The running watch's flag (false ends it), while one runs.
    std::shared_ptr<bool> m_downWatch;
    std::optional<nimbra::Date> m_lastAskedDate;
    // The request started last, while it runs: one the others wait for while the console fails.
    std::shared_ptr<UniFiProtectWorkSignal> m_requestInFlight;
    std::optional<UniFiProtectBootstrap> m_cachedBootstrap;
    std::optional<nimbra::Date> m_bootstrapDate;
    std::optional<OrlentisError> m_authenticationFailure;
    std::optional<nimbra::Date> m_nextRequestDate;
    std::optional<OrlentisError> m_cooldownError;
    int m_generation = 0;
    int m_nextLoadID = 0;
    std::shared_ptr<Load> m_load;
    QHash<QString, std::shared_ptr<Load>> m_enablingStreams;
    bool m_restored = false;
    std::optional<nimbra::Date> m_restoredListDate;
    QHash<QString, nimbra::Date> m_streamDates;
    QSet<QString> m_expiredCameraIDs;
    QHash<QString, int> m_streamReads;
    // Cameras that answered disconnected or without the stream: since when, the last read, its answer.
    struct CannotPlayYet {
        nimbra::Date since;
        nimbra::Date readAt;
        UniFiProtectError error;
        // Refused by the console's RTSP server: a read that offers the stream again does not end
        // it, only the stream playing does.
        bool refused = false;
    };
    QHash<QString, CannotPlayYet> m_cannotPlayYet;
    // Since when the list has lacked a stream that playback asked for, by camera and channel.
    QHash<QString, nimbra::Date> m_missingStreamSince;
    bool m_isRefreshing = false;
    std::optional<UniFiProtectStreamProgress> m_streamProgress;
    std::optional<QString> m_refreshError;
    int m_listObservers = 0;
    std::optional<nimbra::MonotonicClock::TimePoint> m_lastPublish;
    WebSocketChannel* m_websocket = nullptr;
    std::optional<nimbra::MonotonicClock::TimePoint> m_lastUpdateReload;
    bool m_updateReloadScheduled = false;
    int m_realtimeFailures = 0;
    int m_realtimeReconnects = 0;
    bool m_realtimeReconnecting = false;
    // The console refused the integration event sockets to the local account: events come from
    // the updates socket.
    std::optional<QString> m_integrationEventsRefused;
    std::unique_ptr<UniFiProtectEventHub> m_eventHub;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace orlentis
