#include "NimbraTransport/NimbraClient.h"

#include "NimbraCore/AppleWebSignIn.h"
#include "NimbraCore/DiagnosticsInputError.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraTransport/DiagnosticDescription.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>

#include <chrono>

namespace nimbra {

namespace {

const NimbraLogger& transportLogger()
{
    static const NimbraLogger logger(QStringLiteral("transport"));
    return logger;
}

void logLine(NimbraLogger::Level level, const QString& message, const QString& function, int line)
{
    transportLogger().log(level, message, QStringLiteral(__FILE__), function, line);
}

const QString kAnswerFunction = QStringLiteral("answer(_:uploading:)");

// Header names a caller can never set: the identity and the bearer are the client's own.
bool isReservedHeader(const QString& name)
{
    static const QStringList reserved{
        QStringLiteral("accept"),          QStringLiteral("authorization"),     QStringLiteral("x-nimbra-bundle-id"),
        QStringLiteral("x-nimbra-app-version"), QStringLiteral("x-nimbra-build"), QStringLiteral("x-nimbra-channel"),
        QStringLiteral("x-nimbra-platform"),
    };
    return reserved.contains(name.toLower());
}

// A CR, LF or NUL in a header would let a value start another header or end the request head.
bool isHeaderSafe(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    }
    return true;
}

// Characters a path segment may hold literally; everything else, "/" and "%" included, is escaped.
constexpr const char16_t* kSegmentCharacters = u"!$&'()*+,;=:@";

bool isLoopback(const QUrl& url)
{
    const QString host = url.host();
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

bool isRetriableUploadFailure(const NimbraClientError& error)
{
    const auto service = error.serviceError();
    if (!service)
        return false;
    if (service->kind() == NimbraError::Kind::transport)
        return true;
    return service->kind() == NimbraError::Kind::status
           && (service->statusCode() == 502 || service->statusCode() == 503 || service->statusCode() == 504);
}

QString logMethod(const NimbraRequest& request)
{
    return request.method.isEmpty() ? QStringLiteral("GET") : request.method;
}

// The percent-encoded path only: queries carry identifiers and cursors that stay out of logs.
QString logPath(const NimbraRequest& request)
{
    return request.url.isEmpty() ? QStringLiteral("?") : request.url.path(QUrl::FullyEncoded);
}

} // namespace

json::Decoded<NimbraClient::AppleStartResponse> NimbraClient::AppleStartResponse::fromJson(const QJsonObject& object)
{
    auto text = json::requiredString(object, u"authorizationURL");
    if (!text)
        return std::unexpected(text.error());
    const auto components = UrlComponents::parse(*text);
    if (!components || !components->scheme || !QUrl(*text, QUrl::StrictMode).isValid())
        return std::unexpected(json::invalidValue(u"authorizationURL"));
    return AppleStartResponse{.authorizationURL = *text};
}

json::Decoded<NimbraClient::DiagnosticTicket> NimbraClient::DiagnosticTicket::fromJson(const QJsonObject& object)
{
    auto id = json::requiredString(object, u"id");
    if (!id)
        return std::unexpected(id.error());
    auto reference = json::requiredString(object, u"reference");
    if (!reference)
        return std::unexpected(reference.error());
    auto uploadToken = json::requiredString(object, u"uploadToken");
    if (!uploadToken)
        return std::unexpected(uploadToken.error());
    return DiagnosticTicket{.id = *id, .reference = *reference, .uploadToken = *uploadToken};
}

json::Decoded<NimbraClient::AppsBody> NimbraClient::AppsBody::fromJson(const QJsonObject& object)
{
    const auto array = json::requiredArray(object, u"apps");
    if (!array)
        return std::unexpected(array.error());
    AppsBody body;
    for (qsizetype index = 0; index < array->size(); ++index) {
        const QJsonValue value = array->at(index);
        if (!value.isObject())
            return std::unexpected(json::nested(json::wrongType(u""), index));
        auto app = PromotedApp::fromJson(value.toObject());
        if (!app)
            return std::unexpected(json::nested(json::nested(app.error(), index), u"apps"));
        body.apps.append(std::move(*app));
    }
    return body;
}

NimbraClient::NimbraClient(NimbraConfiguration configuration, ClientIdentity identity,
                           std::shared_ptr<NimbraTransport> transport, IsOnline isOnline)
    : m_configuration(std::move(configuration))
    , m_identity(std::move(identity))
    , m_transport(std::move(transport))
    , m_isOnline(std::move(isOnline))
{
}

std::optional<QString> NimbraClient::pathSegment(QStringView identifier)
{
    if (identifier.isEmpty() || identifier == u"." || identifier == u"..")
        return std::nullopt;
    return percentEncoded(identifier, kSegmentCharacters);
}

NimbraClient::Result<QUrl> NimbraClient::endpointURL(const QStringList& segments, const QList<QueryItem>& query) const
{
    const QUrl root = m_configuration.apiURL();
    const bool secure = root.scheme() == u"https";
    if (!root.isValid() || root.host().isEmpty() || !(secure || (root.scheme() == u"http" && isLoopback(root))))
        return std::unexpected(NimbraClientError::invalidRequest());

    QString text = root.toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment);
    for (const QString& segment : segments)
        text += u'/' + percentEncoded(segment, kSegmentCharacters);

    if (!query.isEmpty()) {
        auto components = UrlComponents::parse(text);
        if (!components)
            return std::unexpected(NimbraClientError::invalidRequest());
        // Our components escape "+" (which a service may read as a blank) and blanks as %20.
        components->setQueryItems(query);
        text = components->toString();
    }
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::unexpected(NimbraClientError::invalidRequest());
    return url;
}

NimbraClient::Result<NimbraRequest> NimbraClient::moduleRequest(const Request& request) const
{
    QStringList segments = request.path.split(u'/');
    if (!segments.isEmpty() && segments.first().isEmpty() && segments.size() > 1)
        segments.removeFirst();
    return buildRequest(segments, request);
}

NimbraClient::Result<NimbraRequest> NimbraClient::buildRequest(const QStringList& segments,
                                                               const Request& request) const
{
    auto url = endpointURL(segments, request.query);
    if (!url)
        return std::unexpected(url.error());

    NimbraRequest built;
    built.url = *url;
    built.method = request.method;
    // The check-in runs at launch and must not hold it up; only that exact path gets 3 s.
    built.timeoutInterval = request.path == u"devices/check-in" ? kCheckInTimeout : kDefaultTimeout;
    built.setHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json"));
    for (const auto& [name, value] : m_identity.requestHeaders())
        built.setHeader(name, value);
    if (request.token)
        built.setHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + request.token->toUtf8());
    if (request.timeout)
        built.timeoutInterval = *request.timeout;

    for (const auto& [name, value] : request.headers) {
        const QByteArray field = name.toUtf8();
        if (built.hasHeader(field) || isReservedHeader(name))
            continue;
        built.headers.append({field, value.toUtf8()});
    }
    for (const auto& [name, value] : built.headers) {
        if (name.isEmpty() || !isHeaderSafe(name) || !isHeaderSafe(value))
            return std::unexpected(NimbraClientError::invalidRequest());
    }

    if (request.body) {
        auto bytes = json::write(*request.body);
        if (!bytes)
            return std::unexpected(NimbraClientError::invalidRequest());
        built.body = std::move(*bytes);
        built.setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
    }
    return built;
}

bool NimbraClient::isEmptyOrJson(const QByteArray& body)
{
    if (body.trimmed().isEmpty())
        return true;
    return json::parse(body).has_value();
}

void NimbraClient::logRefused(const NimbraRequest& request, std::int64_t status)
{
    logLine(NimbraLogger::Level::warning,
            logMethod(request) + u' ' + logPath(request) + QStringLiteral(" refused: HTTP ") + QString::number(status),
            QStringLiteral("perform(_:uploading:)"), __LINE__);
}

void NimbraClient::logUndecodable(const NimbraRequest& request, const TransportResponse& response)
{
    logLine(NimbraLogger::Level::error,
            logMethod(request) + u' ' + logPath(request) + QStringLiteral(" answered HTTP ")
                + QString::number(response.status) + QStringLiteral(" with ") + QString::number(response.body.size())
                + QStringLiteral(" bytes this version cannot read"),
            QStringLiteral("decode(_:for:)"), __LINE__);
}

NimbraClient::Task<TransportResponse> NimbraClient::answer(NimbraClient self, NimbraRequest request,
                                                           std::shared_ptr<QIODevice> upload, CancelToken cancel)
{
    const QString subject = logMethod(request) + u' ' + logPath(request);
    if (cancel.isCancelled())
        co_return std::unexpected(NimbraClientError::cancelled());
    if (self.m_isOnline && !self.m_isOnline()) {
        logLine(NimbraLogger::Level::notice, subject + QStringLiteral(" not sent: offline"), kAnswerFunction, __LINE__);
        co_return std::unexpected(NimbraError::transport(QStringLiteral("offline")));
    }

    const auto started = std::chrono::steady_clock::now();
    logLine(NimbraLogger::Level::debug, subject + QStringLiteral(" started"), kAnswerFunction, __LINE__);
    const bool uploading = upload != nullptr;
    auto sent = co_await self.m_transport->send(request, std::move(upload), cancel);
    const QString elapsed = durationLogged(std::chrono::steady_clock::now() - started);

    if (sent) {
        logLine(NimbraLogger::Level::info,
                subject + QStringLiteral(" answered: HTTP ") + QString::number(sent->status) + QStringLiteral(", ")
                    + QString::number(sent->body.size()) + QStringLiteral(" bytes, ") + elapsed,
                kAnswerFunction, __LINE__);
        co_return std::move(*sent);
    }

    const TransportFailure& failure = sent.error();
    logLine(NimbraLogger::Level::warning,
            subject + QStringLiteral(" got no answer after ") + elapsed + QStringLiteral("; ")
                + failure.safeLogDescription(),
            kAnswerFunction, __LINE__);
    if (cancel.isCancelled() || failure.kind() == TransportFailure::Kind::cancelled)
        co_return std::unexpected(NimbraClientError::cancelled());
    if (uploading && failure.kind() == TransportFailure::Kind::timedOut)
        co_return std::unexpected(NimbraError::transport(NimbraError::uploadTimedOut()));
    co_return std::unexpected(NimbraError::transport(QStringLiteral("unavailable")));
}

NimbraClient::Task<TransportResponse> NimbraClient::moduleResponse(Request request, CancelToken cancel) const
{
    auto built = moduleRequest(request);
    if (!built)
        return failed<TransportResponse>(built.error());
    return answer(*this, std::move(*built), nullptr, std::move(cancel));
}

NimbraClient::Task<ServiceStatus> NimbraClient::health(CancelToken cancel) const
{
    return call<ServiceStatus>(Request{.path = QStringLiteral("health")}, std::move(cancel));
}

NimbraClient::Task<CheckInResponse> NimbraClient::checkIn(DeviceDescription device, std::optional<QString> token,
                                                          CancelToken cancel) const
{
    // The service's own keys; not DeviceDescription::toJson(), which writes "id".
    const QJsonObject body{
        {QStringLiteral("deviceID"), device.id},
        {QStringLiteral("model"), device.model},
        {QStringLiteral("osVersion"), device.osVersion},
        {QStringLiteral("locale"), device.locale},
    };
    return call<CheckInResponse>(Request{.path = QStringLiteral("devices/check-in"),
                                         .method = QStringLiteral("POST"),
                                         .token = std::move(token),
                                         .body = body},
                                 std::move(cancel));
}

NimbraClient::Task<AccountSummary> NimbraClient::signIn(QString identityToken, QString nonce, QString sessionToken,
                                                        QString deviceID, QString name,
                                                        std::optional<QString> authorizationCode,
                                                        CancelToken cancel) const
{
    QJsonObject body{
        {QStringLiteral("identityToken"), identityToken},
        {QStringLiteral("nonce"), nonce},
        {QStringLiteral("sessionToken"), sessionToken},
        {QStringLiteral("deviceID"), deviceID},
        {QStringLiteral("name"), name},
    };
    json::putOptional(body, QStringLiteral("authorizationCode"), authorizationCode);
    return call<AccountSummary>(
        Request{.path = QStringLiteral("account/sign-in"), .method = QStringLiteral("POST"), .body = body},
        std::move(cancel));
}

NimbraClient::Task<QUrl> NimbraClient::startAppleSignIn(QString state, QString nonceHash, QString verifierHash,
                                                        QString deviceID, CancelToken cancel) const
{
    const QJsonObject body{
        {QStringLiteral("state"), state},
        {QStringLiteral("nonceHash"), nonceHash},
        {QStringLiteral("verifierHash"), verifierHash},
        {QStringLiteral("deviceID"), deviceID},
    };
    auto built = moduleRequest(
        Request{.path = QStringLiteral("auth/apple/start"), .method = QStringLiteral("POST"), .body = body});
    if (!built)
        return failed<QUrl>(built.error());
    return checkAuthorizationURL(*this, std::move(*built), std::move(state), std::move(nonceHash), std::move(cancel));
}

NimbraClient::Task<QUrl> NimbraClient::checkAuthorizationURL(NimbraClient self, NimbraRequest request, QString state,
                                                             QString nonceHash, CancelToken cancel)
{
    auto started = co_await perform<AppleStartResponse>(self, std::move(request), nullptr, std::move(cancel));
    if (!started)
        co_return std::unexpected(started.error());
    const QString& text = started->authorizationURL;
    if (auto valid = AppleWebSignIn::validateAuthorizationURL(text, state, nonceHash); !valid)
        co_return std::unexpected(valid.error());
    co_return QUrl(text, QUrl::StrictMode);
}

NimbraClient::Task<AppleWebSignInResult> NimbraClient::completeAppleSignIn(QString state, QString ticket,
                                                                           QString verifier, QString sessionToken,
                                                                           CancelToken cancel) const
{
    const QJsonObject body{
        {QStringLiteral("state"), state},
        {QStringLiteral("ticket"), ticket},
        {QStringLiteral("verifier"), verifier},
        {QStringLiteral("sessionToken"), sessionToken},
    };
    return call<AppleWebSignInResult>(
        Request{.path = QStringLiteral("auth/apple/complete"), .method = QStringLiteral("POST"), .body = body},
        std::move(cancel));
}

NimbraClient::Task<AccountSummary> NimbraClient::account(QString token, CancelToken cancel) const
{
    return call<AccountSummary>(Request{.path = QStringLiteral("account"), .token = std::move(token)},
                                std::move(cancel));
}

NimbraClient::Task<void> NimbraClient::dropAnswer(Task<Empty> task)
{
    auto answered = co_await std::move(task);
    if (!answered)
        co_return std::unexpected(answered.error());
    co_return {};
}

NimbraClient::Task<void> NimbraClient::signOut(QString token, CancelToken cancel) const
{
    return dropAnswer(call<Empty>(
        Request{.path = QStringLiteral("account/session"), .method = QStringLiteral("DELETE"), .token = std::move(token)},
        std::move(cancel)));
}

NimbraClient::Task<void> NimbraClient::deleteAccount(QString token, CancelToken cancel) const
{
    return dropAnswer(call<Empty>(
        Request{.path = QStringLiteral("account"), .method = QStringLiteral("DELETE"), .token = std::move(token)},
        std::move(cancel)));
}

NimbraClient::Task<DiagnosticReceipt> NimbraClient::submitDiagnostics(QString archivePath, QString description,
                                                                      QString email, DeviceDescription device,
                                                                      std::optional<QString> token,
                                                                      std::optional<QString> category,
                                                                      CancelToken cancel) const
{
    if (DiagnosticDescription::count(description) > DiagnosticDescription::limit)
        return failed<DiagnosticReceipt>(DiagnosticsInputError(DiagnosticsInputError::Kind::descriptionTooLong));

    // The size sent and the bytes uploaded come from this one open file, so a file replaced or
    // grown in between cannot make them disagree.
    auto archive = std::make_shared<QFile>(archivePath);
    if (!archive->open(QIODevice::ReadOnly) || archive->isSequential())
        return failed<DiagnosticReceipt>(DiagnosticsInputError(DiagnosticsInputError::Kind::emptyArchive));
    const qint64 size = archive->size();
    if (size < minimumArchiveBytes)
        return failed<DiagnosticReceipt>(DiagnosticsInputError(DiagnosticsInputError::Kind::emptyArchive));
    if (size > maximumArchiveBytes)
        return failed<DiagnosticReceipt>(DiagnosticsInputError(DiagnosticsInputError::Kind::archiveTooLarge));

    QJsonObject body{
        {QStringLiteral("deviceID"), device.id},
        {QStringLiteral("model"), device.model},
        {QStringLiteral("osVersion"), device.osVersion},
        {QStringLiteral("description"), description},
        {QStringLiteral("email"), email},
        {QStringLiteral("bytes"), size},
    };
    json::putOptional(body, QStringLiteral("category"), category);
    auto built = moduleRequest(Request{
        .path = QStringLiteral("diagnostics"), .method = QStringLiteral("POST"), .token = std::move(token), .body = body});
    if (!built)
        return failed<DiagnosticReceipt>(built.error());
    return registerAndUpload(*this, std::move(*built), std::move(archive), size, std::move(cancel));
}

NimbraClient::Task<DiagnosticReceipt> NimbraClient::registerAndUpload(NimbraClient self, NimbraRequest supportRequest,
                                                                      std::shared_ptr<QIODevice> archive,
                                                                      qint64 archiveBytes, CancelToken cancel)
{
    auto ticket = co_await perform<DiagnosticTicket>(self, std::move(supportRequest), nullptr, cancel);
    if (!ticket)
        co_return std::unexpected(ticket.error());
    const auto ticketSegment = pathSegment(ticket->id);
    if (!ticketSegment)
        co_return std::unexpected(NimbraError::invalidResponse());

    auto upload = self.buildRequest(
        {QStringLiteral("diagnostics"), ticket->id, QStringLiteral("archive")},
        Request{.path = QStringLiteral("diagnostics/") + *ticketSegment + QStringLiteral("/archive"),
                .method = QStringLiteral("PUT"),
                .token = ticket->uploadToken,
                .headers = {{QStringLiteral("Content-Length"), QString::number(archiveBytes)},
                            {QStringLiteral("Content-Type"), QStringLiteral("application/zip")}},
                .timeout = kUploadTimeout});
    if (!upload)
        co_return std::unexpected(upload.error());

    auto receipt = co_await perform<DiagnosticReceipt>(self, *upload, archive, cancel);
    if (receipt || !isRetriableUploadFailure(receipt.error()))
        co_return receipt;

    logLine(NimbraLogger::Level::warning,
            QStringLiteral("Diagnostic archive ") + ticket->reference + QStringLiteral(" upload failed; trying once more"),
            QStringLiteral("submitDiagnostics(archive:description:email:device:token:category:)"), __LINE__);
    if (!archive->seek(0))
        co_return receipt;
    co_return co_await perform<DiagnosticReceipt>(self, *upload, archive, cancel);
}

NimbraClient::Task<std::optional<NimbraClient::OtherApps>> NimbraClient::otherApps(std::optional<QString> ifNoneMatch,
                                                                                   CancelToken cancel) const
{
    Request request{.path = QStringLiteral("apps")};
    if (ifNoneMatch)
        request.headers.append({QStringLiteral("If-None-Match"), *ifNoneMatch});
    auto built = moduleRequest(request);
    if (!built)
        return failed<std::optional<OtherApps>>(built.error());
    return readOtherApps(*this, std::move(*built), std::move(cancel));
}

NimbraClient::Task<std::optional<NimbraClient::OtherApps>> NimbraClient::readOtherApps(NimbraClient self,
                                                                                       NimbraRequest request,
                                                                                       CancelToken cancel)
{
    auto answered = co_await answer(self, request, nullptr, std::move(cancel));
    if (!answered)
        co_return std::unexpected(answered.error());
    if (answered->status == 304)
        co_return std::optional<OtherApps>();
    if (!isSuccess(answered->status))
        co_return std::unexpected(NimbraError::status(static_cast<int>(answered->status)));
    auto body = decode<AppsBody>(*answered, request);
    if (!body)
        co_return std::unexpected(body.error());
    co_return OtherApps{.apps = std::move(body->apps), .etag = answered->header(u"ETag")};
}

NimbraClient::Task<void> NimbraClient::recordAppTap(QString appID, OurAppDestination destination,
                                                    CancelToken cancel) const
{
    const auto segment = pathSegment(appID);
    if (!segment)
        return failed<void>(NimbraClientError::invalidRequest());
    auto built = buildRequest({QStringLiteral("apps"), appID, QStringLiteral("clicks")},
                              Request{.path = QStringLiteral("apps/") + *segment + QStringLiteral("/clicks"),
                                      .method = QStringLiteral("POST"),
                                      .timeout = kUploadTimeout,
                                      .body = QJsonObject{{QStringLiteral("destination"), rawValue(destination)}}});
    if (!built)
        return failed<void>(built.error());
    return readTap(*this, std::move(*built), std::move(cancel));
}

NimbraClient::Task<void> NimbraClient::readTap(NimbraClient self, NimbraRequest request, CancelToken cancel)
{
    auto answered = co_await answer(self, request, nullptr, std::move(cancel));
    if (!answered)
        co_return std::unexpected(answered.error());
    if (!isSuccess(answered->status))
        co_return std::unexpected(NimbraError::status(static_cast<int>(answered->status)));
    co_return {};
}

} // namespace nimbra
