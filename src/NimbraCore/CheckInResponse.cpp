#include "NimbraCore/CheckInResponse.h"

#include "NimbraCore/JsonFieldReader.h"
#include "NimbraCore/NimbraLogger.h"

#include <array>
#include <utility>

namespace nimbra {

namespace {

constexpr std::array<std::pair<CheckInResponse::Session, const char16_t*>, 4> kSessionTexts{{
    {CheckInResponse::Session::none, u"none"},
    {CheckInResponse::Session::valid, u"valid"},
    {CheckInResponse::Session::expired, u"expired"},
    {CheckInResponse::Session::revoked, u"revoked"},
}};

const NimbraLogger& transportLog()
{
    static const NimbraLogger log(QStringLiteral("transport"));
    return log;
}

} // namespace

QString CheckInResponse::rawValue(Session session)
{
    for (const auto& [value, text] : kSessionTexts) {
        if (value == session)
            return QString::fromUtf16(text);
    }
    return {};
}

std::optional<CheckInResponse::Session> CheckInResponse::sessionFromRawValue(QStringView text)
{
    for (const auto& [value, raw] : kSessionTexts) {
        if (text == QStringView(raw))
            return value;
    }
    return std::nullopt;
}

json::Decoded<CheckInResponse::Session> CheckInResponse::sessionFromJson(const QJsonValue& value)
{
    if (!value.isString())
        return std::unexpected(json::wrongType(u""));
    if (const auto session = sessionFromRawValue(value.toString()))
        return *session;
    return std::unexpected(json::invalidValue(u""));
}

json::Decoded<CheckInResponse> CheckInResponse::fromJson(const QJsonObject& object)
{
    auto status = ServiceStatus::fromJson(object);
    if (!status)
        return std::unexpected(status.error());
    const auto sessionText = json::requiredString(object, u"session");
    if (!sessionText)
        return std::unexpected(sessionText.error());
    auto session = sessionFromRawValue(*sessionText);
    if (!session) {
        transportLog().warning(QStringLiteral("A session state this version does not recognise was read as none"));
        session = Session::none;
    }
    json::FieldReader read(object);
    return read.finish(CheckInResponse{
        .status = std::move(*status),
        .session = *session,
        .account = read.optionalRecord<AccountSummary>(u"account"),
    });
}

} // namespace nimbra
