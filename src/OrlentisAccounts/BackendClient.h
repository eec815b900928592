#pragma once

#include "NimbraCore/ClientIdentity.h"
#include "NimbraTransport/NimbraClient.h"
#include "OrlentisAccounts/AccountSummary.h"
#include "OrlentisAccounts/BackendConfiguration.h"
#include "OrlentisAccounts/BackendError.h"
#include "OrlentisAccounts/CheckInResponse.h"
#include "OrlentisAccounts/DeploymentStatus.h"
#include "OrlentisAccounts/DeviceDescription.h"
#include "OrlentisAccounts/DeviceInventory.h"
#include "OrlentisAccounts/EnterpriseAdministrator.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <expected>
#include <memory>
#include <optional>
#include <variant>

namespace orlentis {

// The application's client of its account service: one call per operation over the maker's
// service client, with its errors as BackendError. A value; copies share the transport.
class BackendClient {
public:
    template <typename T>
    using Result = std::expected<T, BackendError>;
    template <typename T>
    using Task = QCoro::Task<Result<T>>;

    // Where the account's device list is read.
    static constexpr const char16_t* inventoryPath = u"licenses";

    // Over the given transport; the default verifies TLS against the system's anchors.
    BackendClient(BackendConfiguration configuration, nimbra::ClientIdentity identity,
                  std::shared_ptr<nimbra::NimbraTransport> transport = nullptr);

    const BackendConfiguration& configuration() const { return m_configuration; }
    const nimbra::ClientIdentity& identity() const { return m_nimbra.identity(); }
    const nimbra::NimbraClient& nimbra() const { return m_nimbra; }

    // Unusable enrollment values, and a deployment status unfit to send, are left out of the body,
    // silently; the check-in still goes.
    Task<CheckInResponse> checkIn(DeviceDescription device, std::optional<QString> token,
                                  std::optional<QString> enrollmentToken = std::nullopt,
                                  std::optional<QString> serialNumber = std::nullopt,
                                  std::optional<DeploymentStatus> deployment = std::nullopt) const;
    Task<AccountSummary> signIn(QString identityToken, QString nonce, QString sessionToken, QString deviceID,
                                QString name, std::optional<QString> authorizationCode) const;
    Task<QUrl> startAppleSignIn(QString state, QString nonceHash, QString verifierHash, QString deviceID) const;
    Task<AppleWebSignInResult> completeAppleSignIn(QString state, QString ticket, QString verifier,
                                                   QString sessionToken) const;
    // An empty 2xx answer (204) is a success.
    Task<void> signOut(QString token) const;
    Task<void> deleteAccount(QString token) const;
    Task<DeviceInventory> deviceInventory(QString token) const;
    Task<DeviceInventory> renameDevice(QString token, QString deviceID, QString name) const;
    Task<DeviceInventory> removeDevice(QString token, QString deviceID) const;

    // Organization administration. A 409 to an administrator write is an EnterpriseConflict (a
    // stale revision or a refused change); to any other call it is a plain status error.
    using AdministratorError = std::variant<BackendError, EnterpriseConflict>;
    using AdministratorTask = QCoro::Task<std::expected<EnterpriseAdministratorChange, AdministratorError>>;
    static constexpr int kMaximumFleetPageSize = 100;

    Task<EnterpriseOrganizationList> enterpriseOrganizations(QString token) const;
    // A limit is clamped to 1…100; an absent cursor or limit sends no query item.
    Task<DeviceInventory> enterpriseInventory(QString token, QString organizationAccountID,
                                              std::optional<QString> deviceCursor = std::nullopt,
                                              std::optional<int> limit = std::nullopt) const;
    Task<DeploymentTokenResponse> createDeploymentToken(QString token, EnterpriseWrite request) const;
    Task<DeploymentTokenResponse> rotateDeploymentToken(QString token, EnterpriseWrite request) const;
    Task<DeploymentTokenResponse> revokeDeploymentToken(QString token, EnterpriseWrite request) const;
    Task<DeviceInventory> unregisterDevice(QString token, EnterpriseDeviceRequest request) const;
    Task<EnterpriseAdministratorList> enterpriseAdministrators(QString token, QString organizationAccountID) const;
    AdministratorTask saveEnterpriseAdministrator(QString token, EnterpriseAdministratorRequest request) const;
    // A DELETE that carries its JSON body.
    AdministratorTask removeEnterpriseAdministrator(QString token, EnterpriseAdministratorRequest request) const;
    AdministratorTask acceptEnterpriseOwnership(QString token, EnterpriseAdministratorRequest request) const;
    AdministratorTask beginOwnershipTransfer(QString token, EnterpriseAdministratorRequest request) const;

    // The managed-enrollment fields as they may be sent: trimmed, 1–200 characters without "$" or
    // white space / 1–32 ASCII letters and digits; otherwise nothing.
    static std::optional<QString> acceptedEnrollmentToken(const std::optional<QString>& token);
    static std::optional<QString> acceptedSerialNumber(const std::optional<QString>& serial);

    static BackendError backendError(const nimbra::NimbraClientError& error);

private:
    AdministratorTask administratorWrite(QString path, QString method, QString token, EnterpriseAdministratorRequest request) const;
    template <typename T>
    Task<T> post(QString path, QString token, QJsonObject body) const;
    template <typename T>
    static Task<T> converted(nimbra::NimbraClient::Task<T> task);

    BackendConfiguration m_configuration;
    nimbra::NimbraClient m_nimbra;
};

} // namespace orlentis
