#include "PeerProtocol/CameraPeerHandshake.h"

#include <array>

namespace orlentis {

using nimbra::json::ExactJsonValue;
namespace exact = nimbra::json::exact;

namespace {

constexpr std::array<std::pair<CameraPeerHandshakeStatus, const char16_t*>, 4> kStatuses = {{
    {CameraPeerHandshakeStatus::accepted, u"accepted"},
    {CameraPeerHandshakeStatus::authenticationRequired, u"authenticationRequired"},
    {CameraPeerHandshakeStatus::rejected, u"rejected"},
    {CameraPeerHandshakeStatus::incompatibleProtocol, u"incompatibleProtocol"},
}};

// A present optional record, decoded with its own rules; absent or null reads as absent.
template <typename Record>
CameraPeerDecoded<std::optional<Record>> optionalNested(const ExactJsonValue& json, QStringView key)
{
    if (!json.member(key))
        return std::optional<Record>();
    auto record = cameraPeerNested<Record>(json, key);
    if (!record)
        return std::unexpected(record.error());
    return std::optional<Record>(std::move(*record));
}

template <typename Record>
CameraPeerDecoded<Record> nestedFailure(const ExactJsonValue& json, QStringView key)
{
    const auto object = exact::requiredObject(json, key);
    if (!object)
        return std::unexpected(object.error());
    auto record = Record::fromJson(**object);
    if (!record)
        return std::unexpected(nimbra::json::nested(record.error(), key));
    return std::move(*record);
}

bool insertEncoded(ExactJsonValue& json, const QString& key, CameraPeerEncoded value, QString& error)
{
    if (!value) {
        error = value.error();
        return false;
    }
    json.insert(key, std::move(*value));
    return true;
}

} // namespace

QString cameraPeerHandshakeStatusText(CameraPeerHandshakeStatus status)
{
    for (const auto& [entry, text] : kStatuses) {
        if (entry == status)
            return QString::fromUtf16(text);
    }
    return {};
}

std::optional<CameraPeerHandshakeStatus> cameraPeerHandshakeStatusFromText(QStringView text)
{
    for (const auto& [entry, name] : kStatuses) {
        if (text == QStringView(name))
            return entry;
    }
    return std::nullopt;
}

std::expected<CameraPeerProtocolVersion, CameraPeerFailure>
CameraPeerHandshakeRequest::validateCompatibility(const CameraPeerProtocolDescriptor& local) const
{
    return protocolDescriptor.validateCompatibility(local);
}

std::expected<CameraPeerProtocolVersion, CameraPeerFailure>
CameraPeerHandshakeResponse::validateCompatibility(const CameraPeerProtocolDescriptor& local) const
{
    const auto negotiated = protocolDescriptor.validateCompatibility(local);
    if (!negotiated || status != CameraPeerHandshakeStatus::accepted)
        return negotiated;
    if (!selectedProtocolVersion)
        return std::unexpected(CameraPeerFailure{CameraPeerErrorCode::validationFailed,
                                                 QStringLiteral("Accepted handshake response must include a selected protocol version"),
                                                 QStringLiteral("selectedProtocolVersion"), std::nullopt, {}});
    const QString field = QStringLiteral("selectedProtocolVersion");
    if (auto checked = local.supportedVersions.validate(*selectedProtocolVersion, field); !checked)
        return std::unexpected(checked.error());
    if (auto checked = protocolDescriptor.supportedVersions.validate(*selectedProtocolVersion, field); !checked)
        return std::unexpected(checked.error());
    const auto& selected = *selectedProtocolVersion;
    if (selected.major == local.version.major && selected.major == protocolDescriptor.version.major)
        return selected;
    return std::unexpected(CameraPeerFailure{
        CameraPeerErrorCode::unsupportedProtocolVersion,
        QStringLiteral("Selected protocol version %1 is not wire-compatible with local %2 and remote %3")
            .arg(selected.description(), local.version.description(), protocolDescriptor.version.description()),
        field,
        std::nullopt,
        {{QStringLiteral("selected"), selected.description()},
         {QStringLiteral("local"), local.version.description()},
         {QStringLiteral("remote"), protocolDescriptor.version.description()}}});
}

CameraPeerEncoded CameraPeerHandshakeRequest::toJson() const
{
    ExactJsonValue json = ExactJsonValue::object();
    QString error;
    json.insert(QStringLiteral("id"), CameraPeerJson::uuid(id));
    json.insert(QStringLiteral("protocolDescriptor"), protocolDescriptor.toJson());
    json.insert(QStringLiteral("peer"), peer.toJson());
    if (!insertEncoded(json, QStringLiteral("authOffer"), authOffer.toJson(), error)
        || !insertEncoded(json, QStringLiteral("sentAt"), CameraPeerJson::date(sentAt), error))
        return std::unexpected(error);
    if (requestedSessionID)
        json.insert(QStringLiteral("requestedSessionID"), ExactJsonValue::string(*requestedSessionID));
    return json;
}

CameraPeerDecoded<CameraPeerHandshakeRequest> CameraPeerHandshakeRequest::fromJson(const ExactJsonValue& json)
{
    CameraPeerHandshakeRequest request;
    const auto id = CameraPeerJson::requiredUuid(json, u"id");
    if (!id)
        return std::unexpected(id.error());
    request.id = *id;
    auto protocol = cameraPeerNested<CameraPeerProtocolDescriptor>(json, u"protocolDescriptor");
    if (!protocol)
        return std::unexpected(protocol.error());
    request.protocolDescriptor = std::move(*protocol);
    auto peer = cameraPeerNested<CameraPeerDescriptor>(json, u"peer");
    if (!peer)
        return std::unexpected(peer.error());
    request.peer = std::move(*peer);
    auto offer = cameraPeerNested<CameraPeerAuthOffer>(json, u"authOffer");
    if (!offer)
        return std::unexpected(offer.error());
    request.authOffer = std::move(*offer);
    const auto session = exact::optionalString(json, u"requestedSessionID");
    if (!session)
        return std::unexpected(session.error());
    request.requestedSessionID = *session;
    const auto sent = CameraPeerJson::requiredDate(json, u"sentAt");
    if (!sent)
        return std::unexpected(sent.error());
    request.sentAt = *sent;
    return request;
}

CameraPeerEncoded CameraPeerHandshakeResponse::toJson() const
{
    ExactJsonValue json = ExactJsonValue::object();
    QString error;
    json.insert(QStringLiteral("id"), CameraPeerJson::uuid(id));
    json.insert(QStringLiteral("requestID"), CameraPeerJson::uuid(requestID));
    json.insert(QStringLiteral("status"), ExactJsonValue::string(cameraPeerHandshakeStatusText(status)));
    json.insert(QStringLiteral("protocolDescriptor"), protocolDescriptor.toJson());
    if (selectedProtocolVersion)
        json.insert(QStringLiteral("selectedProtocolVersion"), selectedProtocolVersion->toJson());
    if (peer)
        json.insert(QStringLiteral("peer"), peer->toJson());
    json.insert(QStringLiteral("authStatus"), ExactJsonValue::string(cameraPeerAuthStatusText(authStatus)));
    if (authChallenge && !insertEncoded(json, QStringLiteral("authChallenge"), authChallenge->toJson(), error))
        return std::unexpected(error);
    if (sessionID)
        json.insert(QStringLiteral("sessionID"), ExactJsonValue::string(*sessionID));
    if (failure)
        json.insert(QStringLiteral("failure"), failure->toJson());
    if (!insertEncoded(json, QStringLiteral("sentAt"), CameraPeerJson::date(sentAt), error))
        return std::unexpected(error);
    return json;
}

CameraPeerDecoded<CameraPeerHandshakeResponse> CameraPeerHandshakeResponse::fromJson(const ExactJsonValue& json)
{
    CameraPeerHandshakeResponse response;
    const auto id = CameraPeerJson::requiredUuid(json, u"id");
    if (!id)
        return std::unexpected(id.error());
    response.id = *id;
    const auto requestID = CameraPeerJson::requiredUuid(json, u"requestID");
    if (!requestID)
        return std::unexpected(requestID.error());
    response.requestID = *requestID;
    const auto status = CameraPeerJson::requiredEnum<CameraPeerHandshakeStatus>(json, u"status", cameraPeerHandshakeStatusFromText);
    if (!status)
        return std::unexpected(status.error());
    response.status = *status;
    auto protocol = cameraPeerNested<CameraPeerProtocolDescriptor>(json, u"protocolDescriptor");
    if (!protocol)
        return std::unexpected(protocol.error());
    response.protocolDescriptor = std::move(*protocol);
    auto selected = optionalNested<CameraPeerProtocolVersion>(json, u"selectedProtocolVersion");
    if (!selected)
        return std::unexpected(selected.error());
    response.selectedProtocolVersion = *selected;
    auto peer = optionalNested<CameraPeerDescriptor>(json, u"peer");
    if (!peer)
        return std::unexpected(peer.error());
    response.peer = std::move(*peer);
    const auto auth = CameraPeerJson::requiredEnum<CameraPeerAuthStatus>(json, u"authStatus", cameraPeerAuthStatusFromText);
    if (!auth)
        return std::unexpected(auth.error());
    response.authStatus = *auth;
    auto challenge = optionalNested<CameraPeerAuthChallenge>(json, u"authChallenge");
    if (!challenge)
        return std::unexpected(challenge.error());
    response.authChallenge = std::move(*challenge);
    const auto session = exact::optionalString(json, u"sessionID");
    if (!session)
        return std::unexpected(session.error());
    response.sessionID = *session;
    if (json.member(u"failure")) {
        auto failure = nestedFailure<CameraPeerFailure>(json, u"failure");
        if (!failure)
            return std::unexpected(failure.error());
        response.failure = std::move(*failure);
    }
    const auto sent = CameraPeerJson::requiredDate(json, u"sentAt");
    if (!sent)
        return std::unexpected(sent.error());
    response.sentAt = *sent;
    return response;
}

} // namespace orlentis
