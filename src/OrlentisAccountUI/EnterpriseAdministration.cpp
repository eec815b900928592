#include "OrlentisAccountUI/EnterpriseAdministration.h"

#include "CameraSupport/AppLog.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/UuidText.h"
#include "OrlentisAccountUI/AccountModel.h"
#include "OrlentisAccounts/EnterpriseAccountChrome.h"
#include "OrlentisAccounts/EnterpriseFleetCSV.h"

#include <QPointer>
#include <QSaveFile>

#include <set>

namespace orlentis {

namespace {

const nimbra::NimbraLogger& enterpriseLogger()
{
    static const nimbra::NimbraLogger kLogger(QStringLiteral("account"));
    return kLogger;
}

const QString kAdministratorsTitle = QStringLiteral("Could Not Update Administrators");
const QString kExportTitle = QStringLiteral("Could Not Export Fleet");

} // namespace

EnterpriseAdministration::EnterpriseAdministration(AccountModel& model)
    : QObject(&model)
    , m_model(model)
{
}

void EnterpriseAdministration::setOrganizationID(std::optional<QString> organizationID)
{
    assign(m_organizationID, std::move(organizationID));
}

std::optional<std::int64_t> EnterpriseAdministration::knownRevision(const QString& organizationAccountID) const
{
    const auto found = m_revisions.find(organizationAccountID);
    return found == m_revisions.end() ? std::nullopt : std::optional<std::int64_t>(found->second);
}

std::optional<QString> EnterpriseAdministration::enterpriseToken() const
{
    const auto& account = m_model.account();
    if (m_model.activity() != AccountModel::Activity::idle || !account || !account->isAppleSession() || account->token.isEmpty())
        return std::nullopt;
    return account->token;
}

std::optional<std::int64_t> EnterpriseAdministration::enterpriseRevision(const QString& organizationAccountID)
{
    if (const auto revision = knownRevision(organizationAccountID))
        return revision;
    m_model.setNotice(AccountModel::Notice{QStringLiteral("Organization Not Loaded"), QStringLiteral("Refresh the organization and try again.")});
    return std::nullopt;
}

void EnterpriseAdministration::noteEnterpriseRevision(std::optional<std::int64_t> revision, const QString& organizationAccountID)
{
    if (!revision)
        return;
    const auto kept = knownRevision(organizationAccountID);
    if (kept && *kept > *revision)
        return;
    m_revisions[organizationAccountID] = *revision;
    Q_EMIT changed();
}

void EnterpriseAdministration::markFleetDevice(const QString& deviceID, bool blocked, const std::optional<QString>& reason)
{
    for (DeviceInventory::Device& device : m_devices) {
        if (device.id == deviceID) {
            device.blocked = blocked;
            device.blockReason = reason;
            Q_EMIT changed();
            return;
        }
    }
}

void EnterpriseAdministration::reset()
{
    ++m_fleetGeneration;
    m_organizations.clear();
    m_organizationID.reset();
    m_revisions.clear();
    m_administratorRefusal.reset();
    m_devices.clear();
    m_deviceCursor.reset();
    m_fleetOrganizationID.reset();
    m_fleetLoading = false;
    m_fleetFailed = false;
    Q_EMIT changed();
}

QString EnterpriseAdministration::newRequestID()
{
    return nimbra::uuidText(nimbra::makeUuid());
}

QCoro::Task<std::optional<EnterpriseOrganizationList>> EnterpriseAdministration::loadEnterpriseOrganizations()
{
    const auto token = enterpriseToken();
    if (!token)
        co_return std::nullopt;
    QPointer<EnterpriseAdministration> self(this);
    const BackendClient client = m_model.client();
    auto request = client.enterpriseOrganizations(*token);
    auto answer = co_await std::move(request);
    if (!self || !m_model.isCurrentToken(token))
        co_return std::nullopt;
    if (!answer) {
        m_model.fail(answer.error(), *token, QStringLiteral("Could Not Load Organizations"), QStringLiteral("organization list"));
        co_return std::nullopt;
    }
    assign(m_organizations, answer->organizations);
    for (const EnterpriseOrganization& organization : answer->organizations)
        noteEnterpriseRevision(organization.stateVersion, organization.accountID);
    co_return std::move(*answer);
}

QCoro::Task<bool> EnterpriseAdministration::loadEnterpriseInventory(QString organizationAccountID, std::optional<QString> deviceCursor,
                                                                    std::optional<int> limit)
{
    const auto token = enterpriseToken();
    if (!token)
        co_return false;
    QPointer<EnterpriseAdministration> self(this);
    const BackendClient client = m_model.client();
    auto request = client.enterpriseInventory(*token, organizationAccountID, std::move(deviceCursor), limit);
    auto answer = co_await std::move(request);
    if (!self)
        co_return false;
    if (!answer) {
        if (answer.error().isCancelled())
            co_return false;
        enterpriseLogger().warning(QStringLiteral("The enterprise inventory could not be listed; ") + AppLog::describeMinimal(answer.error()));
        if (m_model.isCurrentToken(token) && answer.error().isStatus(401))
            m_model.expireSession(*token);
        co_return false;
    }
    if (!m_model.isCurrentToken(token))
        co_return false;
    // An organization's devices are not the person's own: only its revision is kept.
    noteEnterpriseRevision(answer->stateVersion, organizationAccountID);
    co_return true;
}

QCoro::Task<void> EnterpriseAdministration::reportStaleRevision(QString title)
{
    m_model.setNotice(AccountModel::Notice{std::move(title), organizationChangedText});
    co_await loadEnterpriseOrganizations();
}

QCoro::Task<std::optional<DeploymentTokenResponse>> EnterpriseAdministration::tokenWrite(TokenCall call, QString title,
                                                                                         QString organizationAccountID, QString requestID,
                                                                                         std::int64_t expectedRevision)
{
    const auto token = enterpriseToken();
    if (!token)
        co_return std::nullopt;
    QPointer<EnterpriseAdministration> self(this);
    const BackendClient client = m_model.client();
    auto request = (client.*call)(*token, EnterpriseWrite{organizationAccountID, std::move(requestID), expectedRevision});
    auto answer = co_await std::move(request);
    if (!self || !m_model.isCurrentToken(token))
        co_return std::nullopt;
    if (!answer) {
        if (answer.error().isStatus(409)) {
            co_await reportStaleRevision(title);
        } else {
            m_model.fail(answer.error(), *token, title, QStringLiteral("deployment token"));
        }
        co_return std::nullopt;
    }
    noteEnterpriseRevision(answer->stateVersion, organizationAccountID);
    co_return std::move(*answer);
}

QCoro::Task<std::optional<DeploymentTokenResponse>> EnterpriseAdministration::createDeploymentToken(QString organizationAccountID,
                                                                                                    QString requestID,
                                                                                                    std::int64_t expectedRevision)
{
    return tokenWrite(&BackendClient::createDeploymentToken, QStringLiteral("Could Not Create Token"), std::move(organizationAccountID),
                      std::move(requestID), expectedRevision);
}

QCoro::Task<std::optional<DeploymentTokenResponse>> EnterpriseAdministration::rotateDeploymentToken(QString organizationAccountID,
                                                                                                    QString requestID,
                                                                                                    std::int64_t expectedRevision)
{
    return tokenWrite(&BackendClient::rotateDeploymentToken, QStringLiteral("Could Not Rotate Token"), std::move(organizationAccountID),
                      std::move(requestID), expectedRevision);
}

QCoro::Task<std::optional<DeploymentTokenResponse>> EnterpriseAdministration::revokeDeploymentToken(QString organizationAccountID,
                                                                                                    QString requestID,
                                                                                                    std::int64_t expectedRevision)
{
    return tokenWrite(&BackendClient::revokeDeploymentToken, QStringLiteral("Could Not Revoke Token"), std::move(organizationAccountID),
                      std::move(requestID), expectedRevision);
}

QCoro::Task<bool> EnterpriseAdministration::unregisterDevice(QString deviceID, QString organizationAccountID, QString requestID,
                                                             std::int64_t expectedRevision)
{
    const auto token = enterpriseToken();
    if (!token)
        co_return false;
    QPointer<EnterpriseAdministration> self(this);
    const BackendClient client = m_model.client();
    auto request = client.unregisterDevice(*token, EnterpriseDeviceRequest{organizationAccountID, std::move(requestID), expectedRevision,
                                                                           std::move(deviceID)});
    auto answer = co_await std::move(request);
    if (!self || !m_model.isCurrentToken(token))
        co_return false;
    if (!answer) {
        const QString title = QStringLiteral("Could Not Unregister Device");
        if (answer.error().isStatus(409))
            co_await reportStaleRevision(title);
        else
            m_model.fail(answer.error(), *token, title, QStringLiteral("unregister"));
        co_return false;
    }
    // The answer lists the organization's devices: it says nothing of the person's own list,
    // and its revision is the organization's.
    noteEnterpriseRevision(answer->stateVersion, organizationAccountID);
    co_return true;
}

QCoro::Task<bool> EnterpriseAdministration::unregisterFleetDevice(QString deviceID, QString organizationAccountID)
{
    const auto revision = enterpriseRevision(organizationAccountID);
    if (!revision)
        co_return false;
    QPointer<EnterpriseAdministration> self(this);
    auto request = unregisterDevice(deviceID, organizationAccountID, newRequestID(), *revision);
    const bool unregistered = co_await std::move(request);
    if (unregistered && self)
        markFleetDevice(deviceID, true, QString::fromUtf16(DeviceBlockReason::unregister));
    co_return unregistered;
}

QCoro::Task<std::optional<EnterpriseAdministratorList>> EnterpriseAdministration::loadEnterpriseAdministrators(QString organizationAccountID)
{
    const auto token = enterpriseToken();
    if (!token)
        co_return std::nullopt;
    QPointer<EnterpriseAdministration> self(this);
    const BackendClient client = m_model.client();
    auto request = client.enterpriseAdministrators(*token, organizationAccountID);
    auto answer = co_await std::move(request);
    if (!self || !m_model.isCurrentToken(token))
        co_return std::nullopt;
    if (!answer) {
        m_model.fail(answer.error(), *token, QStringLiteral("Could Not Load Administrators"), QStringLiteral("administrator list"));
        co_return std::nullopt;
    }
    noteEnterpriseRevision(answer->stateVersion, organizationAccountID);
    co_return std::move(*answer);
}

EnterpriseAdministration::ChangeTask EnterpriseAdministration::performAdministratorChange(EnterpriseAdministratorRequest request,
                                                                                       ChangeKind kind)
{
    const auto token = enterpriseToken();
    if (!token)
        co_return std::nullopt;
    QPointer<EnterpriseAdministration> self(this);
    const BackendClient client = m_model.client();
    const QString organizationAccountID = request.organizationAccountID;
    auto sending = [&] {
        switch (kind) {
        case ChangeKind::save: return client.saveEnterpriseAdministrator(*token, std::move(request));
        case ChangeKind::remove: return client.removeEnterpriseAdministrator(*token, std::move(request));
        case ChangeKind::acceptOwnership: return client.acceptEnterpriseOwnership(*token, std::move(request));
        case ChangeKind::beginTransfer: break;
        }
        return client.beginOwnershipTransfer(*token, std::move(request));
    }();
    auto answer = co_await std::move(sending);
    if (!self || !m_model.isCurrentToken(token))
        co_return std::nullopt;
    if (answer) {
        assign(m_administratorRefusal, std::optional<QString>());
        noteEnterpriseRevision(answer->stateVersion ? answer->stateVersion : answer->revision, organizationAccountID);
        co_return std::move(*answer);
    }
    if (const auto* conflict = std::get_if<EnterpriseConflict>(&answer.error()); conflict && conflict->status == 409) {
        if (conflict->message == QStringView(EnterpriseAccountChrome::lastOwnerRefusal)) {
            assign(m_administratorRefusal, std::optional<QString>(conflict->message));
            m_model.setNotice(AccountModel::Notice{kAdministratorsTitle, conflict->message});
            co_return std::nullopt;
        }
        assign(m_administratorRefusal, std::optional<QString>());
        m_model.setNotice(AccountModel::Notice{kAdministratorsTitle, organizationChangedText});
        co_await loadEnterpriseAdministrators(organizationAccountID);
        co_return std::nullopt;
    }
    const BackendError error = std::holds_alternative<BackendError>(answer.error())
                                   ? std::get<BackendError>(answer.error())
                                   : BackendError::status(std::get<EnterpriseConflict>(answer.error()).status);
    m_model.fail(error, *token, kAdministratorsTitle, QStringLiteral("administrator change"));
    co_return std::nullopt;
}

EnterpriseAdministration::ChangeTask EnterpriseAdministration::saveEnterpriseAdministrator(QString organizationAccountID, QString memberAccountID,
                                                                                          EnterpriseRole role, QString requestID,
                                                                                          std::int64_t expectedRevision,
                                                                                          std::optional<std::int64_t> memberRevision)
{
    return performAdministratorChange({std::move(organizationAccountID), std::move(requestID), expectedRevision, std::move(memberAccountID), role,
                                       std::nullopt, memberRevision},
                                      ChangeKind::save);
}

EnterpriseAdministration::ChangeTask EnterpriseAdministration::removeEnterpriseAdministrator(QString organizationAccountID,
                                                                                            QString memberAccountID, QString requestID,
                                                                                            std::int64_t expectedRevision,
                                                                                            std::optional<std::int64_t> memberRevision)
{
    return performAdministratorChange({std::move(organizationAccountID), std::move(requestID), expectedRevision, std::move(memberAccountID),
                                       std::nullopt, std::nullopt, memberRevision},
                                      ChangeKind::remove);
}

EnterpriseAdministration::ChangeTask EnterpriseAdministration::acceptEnterpriseOwnership(QString organizationAccountID, QString transferID,
                                                                                        QString requestID, std::int64_t expectedRevision)
{
    return performAdministratorChange({std::move(organizationAccountID), std::move(requestID), expectedRevision, std::nullopt, std::nullopt,
                                       std::move(transferID), std::nullopt},
                                      ChangeKind::acceptOwnership);
}

EnterpriseAdministration::ChangeTask EnterpriseAdministration::beginOwnershipTransfer(QString organizationAccountID, QString memberAccountID,
                                                                                     QString requestID, std::int64_t expectedRevision)
{
    return performAdministratorChange({std::move(organizationAccountID), std::move(requestID), expectedRevision, std::move(memberAccountID)},
                                      ChangeKind::beginTransfer);
}

EnterpriseAdministration::ChangeTask EnterpriseAdministration::saveAdministrator(QString organizationAccountID, QString memberAccountID,
                                                                                EnterpriseRole role)
{
    const auto revision = enterpriseRevision(organizationAccountID);
    if (!revision)
        return [] -> ChangeTask { co_return std::nullopt; }();
    return saveEnterpriseAdministrator(std::move(organizationAccountID), std::move(memberAccountID), role, newRequestID(), *revision,
                                       std::nullopt);
}

EnterpriseAdministration::ChangeTask EnterpriseAdministration::removeAdministrator(QString organizationAccountID, QString memberAccountID,
                                                                                  std::optional<std::int64_t> memberRevision)
{
    const auto revision = enterpriseRevision(organizationAccountID);
    if (!revision)
        return [] -> ChangeTask { co_return std::nullopt; }();
    return removeEnterpriseAdministrator(std::move(organizationAccountID), std::move(memberAccountID), newRequestID(), *revision,
                                         memberRevision);
}

EnterpriseAdministration::ChangeTask EnterpriseAdministration::transferOwnership(QString organizationAccountID, QString memberAccountID)
{
    const auto revision = enterpriseRevision(organizationAccountID);
    if (!revision)
        return [] -> ChangeTask { co_return std::nullopt; }();
    return beginOwnershipTransfer(std::move(organizationAccountID), std::move(memberAccountID), newRequestID(), *revision);
}

EnterpriseAdministration::ChangeTask EnterpriseAdministration::acceptOwnership(QString organizationAccountID, QString transferID)
{
    const auto revision = enterpriseRevision(organizationAccountID);
    if (!revision)
        return [] -> ChangeTask { co_return std::nullopt; }();
    return acceptEnterpriseOwnership(std::move(organizationAccountID), std::move(transferID), newRequestID(), *revision);
}

QCoro::Task<void> EnterpriseAdministration::reloadEnterpriseFleet(QString organizationAccountID)
{
    ++m_fleetGeneration;
    m_devices.clear();
    m_deviceCursor.reset();
    m_fleetOrganizationID = organizationAccountID;
    m_fleetLoading = false;
    Q_EMIT changed();
    co_await appendEnterpriseFleet(std::move(organizationAccountID), std::nullopt);
}

QCoro::Task<void> EnterpriseAdministration::appendEnterpriseFleet(QString organizationAccountID, std::optional<QString> cursor)
{
    if (m_fleetLoading)
        co_return;
    const auto token = enterpriseToken();
    if (!token)
        co_return;
    // A first page for another organization starts that organization's list; a continuation of
    // a list no longer shown is ignored.
    if (m_fleetOrganizationID != organizationAccountID) {
        if (cursor)
            co_return;
        ++m_fleetGeneration;
        m_devices.clear();
        m_deviceCursor.reset();
        m_fleetOrganizationID = organizationAccountID;
    }
    const quint64 generation = m_fleetGeneration;
    m_fleetLoading = true;
    Q_EMIT changed();

    QPointer<EnterpriseAdministration> self(this);
    const BackendClient client = m_model.client();
    const bool continuation = cursor.has_value();
    auto request = client.enterpriseInventory(*token, organizationAccountID, std::move(cursor), kFleetPageSize);
    auto answer = co_await std::move(request);
    if (!self || generation != m_fleetGeneration)
        co_return; // a reload or another organization took over
    if (!m_model.isCurrentToken(token)) {
        assign(m_fleetLoading, false);
        co_return;
    }
    if (!answer) {
        if (!answer.error().isCancelled()) {
            if (answer.error().isStatus(401))
                m_model.expireSession(*token);
            enterpriseLogger().warning(QStringLiteral("The enterprise fleet could not be listed; ") + AppLog::describeMinimal(answer.error()));
            m_fleetFailed = true;
        }
        assign(m_fleetLoading, false);
        Q_EMIT changed();
        co_return;
    }
    QList<DeviceInventory::Device> devices = continuation ? m_devices : QList<DeviceInventory::Device>();
    std::map<QString, qsizetype> positions;
    for (qsizetype index = 0; index < devices.size(); ++index)
        positions[devices[index].id] = index;
    for (const DeviceInventory::Device& device : answer->devices) {
        if (const auto found = positions.find(device.id); found != positions.end()) {
            devices[found->second] = device;
        } else {
            positions[device.id] = devices.size();
            devices.append(device);
        }
    }
    m_devices = std::move(devices);
    m_deviceCursor = answer->nextDeviceCursor && !answer->nextDeviceCursor->isEmpty() ? answer->nextDeviceCursor : std::nullopt;
    noteEnterpriseRevision(answer->stateVersion, organizationAccountID);
    m_fleetLoading = false;
    m_fleetFailed = false;
    Q_EMIT changed();
}

QCoro::Task<bool> EnterpriseAdministration::exportEnterpriseFleet(QString organizationAccountID, QString path)
{
    const auto token = enterpriseToken();
    if (!token)
        co_return false;
    QPointer<EnterpriseAdministration> self(this);
    const auto fileFailed = [this](const QSaveFile& file) {
        enterpriseLogger().error(QStringLiteral("The fleet export could not be written; ") + file.errorString());
        m_model.setNotice(AccountModel::Notice{kExportTitle, QStringLiteral("The file could not be written: ") + file.errorString()});
    };
    // Nothing replaces the file there until the last page is in.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(QString::fromUtf16(EnterpriseFleetCSV::header).toUtf8() + '\n') < 0) {
        fileFailed(file);
        co_return false;
    }
    const BackendClient client = m_model.client();
    std::optional<QString> cursor;
    std::set<QString> usedCursors;
    qint64 bytes = 0;
    for (int page = 0;; ++page) {
        if (page >= kMaximumExportPages || bytes > kMaximumExportBytes) {
            file.cancelWriting();
            enterpriseLogger().error(QStringLiteral("The fleet export stopped after %1 pages and %2 bytes").arg(page).arg(bytes));
            m_model.setNotice(AccountModel::Notice{kExportTitle, QStringLiteral("The fleet is too large to export.")});
            co_return false;
        }
        auto request = client.enterpriseInventory(*token, organizationAccountID, cursor, kFleetPageSize);
        auto answer = co_await std::move(request);
        if (!self || !m_model.isCurrentToken(token)) {
            file.cancelWriting();
            co_return false;
        }
        if (!answer) {
            file.cancelWriting();
            m_model.fail(answer.error(), *token, kExportTitle, QStringLiteral("fleet export"));
            co_return false;
        }
        const QByteArray text = EnterpriseFleetCSV::page(answer->devices, nimbra::Date::now()).toUtf8();
        if (file.write(text) < 0) {
            fileFailed(file);
            file.cancelWriting();
            co_return false;
        }
        bytes += text.size();
        const auto next = answer->nextDeviceCursor;
        if (!next || next->isEmpty() || !usedCursors.insert(*next).second)
            break;
        cursor = next;
    }
    if (!file.commit()) {
        fileFailed(file);
        co_return false;
    }
    co_return true;
}

} // namespace orlentis
