#include "CameraRhombus/RhombusClient.h"

#include "CameraRhombus/RhombusRecordDecoding.h"
#include "CameraSupport/AppLog.h"
#include "Models/LocalizedStandardComparison.h"
#include "NimbraCore/HttpStatusPhrase.h"
#include "NimbraTransport/QtNetworkTransport.h"

#include <QCoro/QCoroFuture>
#include <QPromise>

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <map>

namespace orlentis {

using namespace nimbra::json;

namespace {

const QString kRejectedKeyText = QStringLiteral(
    "Rhombus rejected the API key. Check the key and its permissions in the Rhombus Console.");

// The service's own text goes into messages users see and logs: control characters dropped,
// at most 300 characters.
QString serviceText(const QString& text)
{
    QString cleaned;
    cleaned.reserve(std::min<qsizetype>(text.size(), 300));
    for (const QChar character : text) {
        if (character.category() == QChar::Other_Control || character.category() == QChar::Other_Format)
            continue;
        cleaned.append(character);
    }
    if (cleaned.size() > 300) {
        qsizetype cut = 300;
        if (cleaned.at(cut - 1).isHighSurrogate())
            --cut;
        cleaned.truncate(cut);
    }
    return cleaned;
}

bool keyHasForbiddenCharacters(const QString& key)
{
    for (const QChar character : key) {
        if (character.category() == QChar::Other_Control || character == u'\u2028' || character == u'\u2029')
            return true;
    }
    return false;
}

template <typename T>
Decoded<T> decodeObject(QByteArrayView body, auto&& fill)
{
    auto object = parseObject(body);
    if (!object)
        return std::unexpected(object.error());
    return fill(*object);
}

Decoded<std::optional<QList<EventValue>>> optionalValueList(const QJsonObject& object, QStringView key,
                                                             qsizetype maxValues = std::numeric_limits<qsizetype>::max())
{
    auto array = optionalArray(object, key);
    if (!array)
        return std::unexpected(array.error());
    if (!*array)
        return std::optional<QList<EventValue>>();
    const qsizetype count = std::min(array->value().size(), std::max<qsizetype>(maxValues, 0));
    QList<EventValue> values;
    values.reserve(count);
    for (qsizetype index = 0; index < count; ++index) {
        auto value = EventValue::fromJson(array->value().at(index));
        if (!value)
            return std::unexpected(nested(nested(value.error(), index), key));
        values.append(std::move(*value));
    }
    return std::optional<QList<EventValue>>(std::move(values));
}

// Space separators and tabs, never line breaks.
bool isRetryAfterBlank(QChar character)
{
    return character == u'\t' || character.category() == QChar::Separator_Space;
}

std::optional<double> fullStringNumber(const QString& text)
{
    if (text.isEmpty() || text.at(0).isSpace())
        return std::nullopt;
    const QByteArray latin = text.toUtf8();
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char* end = nullptr;
    const double value = strtod_l(latin.constData(), &end, cLocale);
    if (end == latin.constData() || end != latin.constData() + latin.size())
        return std::nullopt;
    return value;
}

std::optional<QDateTime> httpDate(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), (\\d{2}) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) (\\d{4}) "
        "(\\d{2}):(\\d{2}):(\\d{2}) ([A-Z]{2,4})$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    static const QStringList months = {u"Jan"_qs, u"Feb"_qs, u"Mar"_qs, u"Apr"_qs, u"May"_qs, u"Jun"_qs,
                                       u"Jul"_qs, u"Aug"_qs, u"Sep"_qs, u"Oct"_qs, u"Nov"_qs, u"Dec"_qs};
    static const std::map<QString, int> zones = {
        {u"GMT"_qs, 0}, {u"UTC"_qs, 0}, {u"UT"_qs, 0}, {u"EST"_qs, -5}, {u"EDT"_qs, -4}, {u"CST"_qs, -6},
        {u"CDT"_qs, -5}, {u"MST"_qs, -7}, {u"MDT"_qs, -6}, {u"PST"_qs, -8}, {u"PDT"_qs, -7}};
    const auto zone = zones.find(match.captured(8));
    if (zone == zones.end())
        return std::nullopt;
    const QDate date(match.captured(4).toInt(), int(months.indexOf(match.captured(3))) + 1, match.captured(2).toInt());
    const QTime time(match.captured(5).toInt(), match.captured(6).toInt(), match.captured(7).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone(zone->second * 3600));
}

double clampDelay(double seconds)
{
    if (std::isnan(seconds))
        return RhombusClient::kDefaultRetryAfter;
    return std::clamp(seconds, 1.0, 600.0);
}

} // namespace

std::optional<RhombusClient::Envelope> RhombusClient::Envelope::decode(QByteArrayView body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body.toByteArray());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    auto error = optionalBool(object, u"error");
    auto errorMsg = optionalString(object, u"errorMsg");
    auto errorCode = optionalString(object, u"errorCode");
    auto msg = optionalString(object, u"msg");
    auto authenticationFailed = optionalBool(object, u"authenticationFailed");
    if (!error || !errorMsg || !errorCode || !msg || !authenticationFailed)
        return std::nullopt;
    return Envelope{*error, *errorMsg, *errorCode, *msg, *authenticationFailed};
}

#define ORLENTIS_WRAPPER(Type, member, reader)                                                                     \
    Decoded<RhombusClient::Type> RhombusClient::Type::decode(QByteArrayView body)                                  \
    {                                                                                                              \
        return decodeObject<Type>(body, [](const QJsonObject& object) -> Decoded<Type> {                           \
            auto value = reader;                                                                                   \
            if (!value)                                                                                            \
                return std::unexpected(value.error());                                                             \
            return Type{std::move(*value)};                                                                        \
        });                                                                                                        \
    }

ORLENTIS_WRAPPER(CameraStatesResponse, cameraStates,
                 rhombus::optionalRecordList<RhombusCameraState>(object, u"cameraStates", RhombusCameraState::fromJson))
ORLENTIS_WRAPPER(RawStreamsResponse, rawHttpStreams,
                 rhombus::optionalRecordList<RhombusRawStream>(object, u"rawHttpStreams", RhombusRawStream::fromJson))
ORLENTIS_WRAPPER(LocationsResponse, locations,
                 rhombus::optionalRecordList<RhombusLocation>(object, u"locations", RhombusLocation::fromJson))
ORLENTIS_WRAPPER(EventTypesResponse, eventTypes, rhombus::optionalStringList(object, u"eventTypes"))
ORLENTIS_WRAPPER(PolicyAlertsResponse, policyAlerts, optionalValueList(object, u"policyAlerts"))

Decoded<RhombusClient::PolicyAlertsResponse> RhombusClient::PolicyAlertsResponse::decode(QByteArrayView body,
                                                                                        qsizetype maxAlerts)
{
    return decodeObject<PolicyAlertsResponse>(body, [maxAlerts](const QJsonObject& object) -> Decoded<PolicyAlertsResponse> {
        auto alerts = optionalValueList(object, u"policyAlerts", maxAlerts);
        if (!alerts)
            return std::unexpected(alerts.error());
        return PolicyAlertsResponse{std::move(*alerts)};
    });
}
ORLENTIS_WRAPPER(UnhealthyDeviceAlertsResponse, unhealthyDeviceAlerts, optionalValueList(object, u"unhealthyDeviceAlerts"))
ORLENTIS_WRAPPER(Response, cameraStates, optionalValueList(object, u"cameraStates"))
#undef ORLENTIS_WRAPPER

Decoded<RhombusClient::OrganizationResponse> RhombusClient::OrganizationResponse::decode(QByteArrayView body)
{
    return decodeObject<OrganizationResponse>(body, [](const QJsonObject& object) -> Decoded<OrganizationResponse> {
        auto org = requiredObject(object, u"org");
        if (!org)
            return std::unexpected(org.error());
        auto details = RhombusOrganizationDetails::fromJson(*org);
        if (!details)
            return std::unexpected(nested(details.error(), u"org"));
        return OrganizationResponse{std::move(*details)};
    });
}

Decoded<RhombusClient::PolicyAlertDetailsResponse> RhombusClient::PolicyAlertDetailsResponse::decode(QByteArrayView body)
{
    return decodeObject<PolicyAlertDetailsResponse>(
        body, [](const QJsonObject& object) -> Decoded<PolicyAlertDetailsResponse> {
            const QJsonValue value = object.value(u"policyAlert");
            if (value.isUndefined() || value.isNull())
                return PolicyAlertDetailsResponse{};
            auto alert = EventValue::fromJson(value);
            if (!alert)
                return std::unexpected(nested(alert.error(), u"policyAlert"));
            return PolicyAlertDetailsResponse{std::move(*alert)};
        });
}

double RhombusClient::retryAfterDelay(const std::optional<QString>& header, const QDateTime& now)
{
    if (!header)
        return kDefaultRetryAfter;
    qsizetype begin = 0;
    qsizetype end = header->size();
    while (begin < end && isRetryAfterBlank(header->at(begin)))
        ++begin;
    while (end > begin && isRetryAfterBlank(header->at(end - 1)))
        --end;
    const QString text = header->mid(begin, end - begin);
    if (text.isEmpty())
        return kDefaultRetryAfter;
    if (const auto number = fullStringNumber(text))
        return clampDelay(*number);
    if (const auto date = httpDate(text))
        return clampDelay(static_cast<double>(now.msecsTo(*date)) / 1000.0);
    return kDefaultRetryAfter;
}

RhombusClient::RhombusClient(RhombusOrganizationRecord organization, Options options)
    : m_organization(std::move(organization))
    , m_options(std::move(options))
{
    m_transport = m_options.transport
                      ? m_options.transport
                      : std::make_shared<nimbra::QtNetworkTransport>(m_options.sslConfiguration, kMaximumAnswerBytes);
}

RhombusClient::~RhombusClient()
{
    *m_alive = false;
    m_generationCancel.cancel();
}

QDateTime RhombusClient::now() const
{
    return m_options.now ? m_options.now() : QDateTime::currentDateTimeUtc();
}

void RhombusClient::update(const RhombusOrganizationRecord& organization)
{
    const bool sameConnection = m_organization.hasSameConnection(organization);
    m_organization = organization;
    if (sameConnection)
        return;
    ++m_generation;
    m_generationCancel.cancel();
    m_generationCancel = nimbra::CancelToken();
    m_learnedDetails.reset();
    m_cachedCandidates.reset();
    m_candidatesDate.reset();
    m_candidatesLoad.reset();
    m_authenticationFailure.reset();
    m_nextRequestDate.reset();
    m_cooldownError.reset();
}

std::expected<void, OrlentisError> RhombusClient::throwIfCoolingDown()
{
    if (!m_nextRequestDate)
        return {};
    if (now() < *m_nextRequestDate && m_cooldownError)
        return std::unexpected(*m_cooldownError);
    if (now() >= *m_nextRequestDate) {
        m_nextRequestDate.reset();
        m_cooldownError.reset();
    }
    return {};
}

std::expected<void, OrlentisError> RhombusClient::retryAuthentication()
{
    if (auto gate = throwIfCoolingDown(); !gate)
        return gate;
    m_authenticationFailure.reset();
    return {};
}

RhombusResult<void> RhombusClient::preflight()
{
    if (m_authenticationFailure)
        return std::unexpected(*m_authenticationFailure);
    if (auto gate = throwIfCoolingDown(); !gate)
        return std::unexpected(gate.error());
    if (m_organization.apiKey.isEmpty())
        return std::unexpected(OrlentisError::invalidConfiguration(
            QStringLiteral("This Rhombus organization has no API key. Add one from the Rhombus Console.")));
    // A line break in a header value would end the header: such a key cannot be sent.
    if (keyHasForbiddenCharacters(m_organization.apiKey))
        return std::unexpected(OrlentisError::invalidConfiguration(QStringLiteral(
            "This Rhombus API key holds characters no key can have. Paste the key again from the Rhombus Console.")));
    return {};
}

QCoro::Task<RhombusResult<RhombusClient::Body>> RhombusClient::send(QString path, EventValue::Object body)
{
    if (auto ready = preflight(); !ready)
        co_return std::unexpected(ready.error());

    auto encoded = EventValue(std::move(body)).toJson();
    if (!encoded)
        co_return std::unexpected(OrlentisError::invalidConfiguration(encoded.error().message()));
    auto bytes = write(*encoded, WriteOptions{.sortKeys = true, .escapeSlashes = false});
    if (!bytes)
        co_return std::unexpected(OrlentisError::invalidConfiguration(bytes.error().message()));

    QUrl url = m_options.apiBaseURL ? *m_options.apiBaseURL : apiBaseURL(m_organization.region);
    QString basePath = url.path();
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    url.setPath(basePath + (path.startsWith(u'/') ? path : u'/' + path));

    nimbra::NimbraRequest request;
    request.url = url;
    request.method = QStringLiteral("POST");
    request.timeoutInterval = kRequestTimeout;
    request.resourceTimeoutInterval = kResourceTimeout;
    request.setHeader("Accept", "application/json");
    request.setHeader("Content-Type", "application/json");
    request.setHeader("x-auth-scheme", "api-token");
    request.setHeader("x-auth-apikey", m_organization.apiKey.toUtf8());
    request.body = std::move(*bytes);

    const qint64 generation = m_generation;
    const auto alive = m_alive;
    auto sent = co_await m_transport->send(std::move(request), nullptr, m_generationCancel);
    if (!*alive || generation != m_generation)
        co_return std::unexpected(RhombusClientError::cancelled());
    if (!sent) {
        switch (sent.error().kind()) {
        case nimbra::TransportFailure::Kind::cancelled: co_return std::unexpected(RhombusClientError::cancelled());
        case nimbra::TransportFailure::Kind::answerTooLarge: co_return std::unexpected(OrlentisError::networkInvalidResponse());
        case nimbra::TransportFailure::Kind::timedOut:
            co_return std::unexpected(OrlentisError::streamingConnectionFailed(
                QStringLiteral("Rhombus could not be reached: The request timed out.")));
        default:
            co_return std::unexpected(OrlentisError::streamingConnectionFailed(
                QStringLiteral("Rhombus could not be reached: The connection to the Rhombus service failed.")));
        }
    }
    const nimbra::TransportResponse& response = *sent;
    const std::int64_t status = response.status;
    const std::optional<Envelope> envelope = Envelope::decode(response.body);

    // Only a 401 or an explicit flag speaks for the whole key; a 403 may name one call the key
    // does not cover, so it fails that call alone.
    const bool flagged = envelope && envelope->authenticationFailed.value_or(false);
    if (status == 401 || status == 403 || flagged) {
        m_logger.warning(QStringLiteral("Rhombus rejected the API key organization=")
                         + m_organization.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(" path=") + path
                         + QStringLiteral(" status=") + QString::number(status));
        const OrlentisError rejected = OrlentisError::authenticationFailed(kRejectedKeyText);
        if (status == 401 || flagged)
            m_authenticationFailure = rejected;
        co_return std::unexpected(rejected);
    }
    if (status == 429) {
        const QDateTime current = now();
        const double wait = retryAfterDelay(response.header(u"retry-after"), current);
        m_nextRequestDate = current.addMSecs(static_cast<qint64>(std::llround(wait * 1000.0)));
        m_cooldownError = OrlentisError::networkRequestFailed(
            429, QStringLiteral("Rhombus is limiting requests. Orlentis will wait ")
                     + QString::number(static_cast<qint64>(wait)) + QStringLiteral(" seconds before asking again."));
        co_return std::unexpected(*m_cooldownError);
    }
    if (status < 200 || status > 299) {
        QString detail = nimbra::httpStatusPhrase(status);
        if (envelope && envelope->errorMsg)
            detail = serviceText(*envelope->errorMsg);
        else if (envelope && envelope->msg)
            detail = serviceText(*envelope->msg);
        co_return std::unexpected(
            OrlentisError::networkRequestFailed(status, QStringLiteral("Rhombus ") + path + QStringLiteral(": ") + detail));
    }
    if (envelope && envelope->error.value_or(false)) {
        QString detail = QStringLiteral("The request failed.");
        if (envelope->errorMsg)
            detail = serviceText(*envelope->errorMsg);
        else if (envelope->msg)
            detail = serviceText(*envelope->msg);
        else if (envelope->errorCode)
            detail = serviceText(*envelope->errorCode);
        co_return std::unexpected(
            OrlentisError::networkRequestFailed(status, QStringLiteral("Rhombus ") + path + QStringLiteral(": ") + detail));
    }
    co_return Body{response.body};
}

template <typename T>
QCoro::Task<RhombusResult<T>> RhombusClient::post(QString path, EventValue::Object body)
{
    const auto alive = m_alive;
    auto answer = co_await send(path, std::move(body));
    if (!answer)
        co_return std::unexpected(answer.error());
    auto decoded = T::decode(answer->bytes);
    if (!decoded) {
        if (*alive)
            m_logger.error(QStringLiteral("Rhombus response could not be read path=") + path + QStringLiteral(" bytes=")
                           + QString::number(answer->bytes.size()) + QStringLiteral(": ") + decoded.error().message());
        co_return std::unexpected(OrlentisError::networkInvalidResponse());
    }
    co_return std::move(*decoded);
}

QCoro::Task<RhombusResult<RhombusOrganizationDetails>> RhombusClient::organizationDetails()
{
    const auto alive = m_alive;
    auto response = co_await post<OrganizationResponse>(QStringLiteral("/org/getOrgV2"), {});
    if (!response)
        co_return std::unexpected(response.error());
    if (*alive)
        m_learnedDetails = response->org;
    co_return response->org;
}

QCoro::Task<RhombusResult<RhombusOrganizationRecord>> RhombusClient::currentOrganizationRecord()
{
    const auto alive = m_alive;
    auto details = co_await organizationDetails();
    if (!details)
        co_return std::unexpected(details.error());
    if (!*alive)
        co_return std::unexpected(RhombusClientError::cancelled());
    RhombusOrganizationRecord copy = m_organization;
    copy.orgUUID = details->uuid;
    if (copy.name == RhombusOrganizationRecord::kDefaultName && details->name) {
        const QString trimmed = details->name->trimmed();
        if (!trimmed.isEmpty())
            copy.name = trimmed;
    }
    co_return copy;
}

QCoro::Task<RhombusResult<QList<RhombusCameraState>>> RhombusClient::cameraStates()
{
    auto response = co_await post<CameraStatesResponse>(QStringLiteral("/camera/getMinimalCameraStateList"), {});
    if (!response)
        co_return std::unexpected(response.error());
    co_return response->cameraStates.value_or(QList<RhombusCameraState>());
}

QCoro::Task<RhombusResult<QList<RhombusRawStream>>> RhombusClient::rawStreams()
{
    auto response = co_await post<RawStreamsResponse>(QStringLiteral("/camera/findAllRawHttpStreams"), {});
    if (!response)
        co_return std::unexpected(response.error());
    co_return response->rawHttpStreams.value_or(QList<RhombusRawStream>());
}

QCoro::Task<RhombusResult<QList<RhombusLocation>>> RhombusClient::locations()
{
    auto response = co_await post<LocationsResponse>(QStringLiteral("/location/getLocations"), {});
    if (!response)
        co_return std::unexpected(response.error());
    co_return response->locations.value_or(QList<RhombusLocation>());
}

QCoro::Task<RhombusResult<QStringList>> RhombusClient::deviceEventTypes(QString deviceUUID)
{
    EventValue::Object body;
    body.emplace(QString(u"deviceUuid"_qs), EventValue(std::move(deviceUUID)));
    auto response = co_await post<EventTypesResponse>(QStringLiteral("/feature/getDeviceEventTypes"), std::move(body));
    if (!response)
        co_return std::unexpected(response.error());
    co_return response->eventTypes.value_or(QStringList());
}

QCoro::Task<RhombusResult<QList<EventValue>>> RhombusClient::policyAlerts(std::optional<QDateTime> after,
                                                                          QStringList devices, int maxResults,
                                                                          std::optional<PolicyAlertPage> page)
{
    EventValue::Object body;
    body.emplace(QString(u"maxResults"_qs), EventValue(maxResults));
    if (page) {
        body.emplace(QStringLiteral("lastTimestampMs"), EventValue(page->lastTimestampMs));
        body.emplace(QStringLiteral("lastUuid"), EventValue(page->lastUuid));
    }
    if (after)
        body.emplace(QStringLiteral("afterTimestampMs"),
                     EventValue(std::floor(static_cast<double>(after->toMSecsSinceEpoch()))));
    if (!devices.isEmpty()) {
        EventValue::Array filter;
        for (const QString& device : devices)
            filter.emplace_back(device);
        body.emplace(QStringLiteral("deviceFilter"), EventValue(std::move(filter)));
    }
    const auto alive = m_alive;
    const QString path = QStringLiteral("/event/getPolicyAlertsV2");
    auto answer = co_await send(path, std::move(body));
    if (!answer)
        co_return std::unexpected(answer.error());
    // A service that ignores maxResults must not make a poll read millions of alerts.
    auto decoded = PolicyAlertsResponse::decode(answer->bytes, std::max(maxResults, 0));
    if (!decoded) {
        if (*alive)
            m_logger.error(QStringLiteral("Rhombus response could not be read path=") + path + QStringLiteral(" bytes=")
                           + QString::number(answer->bytes.size()) + QStringLiteral(": ") + decoded.error().message());
        co_return std::unexpected(OrlentisError::networkInvalidResponse());
    }
    co_return decoded->policyAlerts.value_or(QList<EventValue>());
}

QCoro::Task<RhombusResult<RhombusClient::PolicyAlertDetailsResponse>> RhombusClient::policyAlertDetails(QString alertUUID)
{
    EventValue::Object body;
    body.emplace(QString(u"policyAlertUuid"_qs), EventValue(std::move(alertUUID)));
    co_return co_await post<PolicyAlertDetailsResponse>(QStringLiteral("/event/getPolicyAlertDetails"), std::move(body));
}

QCoro::Task<RhombusResult<QList<EventValue>>> RhombusClient::unhealthyDeviceAlerts()
{
    auto response = co_await post<UnhealthyDeviceAlertsResponse>(QStringLiteral("/event/getUnhealthyDeviceAlerts"), {});
    if (!response)
        co_return std::unexpected(response.error());
    co_return response->unhealthyDeviceAlerts.value_or(QList<EventValue>());
}

QCoro::Task<RhombusResult<QList<EventValue>>> RhombusClient::cameraStateValues()
{
    auto response = co_await post<Response>(QStringLiteral("/camera/getMinimalCameraStateList"), {});
    if (!response)
        co_return std::unexpected(response.error());
    co_return response->cameraStates.value_or(QList<EventValue>());
}

QCoro::Task<RhombusResult<QList<RhombusCameraCandidate>>> RhombusClient::cameraCandidates(bool forceRefresh)
{
    if (m_authenticationFailure)
        co_return std::unexpected(*m_authenticationFailure);
    if (auto gate = throwIfCoolingDown(); !gate)
        co_return std::unexpected(gate.error());
    if (!forceRefresh && m_cachedCandidates && m_candidatesDate && m_candidatesDate->msecsTo(now()) < 30'000)
        co_return QList<RhombusCameraCandidate>(*m_cachedCandidates); // an explicit copy: the cache stays whole

    const qint64 generation = m_generation;
    const auto alive = m_alive;
    if (!m_candidatesLoad || m_candidatesLoad->generation != generation) {
        // The load runs on its own so that every caller of this generation waits for the same one.
        auto promise = std::make_shared<QPromise<RhombusResult<QList<RhombusCameraCandidate>>>>();
        promise->start();
        m_candidatesLoad = CandidatesLoad{generation, ++m_loadSerial, promise->future()};
        [](RhombusClient* client, qint64 generation, std::shared_ptr<bool> alive,
           std::shared_ptr<QPromise<RhombusResult<QList<RhombusCameraCandidate>>>> promise) -> QCoro::Task<> {
            auto result = co_await client->loadCandidates(generation);
            if (!*alive)
                result = std::unexpected(RhombusClientError::cancelled());
            promise->addResult(std::move(result));
            promise->finish();
        }(this, generation, alive, promise);
    }
    const auto future = m_candidatesLoad->future;
    const quint64 serial = m_candidatesLoad->serial;
    if (!future.isFinished())
        co_await future;
    auto result = future.result();
    if (!*alive)
        co_return std::unexpected(RhombusClientError::cancelled());
    if (m_candidatesLoad && m_candidatesLoad->serial == serial)
        m_candidatesLoad.reset();
    if (!result)
        co_return std::unexpected(result.error());
    if (generation != m_generation)
        co_return std::unexpected(RhombusClientError::cancelled());
    co_return std::move(*result);
}

QCoro::Task<RhombusResult<QList<RhombusCameraCandidate>>> RhombusClient::loadCandidates(qint64 generation)
{
    const auto alive = m_alive;
    // All three requests are in flight together.
    auto statesTask = cameraStates();
    auto streamsTask = rawStreams();
    auto locationsTask = locations();
    auto states = co_await std::move(statesTask);
    auto streams = co_await std::move(streamsTask);
    auto places = co_await std::move(locationsTask);
    if (!*alive || generation != m_generation)
        co_return std::unexpected(RhombusClientError::cancelled());
    if (!states)
        co_return std::unexpected(states.error());
    if (!streams)
        co_return std::unexpected(streams.error());
    const QList<RhombusLocation> locationList = places ? *places : QList<RhombusLocation>();

    std::map<QString, RhombusRawStream> streamByCamera;
    for (const RhombusRawStream& stream : *streams) {
        if (stream.deviceUuid)
            streamByCamera.try_emplace(*stream.deviceUuid, stream);
    }
    std::map<QString, QString> locationNames;
    for (const RhombusLocation& location : locationList)
        locationNames.try_emplace(location.uuid, location.name.value_or(QString()));

    RhombusOrganizationRecord organization = m_organization;
    if (m_learnedDetails)
        organization.orgUUID = m_learnedDetails->uuid;

    QList<RhombusCameraCandidate> candidates;
    candidates.reserve(states->size());
    for (const RhombusCameraState& camera : *states) {
        std::optional<RhombusRawStream> stream;
        if (const auto it = streamByCamera.find(camera.uuid); it != streamByCamera.end())
            stream = it->second;
        std::optional<QString> locationName;
        if (camera.locationUuid) {
            if (const auto it = locationNames.find(*camera.locationUuid); it != locationNames.end() && !it->second.isEmpty())
                locationName = it->second;
        }
        candidates.append(RhombusCameraCandidate::make(organization, camera, std::move(stream), std::move(locationName)));
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        return localizedStandardCompare(a.displayName(), b.displayName()) < 0;
    });
    m_cachedCandidates = candidates;
    m_candidatesDate = now();
    const auto withStreams = std::count_if(candidates.begin(), candidates.end(),
                                           [](const auto& candidate) { return candidate.hasUsableStream(); });
    m_logger.info(QStringLiteral("Rhombus cameras loaded organization=")
                  + m_organization.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(" cameras=")
                  + QString::number(candidates.size()) + QStringLiteral(" withStreams=") + QString::number(withStreams));
    co_return candidates;
}

QCoro::Task<RhombusResult<QUrl>> RhombusClient::streamURL(RhombusCameraReference reference)
{
    const auto alive = m_alive;
    auto candidates = co_await cameraCandidates(false);
    if (!candidates) {
        const RhombusClientError& failure = candidates.error();
        if (!failure.isCancelled() && failure.error().errorCase() != OrlentisError::Case::authenticationFailed
            && reference.streamURL) {
            const QUrl saved(*reference.streamURL, QUrl::StrictMode);
            if (saved.isValid() && !saved.scheme().isEmpty()) {
                if (*alive)
                    m_logger.warning(QStringLiteral("Rhombus could not be asked for the stream of camera=")
                                     + reference.cameraUUID + QStringLiteral("; using the saved address: ")
                                     + AppLog::describe(failure.error()));
                co_return saved;
            }
        }
        co_return std::unexpected(failure);
    }
    const RhombusCameraCandidate* candidate = nullptr;
    for (const RhombusCameraCandidate& listed : *candidates) {
        if (listed.camera.uuid == reference.cameraUUID) {
            candidate = &listed;
            break;
        }
    }
    if (!candidate)
        co_return std::unexpected(OrlentisError::invalidConfiguration(
            QStringLiteral("Rhombus no longer lists ") + reference.cameraName
            + QStringLiteral(". Choose the camera again from its organization.")));
    if (!candidate->camera.isConnected()) {
        // GCC 12 miscompiles conditional expressions in coroutines: plain statements here.
        QString status = QStringLiteral("offline");
        if (candidate->camera.connectionStatus)
            status = serviceText(candidate->camera.connectionStatus->toLower());
        co_return std::unexpected(OrlentisError::streamingConnectionFailed(
            QStringLiteral("Rhombus reports ") + candidate->displayName() + QStringLiteral(" is ") + status
            + QStringLiteral(". Playback will resume when it reconnects.")));
    }
    const auto option = candidate->stream(reference.quality);
    if (!option)
        co_return std::unexpected(OrlentisError::invalidConfiguration(
            QStringLiteral("No raw stream is published for ") + candidate->displayName()
            + QStringLiteral(". Create one in the Rhombus Console under the camera's settings, then reload its streams.")));
    co_return option->url;
}

} // namespace orlentis
