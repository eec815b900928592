#pragma once

#include "NimbraCore/AccountSummary.h"
#include "NimbraCore/AppleWebSignInResult.h"
#include "NimbraCore/CheckInResponse.h"
#include "NimbraCore/ClientIdentity.h"
#include "NimbraCore/DeviceDescription.h"
#include "NimbraCore/DiagnosticReceipt.h"
#include "NimbraCore/Json.h"
#include "NimbraCore/NimbraConfiguration.h"
#include "NimbraCore/OurAppDestination.h"
#include "NimbraCore/PromotedApp.h"
#include "NimbraCore/ServiceStatus.h"
#include "NimbraCore/UrlComponents.h"
#include "NimbraTransport/CancelToken.h"
#include "NimbraTransport/NimbraClientError.h"
#include "NimbraTransport/NimbraRequest.h"
#include "NimbraTransport/NimbraTransport.h"
#include "NimbraTransport/TransportResponse.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace nimbra {

// The typed client of the maker's service. Every request is built under the service root with the
// client identity headers, refused while the owner's online test says offline, sent through the
// transport, logged by method and path only, and answered as a decoded record or an error.
// A value: copies share the transport and the online test; it keeps no state between requests.
class NimbraClient {
public:
    using QueryItem = UrlComponents::QueryItem;
    using IsOnline = std::function<bool()>;
    template <typename T>
    using Result = std::expected<T, NimbraClientError>;
    template <typename T>
    using Task = QCoro::Task<Result<T>>;

    static constexpr qint64 maximumArchiveBytes = 50 * 1024 * 1024;
    static constexpr qint64 minimumArchiveBytes = 22; // an empty ZIP archive
    static constexpr double kDefaultTimeout = 12;
    static constexpr double kCheckInTimeout = 3;
    static constexpr double kUploadTimeout = 8;

    // The caller's side of a request: path relative to the service root (several "/"-separated
    // segments allowed), query, method, bearer token, extra headers (in order), time-out in
    // seconds, and an optional JSON body.
    struct Request {
        QString path = {};
        QList<QueryItem> query = {};
        QString method = QStringLiteral("GET");
        std::optional<QString> token = {};
        QList<std::pair<QString, QString>> headers = {};
        std::optional<double> timeout = {};
        std::optional<QJsonValue> body = {};
    };

    // The answer of calls that return nothing: any JSON document, or no body at all.
    struct Empty {
        bool operator==(const Empty&) const = default;
    };

    struct AppleStartResponse {
        QString authorizationURL; // kept as written: its checks compare scheme and host as given
        static json::Decoded<AppleStartResponse> fromJson(const QJsonObject& object);
    };

    struct DiagnosticTicket {
        QString id;
        QString reference;
        QString uploadToken;
        static json::Decoded<DiagnosticTicket> fromJson(const QJsonObject& object);
    };

    struct AppsBody {
        QList<PromotedApp> apps;
        static json::Decoded<AppsBody> fromJson(const QJsonObject& object);
    };

    // A fresh list of the maker's other applications and its entity tag.
    struct OtherApps {
        QList<PromotedApp> apps;
        std::optional<QString> etag;
    };

    NimbraClient(NimbraConfiguration configuration, ClientIdentity identity,
                 std::shared_ptr<NimbraTransport> transport, IsOnline isOnline);

    const NimbraConfiguration& configuration() const { return m_configuration; }
    const ClientIdentity& identity() const { return m_identity; }

    // The request as it would be sent; fails only when the address cannot be formed.
    Result<NimbraRequest> moduleRequest(const Request& request) const;

    // The answer decoded into `T` (a record with `static json::Decoded<T> fromJson(const QJsonObject&)`,
    // or Empty); a status outside 200–299 is NimbraError::status.
    template <typename T>
    Task<T> call(Request request, CancelToken cancel = {}) const
    {
        auto built = moduleRequest(request);
        if (!built)
            return failed<T>(built.error());
        return perform<T>(*this, std::move(*built), nullptr, std::move(cancel));
    }

    // The raw answer, whatever its status.
    Task<TransportResponse> moduleResponse(Request request, CancelToken cancel = {}) const;

    Task<ServiceStatus> health(CancelToken cancel = {}) const;

    // Account and check-in calls.
    Task<CheckInResponse> checkIn(DeviceDescription device, std::optional<QString> token, CancelToken cancel = {}) const;
    Task<AccountSummary> signIn(QString identityToken, QString nonce, QString sessionToken, QString deviceID,
                                QString name, std::optional<QString> authorizationCode, CancelToken cancel = {}) const;
    // The checked authorization address to open in the browser.
    Task<QUrl> startAppleSignIn(QString state, QString nonceHash, QString verifierHash, QString deviceID,
                                CancelToken cancel = {}) const;
    Task<AppleWebSignInResult> completeAppleSignIn(QString state, QString ticket, QString verifier,
                                                   QString sessionToken, CancelToken cancel = {}) const;
    Task<AccountSummary> account(QString token, CancelToken cancel = {}) const;
    Task<void> signOut(QString token, CancelToken cancel = {}) const;
    Task<void> deleteAccount(QString token, CancelToken cancel = {}) const;

    // Registers a support request, then uploads the archive under its ticket, once more at once
    // after a connection failure or a 502–504 answer.
    Task<DiagnosticReceipt> submitDiagnostics(QString archivePath, QString description, QString email,
                                              DeviceDescription device, std::optional<QString> token,
                                              std::optional<QString> category, CancelToken cancel = {}) const;
    // Nothing when the service says the list tagged `ifNoneMatch` is still current (304).
    Task<std::optional<OtherApps>> otherApps(std::optional<QString> ifNoneMatch, CancelToken cancel = {}) const;
    Task<void> recordAppTap(QString appID, OurAppDestination destination, CancelToken cancel = {}) const;

    // The request address: the service root, the percent-encoded segments, then the query with
    // "+" and blanks escaped. Fails when the address cannot be formed or the root is not https
    // (plain http only to a loopback address, for local services and tests).
    Result<QUrl> endpointURL(const QStringList& segments, const QList<QueryItem>& query) const;
    // An identifier the service or a caller puts into a path, as exactly one segment; nothing for
    // an empty text, "." or "..", which would name another resource.
    static std::optional<QString> pathSegment(QStringView identifier);

private:
    Result<NimbraRequest> buildRequest(const QStringList& segments, const Request& request) const;

    template <typename T>
    static Task<T> failed(NimbraClientError error)
    {
        co_return std::unexpected(std::move(error));
    }

    static Task<TransportResponse> answer(NimbraClient self, NimbraRequest request, std::shared_ptr<QIODevice> upload,
                                          CancelToken cancel);

    template <typename T>
    static Task<T> perform(NimbraClient self, NimbraRequest request, std::shared_ptr<QIODevice> upload,
                           CancelToken cancel)
    {
        auto answered = co_await answer(self, request, std::move(upload), std::move(cancel));
        if (!answered)
            co_return std::unexpected(answered.error());
        if (!isSuccess(answered->status)) {
            logRefused(request, answered->status);
            co_return std::unexpected(NimbraError::status(static_cast<int>(answered->status)));
        }
        co_return decode<T>(*answered, request);
    }

    template <typename T>
    static Result<T> decode(const TransportResponse& response, const NimbraRequest& request)
    {
        if (auto decoded = decodeBody<T>(response.body))
            return std::move(*decoded);
        logUndecodable(request, response);
        return std::unexpected(NimbraError::invalidResponse());
    }

    template <typename T>
    static std::optional<T> decodeBody(const QByteArray& body)
    {
        if constexpr (std::is_same_v<T, Empty>) {
            return isEmptyOrJson(body) ? std::optional<Empty>(Empty{}) : std::nullopt;
        } else {
            const auto object = json::parseObject(body);
            if (!object)
                return std::nullopt;
            auto decoded = T::fromJson(*object);
            if (!decoded)
                return std::nullopt;
            return std::move(*decoded);
        }
    }

    static Task<DiagnosticReceipt> registerAndUpload(NimbraClient self, NimbraRequest supportRequest,
                                                     std::shared_ptr<QIODevice> archive, qint64 archiveBytes,
                                                     CancelToken cancel);
    static Task<std::optional<OtherApps>> readOtherApps(NimbraClient self, NimbraRequest request, CancelToken cancel);
    static Task<void> readTap(NimbraClient self, NimbraRequest request, CancelToken cancel);
    static Task<QUrl> checkAuthorizationURL(NimbraClient self, NimbraRequest request, QString state, QString nonceHash,
                                            CancelToken cancel);
    static Task<void> dropAnswer(Task<Empty> task);

    static bool isSuccess(std::int64_t status) { return status >= 200 && status <= 299; }
    static bool isEmptyOrJson(const QByteArray& body);
    static void logRefused(const NimbraRequest& request, std::int64_t status);
    static void logUndecodable(const NimbraRequest& request, const TransportResponse& response);

    NimbraConfiguration m_configuration;
    ClientIdentity m_identity;
    std::shared_ptr<NimbraTransport> m_transport;
    IsOnline m_isOnline;
};

} // namespace nimbra
