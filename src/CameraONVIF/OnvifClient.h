#pragma once

#include "CameraONVIF/OnvifCapabilities.h"
#include "CameraONVIF/OnvifCertificatePins.h"
#include "CameraONVIF/OnvifCredentials.h"
#include "CameraONVIF/OnvifDeviceClient.h"
#include "CameraONVIF/OnvifDeviceInformation.h"
#include "CameraONVIF/OnvifEndpointRouting.h"
#include "CameraONVIF/OnvifEventTransport.h"
#include "CameraONVIF/OnvifInspection.h"
#include "CameraONVIF/OnvifPTZService.h"
#include "CameraONVIF/OnvifPTZVelocity.h"
#include "CameraONVIF/OnvifProfile.h"
#include "CameraONVIF/OnvifSystemClock.h"
#include "CameraONVIF/SafeXmlDocument.h"
#include "Models/CameraDeviceIdentity.h"
#include "Models/OrlentisError.h"
#include "NimbraCore/NimbraLogger.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace orlentis {

// The SOAP client of one ONVIF device. Every call POSTs a SOAP 1.2 document over one HTTP session
// and reads the answer through SafeXmlDocument; authenticated calls are signed with a WS-Security
// token stamped with the device's own clock (the offset is found once per client by
// verifySystemDateAndTime). Calls run on the caller's thread (the main thread), several at a time;
// they interleave only where they await.
class OnvifClient : public OnvifDeviceClient, public OnvifEventTransport {
public:
    template <typename T>
    using Result = std::expected<T, OrlentisError>;
    template <typename T>
    using EventResult = OnvifEventTransport::Result<T>;

    struct Options {
        std::chrono::milliseconds idleTimeout{60000};
        // Ends a call whose answer keeps trickling in, whatever the idle timeout sees.
        std::chrono::milliseconds totalDeadline{120000};
        qsizetype maxBodyBytes = SafeXmlDocument::kSOAPBodyLimit;
        int maxRedirects = 5;
        // Trust on first use for certificates the system's CAs refuse; none refuses them.
        std::shared_ptr<OnvifCertificatePins> certificatePins = OnvifCertificatePins::shared();
        // The local wall clock the WS-Security time is derived from.
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    };

    OnvifClient(QUrl endpoint, QString username, QString password);
    OnvifClient(QUrl endpoint, QString username, QString password, Options options);
    ~OnvifClient() override;
    OnvifClient(const OnvifClient&) = delete;
    OnvifClient& operator=(const OnvifClient&) = delete;

    const QUrl& endpoint() const { return m_endpoint; }
    const OnvifCredentials& credentials() const { return m_credentials; }
    OnvifEndpointRouting& endpointRouting() { return m_routing; }
    double dateTimeDelta() const { return m_dateTimeDelta; }
    bool didVerifySystemDateAndTime() const { return m_didVerifySystemDateAndTime; }
    const std::optional<OnvifCapabilities>& verifiedCapabilities() const { return m_verifiedCapabilities; }
    const std::optional<QList<OnvifProfile>>& verifiedProfiles() const { return m_verifiedProfiles; }
    // The next call runs the whole clock check again; the offset stays until then.
    void resetVerification() override;
    // The short names of the SOAP calls sent so far, in order (for diagnostics).
    const QStringList& callsMade() const { return m_callsMade; }

    // The answer of a successful call (HTTP 200 without a SOAP Fault), parsed.
    QCoro::Task<Result<SafeXmlDocument>> post(QByteArray data, QUrl to, QString action, QString actionName = {},
                                              qsizetype maxElements = SafeXmlDocument::kAnyElementCount);

    QCoro::Task<Result<void>> verifySystemDateAndTime();
    QCoro::Task<Result<OnvifSystemClock>> getSystemDateAndTime();
    QCoro::Task<Result<OnvifCapabilities>> getCapabilities();
    QCoro::Task<Result<QList<OnvifProfile>>> getProfiles(QUrl mediaURL);
    QCoro::Task<Result<QUrl>> getStreamURI(QUrl mediaURL, QString profileToken);

    QCoro::Task<Result<OnvifResolvedStream>> resolveStream(std::optional<QString> profileToken) override;
    QCoro::Task<Result<QUrl>> streamURL(std::optional<QString> profileToken);
    QCoro::Task<Result<void>> setSynchronizationPoint(QString mediaURL, QString profileToken) override;
    // One unauthenticated GetSystemDateAndTime over HTTPS, bounded by kCertificateCheckTimeout;
    // only a refused certificate is an error.
    QCoro::Task<Result<void>> checkCertificate() override;
    static constexpr std::chrono::milliseconds kCertificateCheckTimeout{4000};

    QCoro::Task<Result<OnvifInspection>> inspect();
    QCoro::Task<Result<CameraDeviceIdentity>> identify();
    QCoro::Task<Result<OnvifDeviceInformation>> getDeviceInformation();

    // Events. A subscription address on another host is moved onto the configured scheme, host and
    // port; an http address for an https device, or one with user info, is refused. Answers are
    // capped at 1 MiB while they are read.
    QCoro::Task<EventResult<OnvifEventServiceInfo>> eventService() override;
    QCoro::Task<EventResult<OnvifEventResponse>> eventRequest(QUrl to, QString action, QString body,
                                                      std::vector<OnvifEventNode> referenceParameters,
                                                      double timeoutSeconds) override;
    void cancelEventRequests() override;

    // PTZ: the service is resolved once by the caller (OnvifPTZController) and passed to every request.
    // No profiles, or no PTZ configuration for the chosen profile, is PTZError unsupported; a failing
    // GetNodes only loses the node.
    QCoro::Task<std::expected<OnvifPTZService, PTZError>> ptzService(std::optional<QString> profileToken);
    QCoro::Task<Result<QList<OnvifPTZNode>>> ptzNodes(QUrl serviceURL);
    QCoro::Task<Result<OnvifPTZStatus>> ptzStatus(OnvifPTZService service);
    QCoro::Task<Result<void>> ptzContinuousMove(OnvifPTZService service, OnvifPTZVelocity velocity,
                                                std::optional<double> timeout);
    QCoro::Task<Result<void>> ptzStop(OnvifPTZService service);
    QCoro::Task<Result<QList<PTZPreset>>> ptzPresets(OnvifPTZService service);
    QCoro::Task<Result<void>> ptzGoToPreset(OnvifPTZService service, QString presetToken);
    QCoro::Task<Result<PTZPreset>> ptzSetPreset(OnvifPTZService service, QString name);
    QCoro::Task<Result<void>> ptzRemovePreset(OnvifPTZService service, QString presetToken);
    QCoro::Task<Result<void>> ptzGoHome(OnvifPTZService service);

    // What a person reads of a device that gave no answer within `wait`: "did not answer within a minute".
    static QString unansweredSentence(const QString& host, std::chrono::milliseconds wait);
    // The last non-empty "/" segment of an action URI.
    static QString soapActionName(const QString& action);
    // Reason/Text, else faultstring, else the Fault's own trimmed text ("SOAP fault" when none).
    static QString soapFaultReason(const XmlElement& fault);
    static std::optional<QString> soapFaultReason(QByteArrayView body);
    // Whether a fault refuses the login, whatever its HTTP status: a code or subcode (SOAP 1.2) or
    // faultcode (1.1) NotAuthorized, or the WS-Security FailedAuthentication or FailedCheck, in any
    // namespace prefix; or a Sender (Client) fault whose reason says it is not authorized, as
    // devices that leave out the subcode answer.
    static bool isRefusedLoginFault(const XmlElement& fault);
    // The media, events and PTZ addresses of a GetCapabilities answer, passed through the routing
    // (so every one is on the endpoint's host).
    static OnvifCapabilities readCapabilities(const XmlElement& root, OnvifEndpointRouting& routing, const QUrl& endpoint);
    // The Uri of the first MediaUri of a GetStreamUri answer, when it is a URL.
    static std::optional<QUrl> readStreamURI(const XmlElement& root);
    // An RTSP address the device gave for another host, moved onto the configured host.
    QUrl streamAddressOnConfiguredHost(const QUrl& streamURL) const;

private:
    class ClockCheck;
    struct Exchange {
        bool hasHttpResponse = false;
        int status = 0;
        QString reasonPhrase;
        QByteArray body;
        QList<QByteArray> challenges;
        QByteArray location;
        QByteArray contentType;
        std::optional<OrlentisError> failure;
        QString failureLog;
        bool oversized = false;
        bool certificateRefused = false;
        // A 401 to the answer of the device's own challenge: it refused the credentials sent.
        bool challengeRefused = false;
        // Nothing answered: no HTTP response in time, or no connection.
        bool unanswered = false;
    };
    struct Transfer {
        Exchange exchange;
        QUrl url;
    };

    struct Limits {
        qsizetype maxBodyBytes;
        std::chrono::milliseconds idleTimeout;
        std::chrono::milliseconds totalDeadline;
        bool isEventRequest = false;
        std::shared_ptr<ClockCheck> clockCheck{};
    };

    QNetworkAccessManager& session();
    QCoro::Task<Exchange> send(QUrl url, QByteArray data, QString action, QByteArray authorization, Limits limits);
    QCoro::Task<Transfer> transfer(QByteArray data, QUrl initial, QString action, Limits limits);
    QDateTime createdAt(double delta) const;
    QCoro::Task<Result<OnvifCapabilities>> getCapabilities(double delta);
    // Posts a request signed for the device's clock. A refused login may be that clock having moved
    // since it was read (reset at a restart, then set by NTP): the clock is read again and, only
    // when it moved, the request is signed anew and sent once more, so a wrong password costs no
    // more logins than without the second reading.
    QCoro::Task<Result<SafeXmlDocument>> postSigned(QString actionName,
                                                    std::function<Result<QByteArray>(const QDateTime&)> build, QUrl to,
                                                    QString action = {},
                                                    qsizetype maxElements = SafeXmlDocument::kAnyElementCount);
    // After a refusal signed with `refused`: reads the device's clock again and gives the offset to
    // sign with once more when the clock moved by more than kMatchingClockSeconds since the last
    // reading, else nothing.
    QCoro::Task<std::optional<double>> movedClockOffset(double refused);
    QCoro::Task<Result<QList<OnvifProfile>>> getProfiles(QUrl mediaURL, double delta);
    QCoro::Task<Result<void>> runClockCheck();
    // Joins the check under way or starts one; an event caller's wait ends at cancelEventRequests().
    QCoro::Task<Result<void>> awaitClockCheck(bool forEvents);
    QCoro::Task<void> runClockCheckFor(std::shared_ptr<ClockCheck> check);
    void releaseClockCheckForEvents();
    struct Verified {
        OnvifCapabilities capabilities;
        QList<OnvifProfile> profiles;
    };
    QCoro::Task<Result<Verified>> verifyCapabilitiesAndProfiles(double delta);
    Result<XmlElement> rootElement(const SafeXmlDocument& document) const;
    // The sentence for an answer that refuses the login, or nothing for any other answer.
    std::optional<OrlentisError> refusedLogin(const Exchange& exchange, const std::optional<XmlElement>& fault,
                                              const QUrl& url) const;
    Result<QByteArray> buildSOAPRequest(const QString& actionName, const Result<QByteArray>& built) const;
    QCoro::Task<std::optional<OnvifDeviceInformation>> getDeviceInformationForInspection();
    // Builds with the current clock offset, posts with an empty SOAP action, and gives the answer.
    QCoro::Task<Result<SafeXmlDocument>> ptzRequest(QUrl url, QString actionName,
                                                    std::function<Result<QByteArray>(const QDateTime&)> build);

    nimbra::NimbraLogger m_logger{QStringLiteral("ONVIF")};
    QUrl m_endpoint;
    OnvifCredentials m_credentials;
    Options m_options;
    OnvifEndpointRouting m_routing;
    double m_dateTimeDelta = 0;
    // The candidate offsets of the device's clock at its last reading (empty when it gave none).
    QList<double> m_clockOffsets;
    std::optional<OnvifCapabilities> m_verifiedCapabilities;
    std::optional<QList<OnvifProfile>> m_verifiedProfiles;
    bool m_didVerifySystemDateAndTime = false;
    std::shared_ptr<ClockCheck> m_clockCheck; // the check under way, awaited by every caller
    std::unique_ptr<QNetworkAccessManager> m_session;
    QStringList m_callsMade;
    // Event requests under way, ended by cancelEventRequests().
    std::vector<QPointer<QNetworkReply>> m_eventReplies;
    // Cleared by the destructor: a reply finishing later leaves the client alone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace orlentis
