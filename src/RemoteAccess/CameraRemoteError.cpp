#include "RemoteAccess/CameraRemoteError.h"

#include "NimbraCore/HttpStatusPhrase.h"
#include "NimbraCore/UnicodeText.h"

#include <charconv>
#include <cmath>
#include <set>

namespace orlentis {

namespace {

QString withMessage(const QString& title, const std::optional<QString>& message)
{
    return message ? title + QStringLiteral(": ") + *message : title;
}

// Swift's text of a double: shortest round trip, whole numbers with one decimal place.
QString secondsText(double seconds)
{
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    QString text = QString::fromLatin1(buffer, end - buffer);
    if (std::isfinite(seconds) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

// The service's text is shown and logged: at most 300 characters, control characters escaped.
QString shownServiceText(const QString& text)
{
    QString shown;
    for (const QChar c : text.left(300)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

using Group = std::pair<std::set<QString>, CameraRemoteError::Case>;

const std::vector<Group>& codeGroups()
{
    using C = CameraRemoteError::Case;
    static const std::vector<Group> groups = {
        {{"HEADSCALE_OFFLINE", "HEADSCALE_TIMEOUT", "HEADSCALE_UNREACHABLE", "HEADSCALE_UNAVAILABLE", "HEADSCALE_VALIDATION_UNKNOWN",
          "HEADSCALE_REVOKE_UNKNOWN"},
         C::headscaleUnreachable},
        {{"HEADSCALE_FAILED", "HEADSCALE_UNKNOWN", "HEADSCALE_PROVISION_FAILED", "HEADSCALE_VALIDATION_FAILED", "HEADSCALE_REVOKE_FAILED"},
         C::headscaleUnknown},
        {{"INVITE_EXPIRED", "MAILBOX_EXPIRED", "OPERATION_STALE", "STALE_OPERATION"}, C::staleOperation},
        {{"ADD_DEVICE_INVALID", "CLIENT_DEVICE_MISMATCH", "CREATE_SPACE_INVALID", "DEVICE_KEY_MISMATCH", "MEMBERSHIP_REJECTED",
          "MISSING_BOOTSTRAP", "MISSING_CREATOR_KEY", "SPACE_ID_MISMATCH"},
         C::membershipRejected},
        {{"REMOTE_SPACE_NOT_REGISTERED"}, C::notFound},
        {{"REMOTE_CLIENT_DEVICE_FORBIDDEN"}, C::membershipRejected},
        {{"REMOTE_TAILNET_REVOKED", "REMOTE_IDEMPOTENCY_CONFLICT"}, C::staleOperation},
        {{"REMOTE_CREDENTIAL_MINT_RATE_LIMITED"}, C::rateLimited},
    };
    return groups;
}

} // namespace

QString CameraRemoteError::errorDescription() const
{
    switch (errorCase) {
    case Case::network:
    {
        // A status without a message says its standard phrase, never a bare colon.
        QString reason = nimbra::trimmedText(message.value_or(QString()));
        if (reason.isEmpty() && statusCode)
            reason = nimbra::httpStatusPhrase(*statusCode);
        const QString title = statusCode ? QStringLiteral("Network request failed (%1)").arg(*statusCode)
                                         : QStringLiteral("Network request failed");
        return reason.isEmpty() ? title : title + QStringLiteral(": ") + reason;
    }
    case Case::unauthorized: return withMessage(QStringLiteral("Unauthorized"), message);
    case Case::membershipRejected: return withMessage(QStringLiteral("Membership rejected"), message);
    case Case::headscaleUnreachable: return withMessage(QStringLiteral("Headscale unreachable"), message);
    case Case::headscaleUnknown: return withMessage(QStringLiteral("Headscale error"), message);
    case Case::staleOperation: return withMessage(QStringLiteral("Stale operation"), message);
    case Case::rateLimited: {
        QString text = withMessage(QStringLiteral("Rate limited"), message);
        if (retryAfterSeconds)
            text += QStringLiteral(" retryAfterSeconds=") + secondsText(*retryAfterSeconds);
        return text;
    }
    case Case::invalidResponse: return QStringLiteral("Invalid response: ") + message.value_or(QString());
    case Case::notFound: return withMessage(QStringLiteral("Not found"), message);
    }
    return {};
}

std::optional<double> CameraRemoteError::parseRetryAfter(const std::map<QString, QString>& lowerCaseHeaders)
{
    const auto it = lowerCaseHeaders.find(QStringLiteral("retry-after"));
    if (it == lowerCaseHeaders.end())
        return std::nullopt;
    const QByteArray text = nimbra::trimmedText(it->second).toLatin1();
    if (text.isEmpty())
        return std::nullopt;
    // from_chars takes no "+" and does take "inf" and "nan": the C locale's strtod does the
    // opposite for the sign and a header never means either.
    const char* begin = text.constData();
    const char* end = begin + text.size();
    const bool plus = *begin == '+';
    if (plus)
        ++begin;
    if (begin == end || (*begin == '-' && plus))
        return std::nullopt;
    double value = 0;
    const auto [at, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || at != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

CameraRemoteError CameraRemoteError::map(int statusCode, const QByteArray& body, const std::map<QString, QString>& lowerCaseHeaders)
{
    QString message = nimbra::httpStatusPhrase(statusCode);
    std::optional<QString> code;
    if (const auto json = nimbra::json::ExactJsonValue::read(body)) {
        if (const auto response = CameraRemoteErrorResponse::fromJson(*json)) {
            message = shownServiceText(response->displayMessage());
            code = response->code;
        }
    }
    if (code) {
        const QString upper = code->toUpper();
        for (const auto& [codes, errorCase] : codeGroups()) {
            if (codes.contains(upper)) {
                CameraRemoteError error{errorCase, message, std::nullopt, std::nullopt};
                if (errorCase == Case::rateLimited)
                    error.retryAfterSeconds = parseRetryAfter(lowerCaseHeaders);
                return error;
            }
        }
    }
    const bool namesHeadscale = message.contains(QStringLiteral("headscale"), Qt::CaseInsensitive);
    switch (statusCode) {
    case 401: return {Case::unauthorized, message, {}, {}};
    case 403: return {Case::membershipRejected, message, {}, {}};
    case 404: return {Case::notFound, message, {}, {}};
    case 409:
    case 410: return {Case::staleOperation, message, {}, {}};
    case 429: return {Case::rateLimited, message, {}, parseRetryAfter(lowerCaseHeaders)};
    case 502: return namesHeadscale ? CameraRemoteError{Case::headscaleUnknown, message, {}, {}} : network(502, message);
    case 503:
    case 504: return namesHeadscale ? CameraRemoteError{Case::headscaleUnreachable, message, {}, {}} : network(statusCode, message);
    default: return network(statusCode, message);
    }
}

QString CameraRemoteErrorResponse::displayMessage() const
{
    for (const auto* text : {&message, &error, &code}) {
        if (*text && !(*text)->isEmpty())
            return **text;
    }
    return QStringLiteral("Unknown backend error");
}

nimbra::json::Decoded<CameraRemoteErrorResponse> CameraRemoteErrorResponse::fromJson(const nimbra::json::ExactJsonValue& json)
{
    if (json.kind() != nimbra::json::ExactJsonValue::Kind::object)
        return std::unexpected(nimbra::json::wrongType(u""));
    CameraRemoteErrorResponse response;
    for (const auto& [key, field] : {std::pair{u"error", &CameraRemoteErrorResponse::error},
                                     std::pair{u"message", &CameraRemoteErrorResponse::message},
                                     std::pair{u"code", &CameraRemoteErrorResponse::code}}) {
        auto value = nimbra::json::exact::optionalString(json, key);
        if (!value)
            return std::unexpected(value.error());
        response.*field = *value;
    }
    return response;
}

} // namespace orlentis
