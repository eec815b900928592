// AccountModel's devices: the account's device inventory, renaming this device and removing devices.
#include "OrlentisAccountUI/AccountModel.h"

#include "CameraSupport/AppLog.h"
#include "OrlentisAccountUI/AccountModelInternal.h"
#include "OrlentisAccounts/DeviceIdentity.h"
#include "OrlentisAccounts/DeviceName.h"

namespace orlentis {

using namespace accountModel;

// MARK: Devices

void AccountModel::adoptInventory(const DeviceInventory& inventory, const QString& token)
{
    if (!isCurrentToken(token))
        return;
    const auto newDate = inventory.asOfDate();
    const auto heldDate = m_inventory ? m_inventory->asOfDate() : std::nullopt;
    const bool replace = !m_inventory || !heldDate
                         || (newDate && newDate->secondsSinceReferenceDate() >= heldDate->secondsSinceReferenceDate());
    if (replace)
        assign(m_inventory, std::optional<DeviceInventory>(inventory), Property::inventory);
    if (m_device) {
        if (const auto entry = inventory.device(m_device->id))
            reconcileName(entry->name, token);
    }
}

QCoro::Task<std::optional<BackendError>> AccountModel::fetchInventory(QString token)
{
    QPointer<AccountModel> self(this);
    const BackendClient client = m_client;
    auto request = client.deviceInventory(token);
    const auto answered = co_await std::move(request);
    if (!answered)
        co_return answered.error();
    if (self && isCurrentToken(token)) {
        adoptInventory(*answered, token);
        assign(m_lastInventoryFailed, false, Property::lastInventoryFailed);
    }
    co_return std::nullopt;
}

QCoro::Task<void> AccountModel::loadInventory()
{
    QPointer<AccountModel> self(this);
    if (!isSignedIn())
        co_return;
    const QString token = m_account->token;
    auto fetching = fetchInventory(token);
    const auto failure = co_await std::move(fetching);
    if (!self || !failure || failure->isCancelled())
        co_return;
    logger().warning(QStringLiteral("The account's devices could not be listed; ")
                     + AppLog::describeMinimal(*failure));
    if (!isCurrentToken(token))
        co_return;
    assign(m_lastInventoryFailed, true, Property::lastInventoryFailed);
    if (failure->isStatus(401))
        expireSession(token);
}

QCoro::Task<void> AccountModel::loadInventoryIfNeeded()
{
    if (isSignedIn() && (!m_inventory || m_lastInventoryFailed))
        co_await loadInventory();
}

QCoro::Task<void> AccountModel::renameThisDevice(QString name)
{
    QPointer<AccountModel> self(this);
    if (!DeviceName::trimmed(name).isEmpty()) {
        if (const auto message = DeviceName::validationMessage(name)) {
            setNotice(Notice{QStringLiteral("Invalid Device Name"), *message});
            co_return;
        }
    }
    if (m_defaults) {
        if (const auto saved = DeviceIdentity::setCustomName(name, *m_defaults); !saved) {
            // The stored name stays, in the field too, and the reason is said; nothing is renamed.
            static const QString kBecause = QStringLiteral(" because ");
            const qsizetype at = saved.error().indexOf(kBecause);
            QString cause = at < 0 ? QStringLiteral("the settings could not be written") : saved.error().mid(at + kBecause.size());
            if (cause.endsWith(u'.'))
                cause.chop(1);
            m_unsavedDeviceName.reset();
            Q_EMIT changed(Property::customDeviceName);
            setNotice(Notice{QStringLiteral("Name Not Saved"),
                             QStringLiteral("This computer's name could not be saved: ") + cause + u'.'});
            co_return;
        }
        assign(m_customDeviceName, DeviceIdentity::customName(*m_defaults), Property::customDeviceName);
    } else {
        assign(m_customDeviceName, DeviceName::truncate(name), Property::customDeviceName);
    }
    m_unsavedDeviceName.reset();
    if (m_device && m_device->name != deviceName()) {
        m_device->name = deviceName();
        Q_EMIT changed(Property::device);
    }
    if (deviceRenamed)
        deviceRenamed();
    logger().notice(QStringLiteral("This device was renamed")
                    + (m_customDeviceName.isEmpty() ? QStringLiteral(" back to the system's name") : QString()));
    if (isSignedIn() && m_device && !deviceName().isEmpty()) {
        auto renaming = renameOnAccount(m_device->id, deviceName());
        co_await std::move(renaming);
        if (!self)
            co_return;
    }
    auto checking = checkIn(QStringLiteral("device renamed"), Duration::zero(), std::nullopt, std::nullopt);
    co_await std::move(checking);
}

QCoro::Task<void> AccountModel::renameOnAccount(QString deviceID, QString name)
{
    QPointer<AccountModel> self(this);
    if (!isSignedIn() || m_activity != Activity::idle)
        co_return;
    const QString token = m_account->token;
    setActivity(Activity::editingDevice);
    setNotice(std::nullopt);
    co_await rename(deviceID, name, token);
    if (self)
        setActivity(Activity::idle);
}

QCoro::Task<void> AccountModel::rename(QString deviceID, QString name, QString token)
{
    QPointer<AccountModel> self(this);
    if (const auto message = DeviceName::validationMessage(name)) {
        setNotice(Notice{QStringLiteral("Invalid Device Name"), *message});
        co_return;
    }
    const BackendClient client = m_client;
    auto request = client.renameDevice(token, deviceID, DeviceName::trimmed(name));
    const auto answered = co_await std::move(request);
    if (!self)
        co_return;
    if (answered)
        adoptInventory(*answered, token);
    else
        fail(answered.error(), token, QStringLiteral("Could Not Rename Device"), QStringLiteral("device rename"));
}

void AccountModel::reconcileName(const QString& listed, const QString& token)
{
    if (m_customDeviceName.isEmpty() || listed == m_customDeviceName || m_nameSentToAccount == m_customDeviceName)
        return;
    if (!m_networkEnabled || m_stopped || !m_device)
        return;
    m_nameSentToAccount = m_customDeviceName;
    sendReconciledName(token, m_device->id, m_customDeviceName);
}

QCoro::Task<void> AccountModel::sendReconciledName(QString token, QString deviceID, QString name)
{
    QPointer<AccountModel> self(this);
    const BackendClient client = m_client;
    auto request = client.renameDevice(token, deviceID, name);
    const auto answered = co_await std::move(request);
    if (!self)
        co_return;
    if (!answered) {
        logger().warning(QStringLiteral("The account's name for this device could not be updated; ")
                         + AppLog::describeMinimal(answered.error()));
        co_return;
    }
    if (!isCurrentToken(token))
        co_return;
    adoptInventory(*answered, token);
    logger().notice(QStringLiteral("The account's name for this device now matches the device's"));
}

QCoro::Task<bool> AccountModel::remove(QString deviceID)
{
    QPointer<AccountModel> self(this);
    if (!isSignedIn() || m_activity != Activity::idle)
        co_return false;
    const QString token = m_account->token;
    setActivity(Activity::editingDevice);
    setNotice(std::nullopt);
    const BackendClient client = m_client;
    auto request = client.removeDevice(token, deviceID);
    const auto answered = co_await std::move(request);
    if (!self)
        co_return false;
    bool removed = false;
    if (answered) {
        if (isCurrentToken(token)) {
            adoptInventory(*answered, token);
            logger().notice(QStringLiteral("Device removed from the account"));
            removed = true;
        }
    } else {
        fail(answered.error(), token, QStringLiteral("Could Not Remove Device"), QStringLiteral("device removal"));
    }
    setActivity(Activity::idle);
    co_return removed;
}

QCoro::Task<void> AccountModel::refreshAccountSettings()
{
    QPointer<AccountModel> self(this);
    const auto token = accountToken();
    auto checking = checkIn(QStringLiteral("account settings"), accountSettingsInterval, std::nullopt, std::nullopt);
    co_await std::move(checking);
    if (self && isCurrentToken(token))
        co_await loadInventoryIfNeeded();
}

QCoro::Task<void> AccountModel::refreshAutomationDevices()
{
    QPointer<AccountModel> self(this);
    if (!isSignedIn())
        co_return;
    const QString token = m_account->token;
    auto fetching = fetchInventory(token);
    const auto failure = co_await std::move(fetching);
    if (!self || !failure || !isCurrentToken(token))
        co_return;
    assign(m_lastInventoryFailed, true, Property::lastInventoryFailed);
    if (failure->isStatus(401))
        expireSession(token);
}

} // namespace orlentis
