#include "PeerProtocol/CameraPeerFailure.h"

namespace orlentis {

using nimbra::json::ExactJsonValue;
namespace exact = nimbra::json::exact;

namespace {

constexpr std::array<std::pair<CameraPeerErrorCode, const char16_t*>, 17> kCodes = {{
    {CameraPeerErrorCode::invalidMessage, u"invalidMessage"},
    {CameraPeerErrorCode::invalidStreamID, u"invalidStreamID"},
    {CameraPeerErrorCode::messageTooLarge, u"messageTooLarge"},
    {CameraPeerErrorCode::unsupportedContentType, u"unsupportedContentType"},
    {CameraPeerErrorCode::unsupportedProtocolVersion, u"unsupportedProtocolVersion"},
    {CameraPeerErrorCode::protocolNameMismatch, u"protocolNameMismatch"},
    {CameraPeerErrorCode::authenticationRequired, u"authenticationRequired"},
    {CameraPeerErrorCode::authenticationFailed, u"authenticationFailed"},
    {CameraPeerErrorCode::authorizationDenied, u"authorizationDenied"},
    {CameraPeerErrorCode::transportUnavailable, u"transportUnavailable"},
    {CameraPeerErrorCode::streamNotFound, u"streamNotFound"},
    {CameraPeerErrorCode::mediaUnavailable, u"mediaUnavailable"},
    {CameraPeerErrorCode::serializationFailed, u"serializationFailed"},
    {CameraPeerErrorCode::timeout, u"timeout"},
    {CameraPeerErrorCode::cancelled, u"cancelled"},
    {CameraPeerErrorCode::validationFailed, u"validationFailed"},
    {CameraPeerErrorCode::unknown, u"unknown"},
}};

} // namespace

QString cameraPeerErrorCodeText(CameraPeerErrorCode code)
{
    for (const auto& [value, text] : kCodes) {
        if (value == code)
            return QString::fromUtf16(text);
    }
    return {};
}

std::optional<CameraPeerErrorCode> cameraPeerErrorCodeFromText(QStringView text)
{
    for (const auto& [value, name] : kCodes) {
        if (text == QStringView(name))
            return value;
    }
    return std::nullopt;
}

QString CameraPeerFailure::errorDescription() const
{
    return field ? *field + QStringLiteral(": ") + message : message;
}

ExactJsonValue CameraPeerFailure::toJson() const
{
    ExactJsonValue json = ExactJsonValue::object();
    json.insert(QStringLiteral("code"), ExactJsonValue::string(cameraPeerErrorCodeText(code)));
    json.insert(QStringLiteral("message"), ExactJsonValue::string(message));
    if (field)
        json.insert(QStringLiteral("field"), ExactJsonValue::string(*field));
    if (retryAfterMilliseconds)
        json.insert(QStringLiteral("retryAfterMilliseconds"), ExactJsonValue::integer(*retryAfterMilliseconds));
    ExactJsonValue detailsJson = ExactJsonValue::object();
    for (const auto& [key, value] : details)
        detailsJson.insert(key, ExactJsonValue::string(value));
    json.insert(QStringLiteral("details"), std::move(detailsJson));
    return json;
}

nimbra::json::Decoded<CameraPeerFailure> CameraPeerFailure::fromJson(const ExactJsonValue& json)
{
    CameraPeerFailure failure;
    const auto codeText = exact::requiredString(json, u"code");
    if (!codeText)
        return std::unexpected(codeText.error());
    const auto code = cameraPeerErrorCodeFromText(*codeText);
    if (!code)
        return std::unexpected(nimbra::json::invalidValue(u"code"));
    failure.code = *code;
    auto message = exact::requiredString(json, u"message");
    if (!message)
        return std::unexpected(message.error());
    failure.message = *message;
    auto field = exact::optionalString(json, u"field");
    if (!field)
        return std::unexpected(field.error());
    failure.field = *field;
    auto retry = exact::optionalInt64(json, u"retryAfterMilliseconds");
    if (!retry)
        return std::unexpected(retry.error());
    failure.retryAfterMilliseconds = *retry;
    const auto details = exact::requiredObject(json, u"details");
    if (!details)
        return std::unexpected(details.error());
    for (const auto& [key, value] : (*details)->members()) {
        if (value.kind() != ExactJsonValue::Kind::string)
            return std::unexpected(nimbra::json::nested(nimbra::json::wrongType(key), u"details"));
        failure.details.insert_or_assign(key, value.stringValue());
    }
    return failure;
}

} // namespace orlentis
