#include "OrlentisAccounts/BackendClient.h"

#include "NimbraTransport/QtNetworkTransport.h"
#include "OrlentisAccounts/DeviceName.h"

#include <QJsonObject>

#include <algorithm>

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
    return EnrollmentField::token(token);
}

std::optional<QString> BackendClient::acceptedSerialNumber(const std::optional<QString>& serial)
{
    return EnrollmentField::serialNumber(serial);
}

BackendClient::Task<CheckInResponse> BackendClient::checkIn(DeviceDescription device, std::optional<QString> token,
                                                            std::optional<QString> enrollmentToken,
                                                            std::optional<QString> serialNumber,
                                                            std::optional<DeploymentStatus> deployment) const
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
    if (const auto accepted = deployment ? deployment->acceptedForCheckIn() : std::nullopt)
        body.insert(QStringLiteral("deployment"), accepted->toJson());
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

template <typename T>
BackendClient::Task<T> BackendClient::post(QString path, QString token, QJsonObject body) const
{
    return converted(m_nimbra.call<T>(NimbraClient::Request{
        .path = std::move(path), .method = QStringLiteral("POST"), .token = std::move(token), .body = QJsonValue(body)}));
}

BackendClient::Task<EnterpriseOrganizationList> BackendClient::enterpriseOrganizations(QString token) const
{
    return converted(m_nimbra.call<EnterpriseOrganizationList>(
        NimbraClient::Request{.path = QStringLiteral("enterprise/organizations"), .token = std::move(token)}));
}

BackendClient::Task<DeviceInventory> BackendClient::enterpriseInventory(QString token, QString organizationAccountID,
                                                                        std::optional<QString> deviceCursor,
                                                                        std::optional<int> limit) const
{
    QList<NimbraClient::QueryItem> query{{QStringLiteral("organizationAccountID"), organizationAccountID}};
    if (deviceCursor)
        query.append({QStringLiteral("deviceCursor"), *deviceCursor});
    if (limit)
        query.append({QStringLiteral("limit"), QString::number(std::clamp(*limit, 1, kMaximumFleetPageSize))});
    return converted(m_nimbra.call<DeviceInventory>(
        NimbraClient::Request{.path = QString::fromUtf16(inventoryPath), .query = std::move(query), .token = std::move(token)}));
}

BackendClient::Task<DeploymentTokenResponse> BackendClient::createDeploymentToken(QString token, EnterpriseWrite request) const
{
    return post<DeploymentTokenResponse>(QStringLiteral("deployment-token"), std::move(token), request.toJson());
}

BackendClient::Task<DeploymentTokenResponse> BackendClient::rotateDeploymentToken(QString token, EnterpriseWrite request) const
{
    return post<DeploymentTokenResponse>(QStringLiteral("deployment-token/rotate"), std::move(token), request.toJson());
}

BackendClient::Task<DeploymentTokenResponse> BackendClient::revokeDeploymentToken(QString token, EnterpriseWrite request) const
{
    return post<DeploymentTokenResponse>(QStringLiteral("deployment-token/revoke"), std::move(token), request.toJson());
}

BackendClient::Task<DeviceInventory> BackendClient::unregisterDevice(QString token, EnterpriseDeviceRequest request) const
{
    return post<DeviceInventory>(QStringLiteral("devices/remove"), std::move(token), request.toJson());
}

BackendClient::Task<EnterpriseAdministratorList> BackendClient::enterpriseAdministrators(QString token,
                                                                                        QString organizationAccountID) const
{
    return converted(m_nimbra.call<EnterpriseAdministratorList>(
        NimbraClient::Request{.path = QStringLiteral("enterprise/administrators"),
                              .query = {{QStringLiteral("organizationAccountID"), organizationAccountID}},
                              .token = std::move(token)}));
}

BackendClient::AdministratorTask BackendClient::administratorWrite(QString path, QString method, QString token,
                                                                   EnterpriseAdministratorRequest request) const
{
    // Temporaries inside a co_await expression are mishandled by GCC 12: make the task first.
    NimbraClient::Request call{.path = std::move(path), .method = std::move(method), .token = std::move(token), .body = QJsonValue(request.toJson())};
    auto sending = m_nimbra.moduleResponse(std::move(call));
    const auto answered = co_await std::move(sending);
    if (!answered)
        co_return std::unexpected(AdministratorError(backendError(answered.error())));
    if (answered->status >= 200 && answered->status <= 299) {
        const auto object = nimbra::json::parseObject(answered->body);
        std::optional<EnterpriseAdministratorChange> change;
        if (object) {
            if (auto decoded = EnterpriseAdministratorChange::fromJson(*object))
                change = std::move(*decoded);
        }
        if (!change)
            co_return std::unexpected(AdministratorError(BackendError::invalidResponse()));
        co_return std::move(*change);
    }
    if (answered->status == 409) {
        // The service's own words decide between a stale revision and a refused change.
        QString message;
        if (const auto object = nimbra::json::parseObject(answered->body)) {
            if (const auto error = nimbra::json::optionalString(*object, u"error"); error && *error)
                message = **error;
        }
        co_return std::unexpected(AdministratorError(EnterpriseConflict{409, message}));
    }
    co_return std::unexpected(AdministratorError(BackendError::status(int(answered->status))));
}

BackendClient::AdministratorTask BackendClient::saveEnterpriseAdministrator(QString token, EnterpriseAdministratorRequest request) const
{
    return administratorWrite(QStringLiteral("enterprise/administrators"), QStringLiteral("POST"), std::move(token), std::move(request));
}

BackendClient::AdministratorTask BackendClient::removeEnterpriseAdministrator(QString token, EnterpriseAdministratorRequest request) const
{
    return administratorWrite(QStringLiteral("enterprise/administrators"), QStringLiteral("DELETE"), std::move(token), std::move(request));
}

BackendClient::AdministratorTask BackendClient::acceptEnterpriseOwnership(QString token, EnterpriseAdministratorRequest request) const
{
    return administratorWrite(QStringLiteral("enterprise/administrators/accept-owner"), QStringLiteral("POST"), std::move(token),
                              std::move(request));
}

BackendClient::AdministratorTask BackendClient::beginOwnershipTransfer(QString token, EnterpriseAdministratorRequest request) const
{
    return administratorWrite(QStringLiteral("enterprise/administrators/transfer"), QStringLiteral("POST"), std::move(token),
                              std::move(request));
}

} // namespace orlentis
