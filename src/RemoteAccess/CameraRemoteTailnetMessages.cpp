#include "RemoteAccess/CameraRemoteTailnetMessages.h"

#include "NimbraCore/UnicodeText.h"

#include <array>

namespace orlentis {

using nimbra::json::DecodeError;
using nimbra::json::Decoded;
using nimbra::json::ExactJsonValue;
namespace exact = nimbra::json::exact;

namespace {

constexpr std::array<std::pair<CameraRemoteTailnetNodeState, const char16_t*>, 6> kStates = {{
    {CameraRemoteTailnetNodeState::unknown, u"unknown"},
    {CameraRemoteTailnetNodeState::absent, u"absent"},
    {CameraRemoteTailnetNodeState::pending, u"pending"},
    {CameraRemoteTailnetNodeState::joined, u"joined"},
    {CameraRemoteTailnetNodeState::expired, u"expired"},
    {CameraRemoteTailnetNodeState::revoked, u"revoked"},
}};

void putOptional(ExactJsonValue& json, const QString& key, const std::optional<QString>& value)
{
    if (value)
        json.insert(key, ExactJsonValue::string(*value));
}

// The first non-blank text under the keys, as received; blanks and absence each fail with
// their own reason, naming the first key.
Decoded<QString> requiredText(const ExactJsonValue& json, std::initializer_list<QStringView> keys, QStringView name)
{
    bool sawBlank = false;
    for (const QStringView key : keys) {
        const auto value = exact::optionalString(json, key);
        if (!value)
            return std::unexpected(value.error());
        if (!*value)
            continue;
        if (nimbra::isBlankText(**value)) {
            sawBlank = true;
            continue;
        }
        return **value;
    }
    const QStringView first = *keys.begin();
    if (sawBlank)
        return std::unexpected(DecodeError{first.toString(), QStringLiteral("Required ") + name.toString() + QStringLiteral(" must not be empty")});
    return std::unexpected(DecodeError{first.toString(), QStringLiteral("Missing required ") + name.toString()});
}

Decoded<std::optional<QString>> optionalNamespace(const ExactJsonValue& json)
{
    const auto value = exact::optionalString(json, u"namespace");
    if (!value)
        return std::unexpected(value.error());
    if (*value && nimbra::isBlankText(**value))
        return std::unexpected(DecodeError{QStringLiteral("namespace"), QStringLiteral("namespace must not be empty")});
    return *value;
}

} // namespace

QString cameraRemoteTailnetNodeStateText(CameraRemoteTailnetNodeState state)
{
    for (const auto& [entry, text] : kStates) {
        if (entry == state)
            return QString::fromUtf16(text);
    }
    return {};
}

std::optional<CameraRemoteTailnetNodeState> cameraRemoteTailnetNodeStateFromText(QStringView text)
{
    for (const auto& [entry, name] : kStates) {
        if (text == QStringView(name))
            return entry;
    }
    return std::nullopt;
}

Decoded<CameraRemoteHealthResponse> CameraRemoteHealthResponse::fromJson(const ExactJsonValue& json)
{
    const auto ok = exact::requiredBool(json, u"ok");
    if (!ok)
        return std::unexpected(ok.error());
    const auto build = exact::optionalString(json, u"build");
    if (!build)
        return std::unexpected(build.error());
    const auto reachable = exact::optionalBool(json, u"headscaleReachable");
    if (!reachable)
        return std::unexpected(reachable.error());
    return CameraRemoteHealthResponse{*ok, *build, *reachable};
}

ExactJsonValue CameraRemoteTailnetProvisionRequest::toJson() const
{
    ExactJsonValue json = ExactJsonValue::object();
    putOptional(json, QStringLiteral("spaceID"), spaceID);
    json.insert(QStringLiteral("clientDeviceID"), ExactJsonValue::string(clientDeviceID));
    putOptional(json, QStringLiteral("headscaleNodeID"), headscaleNodeID);
    putOptional(json, QStringLiteral("rendezvousToken"), rendezvousToken);
    return json;
}

ExactJsonValue CameraRemoteTailnetRevokeRequest::toJson() const
{
    ExactJsonValue json = ExactJsonValue::object();
    putOptional(json, QStringLiteral("spaceID"), spaceID);
    json.insert(QStringLiteral("clientDeviceID"), ExactJsonValue::string(clientDeviceID));
    return json;
}

ExactJsonValue CameraRemoteTailnetProvisionResponse::toJson() const
{
    ExactJsonValue json = ExactJsonValue::object();
    json.insert(QStringLiteral("coordinationURL"), ExactJsonValue::string(coordinationURL));
    json.insert(QStringLiteral("preAuthKey"), ExactJsonValue::string(preAuthKey));
    json.insert(QStringLiteral("namespace"), ExactJsonValue::string(namespaceName));
    json.insert(QStringLiteral("expiresAt"), ExactJsonValue::integer(expiresAt));
    return json;
}

Decoded<CameraRemoteTailnetProvisionResponse> CameraRemoteTailnetProvisionResponse::fromJson(const ExactJsonValue& json)
{
    if (json.kind() != ExactJsonValue::Kind::object)
        return std::unexpected(nimbra::json::wrongType(u""));
    CameraRemoteTailnetProvisionResponse response;
    auto coordination = requiredText(json, {u"coordinationURL", u"loginServer"}, u"coordinationURL");
    if (!coordination)
        return std::unexpected(coordination.error());
    response.coordinationURL = *coordination;
    auto key = requiredText(json, {u"preAuthKey", u"authKey"}, u"preAuthKey");
    if (!key)
        return std::unexpected(key.error());
    response.preAuthKey = *key;
    const auto top = optionalNamespace(json);
    if (!top)
        return std::unexpected(top.error());
    std::optional<QString> nested;
    if (const ExactJsonValue* tailnet = json.member(u"tailnet"); tailnet && tailnet->kind() == ExactJsonValue::Kind::object) {
        const auto inner = optionalNamespace(*tailnet);
        if (!inner)
            return std::unexpected(nimbra::json::nested(inner.error(), u"tailnet"));
        nested = *inner;
    }
    if (*top)
        response.namespaceName = **top;
    else if (nested)
        response.namespaceName = *nested;
    else
        return std::unexpected(DecodeError{QStringLiteral("namespace"), QStringLiteral("Missing required non-empty namespace")});
    const ExactJsonValue* expires = json.member(u"expiresAt");
    if (!expires)
        return std::unexpected(DecodeError{QStringLiteral("expiresAt"), QStringLiteral("Missing required expiresAt")});
    const auto value = exact::requiredInt64(json, u"expiresAt");
    if (!value)
        return std::unexpected(value.error());
    response.expiresAt = *value;
    return response;
}

Decoded<CameraRemoteTailnetRepairResponse> CameraRemoteTailnetRepairResponse::fromJson(const ExactJsonValue& json)
{
    const auto stateText = exact::optionalString(json, u"state");
    if (!stateText)
        return std::unexpected(stateText.error());
    CameraRemoteTailnetRepairResponse response;
    if (!*stateText) {
        auto provision = CameraRemoteTailnetProvisionResponse::fromJson(json);
        if (!provision)
            return std::unexpected(provision.error());
        response.state = CameraRemoteTailnetNodeState::joined;
        response.provision = std::move(*provision);
        return response;
    }
    const auto state = cameraRemoteTailnetNodeStateFromText(**stateText);
    if (!state)
        return std::unexpected(nimbra::json::invalidValue(u"state"));
    response.state = *state;
    const auto provision = exact::optionalObject(json, u"provision");
    if (!provision)
        return std::unexpected(provision.error());
    if (*provision) {
        auto nested = CameraRemoteTailnetProvisionResponse::fromJson(**provision);
        if (!nested)
            return std::unexpected(nimbra::json::nested(nested.error(), u"provision"));
        response.provision = std::move(*nested);
    }
    for (const auto& [key, field] : {std::pair{u"repairedAt", &CameraRemoteTailnetRepairResponse::repairedAt},
                                     std::pair{u"message", &CameraRemoteTailnetRepairResponse::message}}) {
        const auto value = exact::optionalString(json, key);
        if (!value)
            return std::unexpected(value.error());
        response.*field = *value;
    }
    return response;
}

Decoded<CameraRemoteTailnetRevokeResponse> CameraRemoteTailnetRevokeResponse::fromJson(const ExactJsonValue& json)
{
    const auto revoked = exact::optionalBool(json, u"revoked");
    if (!revoked)
        return std::unexpected(revoked.error());
    const ExactJsonValue* source = &json;
    CameraRemoteTailnetRevokeResponse response;
    if (*revoked) {
        response.revoked = **revoked;
    } else {
        const auto tailnet = exact::requiredObject(json, u"tailnet");
        if (!tailnet)
            return std::unexpected(tailnet.error());
        source = *tailnet;
        const auto status = exact::optionalString(*source, u"status");
        if (!status)
            return std::unexpected(nimbra::json::nested(status.error(), u"tailnet"));
        response.revoked = *status == QStringLiteral("revoked");
    }
    const auto at = exact::optionalString(*source, u"revokedAt");
    if (!at)
        return std::unexpected(at.error());
    response.revokedAt = *at;
    const auto name = exact::optionalString(*source, u"namespace");
    if (!name)
        return std::unexpected(name.error());
    response.namespaceName = *name;
    return response;
}

} // namespace orlentis
