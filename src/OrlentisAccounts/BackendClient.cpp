#include "OrlentisAccounts/BackendClient.h"

#include "NimbraTransport/QtNetworkTransport.h"
#include "OrlentisAccounts/DeviceName.h"

#include <QJsonObject>

namespace orlentis {

using nimbra::NimbraClient;

BackendClient::BackendClient(BackendConfiguration configuration, nimbra::ClientIdentity identity,
                             std::shared_ptr<nimbra::NimbraTransport> transport)
    : m_configuration(std::move(configuration)),
      m_nimbra(m_configuration.nimbra, std::move(identity),
               transport ? std::move(transport) : std::make_shared<nimbra::QtNetworkTransport>(),
               [] { return true; })
{
}

BackendError BackendClient::backendError(const nimbra::NimbraClientError& error)
{
    if (error.isCancelled())
        return BackendError::cancelled();
    if (const auto service = error.serviceError()) {
        switch (service->kind()) {
        case nimbra::NimbraError::Kind::status: return BackendError::status(service->statusCode());
        case nimbra::NimbraError::Kind::transport: return BackendError::transport(service->transportDescription());
        case nimbra::NimbraError::Kind::invalidResponse: return BackendError::invalidResponse();
        }
    }
    return BackendError::transport(QStringLiteral("the request could not be formed"));
}

template <typename T>
BackendClient::Task<T> BackendClient::converted(NimbraClient::Task<T> task)
{
    auto answered = co_await std::move(task);
    if (!answered)
        co_return std::unexpected(backendError(answered.error()));
    if constexpr (std::is_void_v<T>)
        co_return {};
    else
        co_return std::move(*answered);
}

std::optional<QString> BackendClient::acceptedEnrollmentToken(const std::optional<QString>& token)
{
    if (!token)
        return std::nullopt;
    const QString trimmed = token->trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 200 || trimmed.contains(u'$'))
        return std::nullopt;
    for (const QChar c : trimmed) {
        if (c.isSpace())
            return std::nullopt;
    }
    return trimmed;
}

std::optional<QString> BackendClient::acceptedSerialNumber(const std::optional<QString>& serial)
{
    if (!serial)
        return std::nullopt;
    const QString trimmed = serial->trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 32)
        return std::nullopt;
    for (const QChar c : trimmed) {
        const bool alphanumeric = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        if (!alphanumeric)
            return std::nullopt;
    }
    return trimmed;
}

BackendClient::Task<CheckInResponse> BackendClient::checkIn(DeviceDescription device, std::optional<QString> token,
                                                            std::optional<QString> enrollmentToken,
                                                            std::optional<QString> serialNumber,
                                                            std::optional<QJsonObject> deployment) const
{
    QJsonObject body{
        {QStringLiteral("deviceID"), device.id},
        {QStringLiteral("model"), device.model},
        {QStringLiteral("osVersion"), device.osVersion},
        {QStringLiteral("locale"), device.locale},
        {QStringLiteral("name"), device.name},
    };
    if (const auto accepted = acceptedEnrollmentToken(enrollmentToken))
        body.insert(QStringLiteral("enrollmentToken"), *accepted);
    if (const auto accepted = acceptedSerialNumber(serialNumber))
        body.insert(QStringLiteral("serialNumber"), *accepted);
    if (deployment)
        body.insert(QStringLiteral("deployment"), *deployment);
    return converted(m_nimbra.call<CheckInResponse>(NimbraClient::Request{.path = QStringLiteral("devices/check-in"),
                                                                          .method = QStringLiteral("POST"),
                                                                          .token = std::move(token),
                                                                          .body = QJsonValue(body)}));
}

BackendClient::Task<AccountSummary> BackendClient::signIn(QString identityToken, QString nonce, QString sessionToken,
                                                          QString deviceID, QString name,
                                                          std::optional<QString> authorizationCode) const
{
    QJsonObject body{
        {QStringLiteral("identityToken"), identityToken}, {QStringLiteral("nonce"), nonce},
        {QStringLiteral("sessionToken"), sessionToken},   {QStringLiteral("deviceID"), deviceID},
        {QStringLiteral("name"), name},
    };
    if (authorizationCode)
        body.insert(QStringLiteral("authorizationCode"), *authorizationCode);
    return converted(m_nimbra.call<AccountSummary>(NimbraClient::Request{
        .path = QStringLiteral("account/sign-in"), .method = QStringLiteral("POST"), .body = QJsonValue(body)}));
}

BackendClient::Task<QUrl> BackendClient::startAppleSignIn(QString state, QString nonceHash, QString verifierHash,
                                                          QString deviceID) const
{
    return converted(m_nimbra.startAppleSignIn(std::move(state), std::move(nonceHash), std::move(verifierHash),
                                               std::move(deviceID)));
}

BackendClient::Task<AppleWebSignInResult> BackendClient::completeAppleSignIn(QString state, QString ticket,
                                                                             QString verifier,
                                                                             QString sessionToken) const
{
    const QJsonObject body{
        {QStringLiteral("state"), state},
        {QStringLiteral("ticket"), ticket},
        {QStringLiteral("verifier"), verifier},
        {QStringLiteral("sessionToken"), sessionToken},
    };
    return converted(m_nimbra.call<AppleWebSignInResult>(NimbraClient::Request{
        .path = QStringLiteral("auth/apple/complete"), .method = QStringLiteral("POST"), .body = QJsonValue(body)}));
}

BackendClient::Task<void> BackendClient::signOut(QString token) const
{
    return converted(m_nimbra.signOut(std::move(token)));
}

BackendClient::Task<void> BackendClient::deleteAccount(QString token) const
{
    return converted(m_nimbra.deleteAccount(std::move(token)));
}

BackendClient::Task<DeviceInventory> BackendClient::deviceInventory(QString token) const
{
    return converted(m_nimbra.call<DeviceInventory>(
        NimbraClient::Request{.path = QString::fromUtf16(inventoryPath), .token = std::move(token)}));
}

BackendClient::Task<DeviceInventory> BackendClient::renameDevice(QString token, QString deviceID, QString name) const
{
    const QJsonObject body{{QStringLiteral("deviceID"), deviceID}, {QStringLiteral("name"), DeviceName::trimmed(name)}};
    return converted(m_nimbra.call<DeviceInventory>(NimbraClient::Request{.path = QStringLiteral("devices/rename"),
                                                                          .method = QStringLiteral("POST"),
                                                                          .token = std::move(token),
                                                                          .body = QJsonValue(body)}));
}

BackendClient::Task<DeviceInventory> BackendClient::removeDevice(QString token, QString deviceID) const
{
    const QJsonObject body{{QStringLiteral("deviceID"), deviceID}};
    return converted(m_nimbra.call<DeviceInventory>(NimbraClient::Request{.path = QStringLiteral("devices/remove"),
                                                                          .method = QStringLiteral("POST"),
                                                                          .token = std::move(token),
                                                                          .body = QJsonValue(body)}));
}

} // namespace orlentis
