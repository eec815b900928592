#pragma once

#include "CameraRhombus/RhombusCameraCandidate.h"
#include "CameraRhombus/RhombusCameraState.h"
#include "CameraRhombus/RhombusLocation.h"
#include "CameraRhombus/RhombusOrganizationDetails.h"
#include "CameraRhombus/RhombusRawStream.h"
#include "Models/EventValue.h"
#include "Models/OrlentisError.h"
#include "Models/RhombusOrganizationRecord.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraTransport/CancelToken.h"
#include "NimbraTransport/NimbraTransport.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QSslConfiguration>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace orlentis {

// A failed Rhombus call: an error with its finished sentence, or a cancellation (the caller's, or
// a change of the organization's key or region while the call ran).
class RhombusClientError {
public:
    RhombusClientError(OrlentisError error) : m_error(std::move(error)) {}
    static RhombusClientError cancelled() { return RhombusClientError(); }

    bool isCancelled() const { return !m_error.has_value(); }
    // Only meaningful when not cancelled.
    const OrlentisError& error() const { return *m_error; }

private:
    RhombusClientError() = default;
    std::optional<OrlentisError> m_error;
};

template <typename T>
using RhombusResult = std::expected<T, RhombusClientError>;

// The Rhombus cloud API of one organization: POSTs of JSON objects under the region's API
// address, authenticated by the organization's key. TLS is always verified and redirects are
// never followed. Lives on one thread; its calls run on that thread's event loop.
class RhombusClient {
public:
    static constexpr double kRequestTimeout = 15;
    static constexpr double kResourceTimeout = 30;
    static constexpr qint64 kMaximumAnswerBytes = 8 * 1024 * 1024;
    static constexpr double kDefaultRetryAfter = 30;

    struct Envelope {
        std::optional<bool> error;
        std::optional<QString> errorMsg;
        std::optional<QString> errorCode;
        std::optional<QString> msg;
        std::optional<bool> authenticationFailed;
        // Absent when the body is no JSON object or a member has another type.
        static std::optional<Envelope> decode(QByteArrayView body);
    };

    struct OrganizationResponse {
        RhombusOrganizationDetails org;
        static nimbra::json::Decoded<OrganizationResponse> decode(QByteArrayView body);
    };
    struct CameraStatesResponse {
        std::optional<QList<RhombusCameraState>> cameraStates;
        static nimbra::json::Decoded<CameraStatesResponse> decode(QByteArrayView body);
    };
    struct RawStreamsResponse {
        std::optional<QList<RhombusRawStream>> rawHttpStreams;
        static nimbra::json::Decoded<RawStreamsResponse> decode(QByteArrayView body);
    };
    struct LocationsResponse {
        std::optional<QList<RhombusLocation>> locations;
        static nimbra::json::Decoded<LocationsResponse> decode(QByteArrayView body);
    };
    struct EventTypesResponse {
        std::optional<QStringList> eventTypes;
        static nimbra::json::Decoded<EventTypesResponse> decode(QByteArrayView body);
    };
    struct PolicyAlertsResponse {
        std::optional<QList<EventValue>> policyAlerts;
        static nimbra::json::Decoded<PolicyAlertsResponse> decode(QByteArrayView body);
        // A page holds what was asked for: alerts past `maxAlerts` are not read.
        static nimbra::json::Decoded<PolicyAlertsResponse> decode(QByteArrayView body, qsizetype maxAlerts);
    };
    struct PolicyAlertDetailsResponse {
        std::optional<EventValue> policyAlert;
        static nimbra::json::Decoded<PolicyAlertDetailsResponse> decode(QByteArrayView body);
    };
    struct UnhealthyDeviceAlertsResponse {
        std::optional<QList<EventValue>> unhealthyDeviceAlerts;
        static nimbra::json::Decoded<UnhealthyDeviceAlertsResponse> decode(QByteArrayView body);
    };
    // The camera state list read generically, for the event poller.
    struct Response {
        std::optional<QList<EventValue>> cameraStates;
        static nimbra::json::Decoded<Response> decode(QByteArrayView body);
    };

    // Seconds to wait after a 429: a number clamped to 1...600, or an HTTP date's distance from
    // `now` clamped the same way; 30 when the header is absent or unreadable.
    static double retryAfterDelay(const std::optional<QString>& header, const QDateTime& now);

    // Test seams: the API address, the trust anchors and the clock. Production leaves them unset.
    struct Options {
        std::optional<QUrl> apiBaseURL;
        std::optional<QSslConfiguration> sslConfiguration;
        std::function<QDateTime()> now;
        std::shared_ptr<nimbra::NimbraTransport> transport;
    };

    explicit RhombusClient(RhombusOrganizationRecord organization, Options options = {});
    ~RhombusClient();
    RhombusClient(const RhombusClient&) = delete;
    RhombusClient& operator=(const RhombusClient&) = delete;

    const RhombusOrganizationRecord& record() const { return m_organization; }
    // Replaces the record; a changed key or region forgets every memory and cancels running calls.
    void update(const RhombusOrganizationRecord& organization);
    // Forgets a rejected key, unless a cooldown is running.
    std::expected<void, OrlentisError> retryAuthentication();
    std::expected<void, OrlentisError> throwIfCoolingDown();

    bool hasAuthenticationFailure() const { return m_authenticationFailure.has_value(); }
    std::optional<QDateTime> nextRequestDate() const { return m_nextRequestDate; }

    QCoro::Task<RhombusResult<RhombusOrganizationDetails>> organizationDetails();
    // The record as the service names it: the service's orgUUID, and its name while ours is the default.
    QCoro::Task<RhombusResult<RhombusOrganizationRecord>> currentOrganizationRecord();
    QCoro::Task<RhombusResult<QList<RhombusCameraState>>> cameraStates();
    QCoro::Task<RhombusResult<QList<RhombusRawStream>>> rawStreams();
    QCoro::Task<RhombusResult<QList<RhombusLocation>>> locations();
    QCoro::Task<RhombusResult<QStringList>> deviceEventTypes(QString deviceUUID);
    // Where the previous page of policy alerts ended: its last alert's time and UUID.
    struct PolicyAlertPage {
        double lastTimestampMs = 0;
        QString lastUuid;
    };
    QCoro::Task<RhombusResult<QList<EventValue>>> policyAlerts(std::optional<QDateTime> after, QStringList devices,
                                                               int maxResults,
                                                               std::optional<PolicyAlertPage> page = std::nullopt);
    // The answer record itself: GCC 12 cannot await an expected of an optional.
    QCoro::Task<RhombusResult<PolicyAlertDetailsResponse>> policyAlertDetails(QString alertUUID);
    QCoro::Task<RhombusResult<QList<EventValue>>> unhealthyDeviceAlerts();
    QCoro::Task<RhombusResult<QList<EventValue>>> cameraStateValues();

    // The organization's cameras with their stream options, sorted by name. Concurrent callers
    // share one load; a finished load serves unforced callers for 30 seconds.
    QCoro::Task<RhombusResult<QList<RhombusCameraCandidate>>> cameraCandidates(bool forceRefresh = false);
    // The local stream address of a saved camera; the saved address stands in when the service
    // cannot be asked, unless the key was rejected.
    QCoro::Task<RhombusResult<QUrl>> streamURL(RhombusCameraReference reference);

    std::optional<RhombusOrganizationDetails> learnedDetails() const { return m_learnedDetails; }

private:
    // One API call: sends, classifies the answer and hands back its body for the caller's decoder.
    struct Body {
        QByteArray bytes;
    };
    QCoro::Task<RhombusResult<Body>> send(QString path, EventValue::Object body);
    template <typename T>
    QCoro::Task<RhombusResult<T>> post(QString path, EventValue::Object body);
    RhombusResult<void> preflight();
    QCoro::Task<RhombusResult<QList<RhombusCameraCandidate>>> loadCandidates(qint64 generation);
    QDateTime now() const;

    nimbra::NimbraLogger m_logger{QStringLiteral("Rhombus")};
    RhombusOrganizationRecord m_organization;
    Options m_options;
    std::shared_ptr<nimbra::NimbraTransport> m_transport;
    qint64 m_generation = 0;
    nimbra::CancelToken m_generationCancel;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::optional<RhombusOrganizationDetails> m_learnedDetails;
    std::optional<OrlentisError> m_authenticationFailure;
    std::optional<QDateTime> m_nextRequestDate;
    std::optional<OrlentisError> m_cooldownError;
    std::optional<QList<RhombusCameraCandidate>> m_cachedCandidates;
    std::optional<QDateTime> m_candidatesDate;
    struct CandidatesLoad {
        qint64 generation = 0;
        quint64 serial = 0;
        QFuture<RhombusResult<QList<RhombusCameraCandidate>>> future;
    };
    std::optional<CandidatesLoad> m_candidatesLoad;
    quint64 m_loadSerial = 0;
};

} // namespace orlentis
