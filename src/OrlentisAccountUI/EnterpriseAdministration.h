#pragma once

#include "OrlentisAccounts/BackendClient.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <map>

namespace orlentis {

class AccountModel;

// The organization side of the account model: the organizations a person signed in with Apple
// administers, the revision last seen for each, the fleet of the one shown, and the operations
// the organization views run. Every answer is dropped when the account changed while it was on
// its way; every write quotes the organization's revision and a fresh request identifier. Owned
// by its AccountModel, which resets it whenever the account changes.
class EnterpriseAdministration : public QObject {
    Q_OBJECT

public:
    static constexpr int kFleetPageSize = 100;
    // The export stops (and fails) past these, whatever the service keeps answering.
    static constexpr int kMaximumExportPages = 10'000;
    static constexpr qint64 kMaximumExportBytes = 64 * 1024 * 1024;
    static inline const QString organizationChangedText = QStringLiteral("The organization changed. Try again.");

    explicit EnterpriseAdministration(AccountModel& model);

    const QList<EnterpriseOrganization>& organizations() const { return m_organizations; }
    const std::optional<QString>& organizationID() const { return m_organizationID; }
    void setOrganizationID(std::optional<QString> organizationID);
    // The largest revision seen for the organization; nothing before any was seen.
    std::optional<std::int64_t> knownRevision(const QString& organizationAccountID) const;
    const std::optional<QString>& administratorRefusal() const { return m_administratorRefusal; }
    // The fleet of `fleetOrganizationID`, loaded so far.
    const QList<DeviceInventory::Device>& devices() const { return m_devices; }
    const std::optional<QString>& deviceCursor() const { return m_deviceCursor; }
    const std::optional<QString>& fleetOrganizationID() const { return m_fleetOrganizationID; }
    bool fleetLoading() const { return m_fleetLoading; }
    // The last fleet page could not be listed (the person's own device list has its own flag).
    bool fleetFailed() const { return m_fleetFailed; }

    // The session token for organization calls: only an idle Apple session with a token has one.
    std::optional<QString> enterpriseToken() const;
    // The kept revision, or the "Organization Not Loaded" notice and nothing.
    std::optional<std::int64_t> enterpriseRevision(const QString& organizationAccountID);
    // Revisions only grow: a smaller one than the kept one is ignored.
    void noteEnterpriseRevision(std::optional<std::int64_t> revision, const QString& organizationAccountID);
    void markFleetDevice(const QString& deviceID, bool blocked, const std::optional<QString>& reason);
    // Everything back to its initial state (a new account, or none).
    void reset();

    // Calls with the caller's request identifier and expected revision.
    QCoro::Task<std::optional<EnterpriseOrganizationList>> loadEnterpriseOrganizations();
    QCoro::Task<bool> loadEnterpriseInventory(QString organizationAccountID, std::optional<QString> deviceCursor,
                                              std::optional<int> limit);
    QCoro::Task<std::optional<DeploymentTokenResponse>> createDeploymentToken(QString organizationAccountID, QString requestID,
                                                                              std::int64_t expectedRevision);
    QCoro::Task<std::optional<DeploymentTokenResponse>> rotateDeploymentToken(QString organizationAccountID, QString requestID,
                                                                              std::int64_t expectedRevision);
    QCoro::Task<std::optional<DeploymentTokenResponse>> revokeDeploymentToken(QString organizationAccountID, QString requestID,
                                                                              std::int64_t expectedRevision);
    QCoro::Task<bool> unregisterDevice(QString deviceID, QString organizationAccountID, QString requestID, std::int64_t expectedRevision);
    QCoro::Task<std::optional<EnterpriseAdministratorList>> loadEnterpriseAdministrators(QString organizationAccountID);
    using ChangeTask = QCoro::Task<std::optional<EnterpriseAdministratorChange>>;
    ChangeTask saveEnterpriseAdministrator(QString organizationAccountID, QString memberAccountID, EnterpriseRole role, QString requestID,
                                           std::int64_t expectedRevision, std::optional<std::int64_t> memberRevision);
    ChangeTask removeEnterpriseAdministrator(QString organizationAccountID, QString memberAccountID, QString requestID,
                                             std::int64_t expectedRevision, std::optional<std::int64_t> memberRevision);
    ChangeTask acceptEnterpriseOwnership(QString organizationAccountID, QString transferID, QString requestID, std::int64_t expectedRevision);
    ChangeTask beginOwnershipTransfer(QString organizationAccountID, QString memberAccountID, QString requestID,
                                      std::int64_t expectedRevision);

    // The views' forms: the kept revision and a new request identifier each time.
    ChangeTask saveAdministrator(QString organizationAccountID, QString memberAccountID, EnterpriseRole role);
    ChangeTask removeAdministrator(QString organizationAccountID, QString memberAccountID, std::optional<std::int64_t> memberRevision);
    ChangeTask transferOwnership(QString organizationAccountID, QString memberAccountID);
    ChangeTask acceptOwnership(QString organizationAccountID, QString transferID);
    QCoro::Task<bool> unregisterFleetDevice(QString deviceID, QString organizationAccountID);

    // Fleet paging: a reload starts the organization's list afresh, and answers of an earlier
    // load (another organization's, or a page before the reload) are dropped.
    QCoro::Task<void> reloadEnterpriseFleet(QString organizationAccountID);
    QCoro::Task<void> appendEnterpriseFleet(QString organizationAccountID, std::optional<QString> cursor);
    // The whole fleet as CSV, mode 0600, replacing the file only once every page arrived; a
    // failure or an account change leaves the file that was there.
    QCoro::Task<bool> exportEnterpriseFleet(QString organizationAccountID, QString path);

Q_SIGNALS:
    void changed();

private:
    enum class ChangeKind { save, remove, acceptOwnership, beginTransfer };
    using TokenCall = BackendClient::Task<DeploymentTokenResponse> (BackendClient::*)(QString, EnterpriseWrite) const;

    QCoro::Task<std::optional<DeploymentTokenResponse>> tokenWrite(TokenCall call, QString title, QString organizationAccountID,
                                                                   QString requestID, std::int64_t expectedRevision);
    ChangeTask performAdministratorChange(EnterpriseAdministratorRequest request, ChangeKind kind);
    // A write refused as outdated: say so and bring the revisions up to date.
    QCoro::Task<void> reportStaleRevision(QString title);
    static QString newRequestID();
    template <typename T>
    void assign(T& member, T value)
    {
        if (member == value)
            return;
        member = std::move(value);
        Q_EMIT changed();
    }

    AccountModel& m_model;
    QList<EnterpriseOrganization> m_organizations;
    std::optional<QString> m_organizationID;
    std::map<QString, std::int64_t> m_revisions;
    std::optional<QString> m_administratorRefusal;
    QList<DeviceInventory::Device> m_devices;
    std::optional<QString> m_deviceCursor;
    std::optional<QString> m_fleetOrganizationID;
    bool m_fleetLoading = false;
    bool m_fleetFailed = false;
    // Advances with every reload and reset; a page answer of an older generation is dropped.
    quint64 m_fleetGeneration = 0;
};

} // namespace orlentis
