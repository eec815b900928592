#pragma once

#include "NimbraCore/ClientIdentity.h"
#include "NimbraTransport/NimbraClient.h"
#include "OrlentisAccounts/AccountSummary.h"
#include "OrlentisAccounts/BackendConfiguration.h"
#include "OrlentisAccounts/BackendError.h"
#include "OrlentisAccounts/CheckInResponse.h"
#include "OrlentisAccounts/DeviceDescription.h"
#include "OrlentisAccounts/DeviceInventory.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <expected>
#include <memory>
#include <optional>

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

    // Unusable enrollment values are left out of the body, silently; the check-in still goes.
    // `deployment` is sent as given: the caller passes only a status fit to send.
    Task<CheckInResponse> checkIn(DeviceDescription device, std::optional<QString> token,
                                  std::optional<QString> enrollmentToken = std::nullopt,
                                  std::optional<QString> serialNumber = std::nullopt,
                                  std::optional<QJsonObject> deployment = std::nullopt) const;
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

    // The managed-enrollment fields as they may be sent: trimmed, 1–200 characters without "$" or
    // white space / 1–32 ASCII letters and digits; otherwise nothing.
    static std::optional<QString> acceptedEnrollmentToken(const std::optional<QString>& token);
    static std::optional<QString> acceptedSerialNumber(const std::optional<QString>& serial);

    static BackendError backendError(const nimbra::NimbraClientError& error);

private:
    template <typename T>
    static Task<T> converted(nimbra::NimbraClient::Task<T> task);

    BackendConfiguration m_configuration;
    nimbra::NimbraClient m_nimbra;
};

} // namespace orlentis
