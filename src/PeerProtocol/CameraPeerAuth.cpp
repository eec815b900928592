#include "PeerProtocol/CameraPeerAuth.h"

#include "PeerProtocol/CameraPeerProtocolVersion.h"

#include <array>

namespace orlentis {

using nimbra::json::ExactJsonValue;
namespace exact = nimbra::json::exact;

namespace {

constexpr std::array<std::pair<CameraPeerAuthMethod, const char16_t*>, 4> kMethods = {{
    {CameraPeerAuthMethod::none, u"none"},
    {CameraPeerAuthMethod::bearerToken, u"bearerToken"},
    {CameraPeerAuthMethod::sharedSecretHMAC, u"sharedSecretHMAC"},
    {CameraPeerAuthMethod::signedNonce, u"signedNonce"},
}};

constexpr std::array<std::pair<CameraPeerAuthStatus, const char16_t*>, 5> kStatuses = {{
    {CameraPeerAuthStatus::notRequired, u"notRequired"},
    {CameraPeerAuthStatus::challengeRequired, u"challengeRequired"},
    {CameraPeerAuthStatus::credentialAccepted, u"credentialAccepted"},
    {CameraPeerAuthStatus::credentialRejected, u"credentialRejected"},
    {CameraPeerAuthStatus::expired, u"expired"},
}};

using CameraPeerJson::textOf;
using CameraPeerJson::valueOf;

} // namespace

QString cameraPeerAuthMethodText(CameraPeerAuthMethod method) { return textOf(kMethods, method); }
std::optional<CameraPeerAuthMethod> cameraPeerAuthMethodFromText(QStringView text) { return valueOf<CameraPeerAuthMethod>(kMethods, text); }
QString cameraPeerAuthStatusText(CameraPeerAuthStatus status) { return textOf(kStatuses, status); }
std::optional<CameraPeerAuthStatus> cameraPeerAuthStatusFromText(QStringView text) { return valueOf<CameraPeerAuthStatus>(kStatuses, text); }

CameraPeerEncoded CameraPeerAuthChallenge::toJson() const
{
    auto issued = CameraPeerJson::date(issuedAt);
    if (!issued)
        return issued;
    ExactJsonValue json = ExactJsonValue::object();
    json.insert(QStringLiteral("id"), CameraPeerJson::uuid(id));
    json.insert(QStringLiteral("method"), ExactJsonValue::string(cameraPeerAuthMethodText(method)));
    json.insert(QStringLiteral("nonce"), CameraPeerJson::bytes(nonce));
    json.insert(QStringLiteral("issuedAt"), std::move(*issued));
    if (expiresAt) {
        auto expires = CameraPeerJson::date(*expiresAt);
        if (!expires)
            return expires;
        json.insert(QStringLiteral("expiresAt"), std::move(*expires));
    }
    return json;
}

CameraPeerDecoded<CameraPeerAuthChallenge> CameraPeerAuthChallenge::fromJson(const ExactJsonValue& json)
{
    CameraPeerAuthChallenge challenge;
    const auto id = CameraPeerJson::requiredUuid(json, u"id");
    if (!id)
        return std::unexpected(id.error());
    challenge.id = *id;
    const auto method = CameraPeerJson::requiredEnum<CameraPeerAuthMethod>(json, u"method", cameraPeerAuthMethodFromText);
    if (!method)
        return std::unexpected(method.error());
    challenge.method = *method;
    auto nonce = exact::requiredBase64(json, u"nonce");
    if (!nonce)
        return std::unexpected(nonce.error());
    challenge.nonce = std::move(*nonce);
    const auto issued = CameraPeerJson::requiredDate(json, u"issuedAt");
    if (!issued)
        return std::unexpected(issued.error());
    challenge.issuedAt = *issued;
    const auto expires = CameraPeerJson::optionalDate(json, u"expiresAt");
    if (!expires)
        return std::unexpected(expires.error());
    challenge.expiresAt = *expires;
    return challenge;
}

CameraPeerEncoded CameraPeerAuthCredential::toJson() const
{
    auto issued = CameraPeerJson::date(issuedAt);
    if (!issued)
        return issued;
    ExactJsonValue json = ExactJsonValue::object();
    json.insert(QStringLiteral("method"), ExactJsonValue::string(cameraPeerAuthMethodText(method)));
    if (challengeID)
        json.insert(QStringLiteral("challengeID"), CameraPeerJson::uuid(*challengeID));
    if (nonce)
        json.insert(QStringLiteral("nonce"), CameraPeerJson::bytes(*nonce));
    json.insert(QStringLiteral("credential"), CameraPeerJson::bytes(credential));
    json.insert(QStringLiteral("issuedAt"), std::move(*issued));
    return json;
}

CameraPeerDecoded<CameraPeerAuthCredential> CameraPeerAuthCredential::fromJson(const ExactJsonValue& json)
{
    CameraPeerAuthCredential credential;
    const auto method = CameraPeerJson::requiredEnum<CameraPeerAuthMethod>(json, u"method", cameraPeerAuthMethodFromText);
    if (!method)
        return std::unexpected(method.error());
    credential.method = *method;
    const auto challengeID = CameraPeerJson::optionalUuid(json, u"challengeID");
    if (!challengeID)
        return std::unexpected(challengeID.error());
    credential.challengeID = *challengeID;
    auto nonce = CameraPeerJson::optionalBytes(json, u"nonce");
    if (!nonce)
        return std::unexpected(nonce.error());
    credential.nonce = std::move(*nonce);
    auto bytes = exact::requiredBase64(json, u"credential");
    if (!bytes)
        return std::unexpected(bytes.error());
    credential.credential = std::move(*bytes);
    const auto issued = CameraPeerJson::requiredDate(json, u"issuedAt");
    if (!issued)
        return std::unexpected(issued.error());
    credential.issuedAt = *issued;
    return credential;
}

CameraPeerEncoded CameraPeerAuthOffer::toJson() const
{
    ExactJsonValue json = ExactJsonValue::object();
    ExactJsonValue methods = ExactJsonValue::array();
    for (const CameraPeerAuthMethod method : supportedMethods)
        methods.append(ExactJsonValue::string(cameraPeerAuthMethodText(method)));
    json.insert(QStringLiteral("supportedMethods"), std::move(methods));
    if (preferredMethod)
        json.insert(QStringLiteral("preferredMethod"), ExactJsonValue::string(cameraPeerAuthMethodText(*preferredMethod)));
    if (challenge) {
        auto nested = challenge->toJson();
        if (!nested)
            return nested;
        json.insert(QStringLiteral("challenge"), std::move(*nested));
    }
    return json;
}

CameraPeerDecoded<CameraPeerAuthOffer> CameraPeerAuthOffer::fromJson(const ExactJsonValue& json)
{
    CameraPeerAuthOffer offer;
    const auto methods = exact::requiredArray(json, u"supportedMethods");
    if (!methods)
        return std::unexpected(methods.error());
    for (const ExactJsonValue& text : (*methods)->elements()) {
        const auto method = text.kind() == ExactJsonValue::Kind::string ? cameraPeerAuthMethodFromText(text.stringValue()) : std::nullopt;
        if (!method)
            return std::unexpected(nimbra::json::invalidValue(u"supportedMethods"));
        offer.supportedMethods.push_back(*method);
    }
    if (json.member(u"preferredMethod")) {
        const auto preferred = CameraPeerJson::requiredEnum<CameraPeerAuthMethod>(json, u"preferredMethod", cameraPeerAuthMethodFromText);
        if (!preferred)
            return std::unexpected(preferred.error());
        offer.preferredMethod = *preferred;
    }
    if (json.member(u"challenge")) {
        auto challenge = cameraPeerNested<CameraPeerAuthChallenge>(json, u"challenge");
        if (!challenge)
            return std::unexpected(challenge.error());
        offer.challenge = std::move(*challenge);
    }
    return offer;
}

} // namespace orlentis
