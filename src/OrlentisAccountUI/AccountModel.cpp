// AccountModel's core: construction, persistence, what automations see, ending the session, the session guards.
#include "OrlentisAccountUI/AccountModel.h"

#include "CameraSupport/AppLog.h"
#include "NimbraCore/ServiceDate.h"
#include "NimbraPromo/PromoModel.h"
#include "OrlentisAccountUI/AccountModelInternal.h"
#include "OrlentisAccountUI/EnterpriseAdministration.h"
#include "OrlentisAccountUI/SignInCallbackRegistration.h"
#include "OrlentisAccounts/AppleWebSignIn.h"
#include "OrlentisAccounts/DeviceIdentity.h"
#include "OrlentisAccounts/ServiceSnapshot.h"
#include "Platform/DefaultsDatabase.h"

#include <QJsonDocument>
#include <QStringList>

namespace orlentis {

using namespace std::chrono_literals;
using namespace accountModel;

namespace {

QString key(const char16_t* text)
{
    return QString::fromUtf16(text);
}

} // namespace

AccountModel::Notice AccountModel::storageFailedNotice()
{
    return Notice{QStringLiteral("Account Storage Failed"),
                  QStringLiteral("The account change could not be saved on this device. Orlentis will ignore the saved "
                                 "sign-in at launch. You will need to sign in again.")};
}

AccountModel::AccountModel(Services services, QObject* parent)
    : QObject(parent),
      m_client(std::move(services.client)),
      m_store(std::move(services.store)),
      m_defaults(std::move(services.defaults)),
      m_clock(services.clock ? std::move(services.clock) : nimbra::ContinuousClock::system()),
      m_appleCredentialState(std::move(services.appleCredentialState)),
      m_readIdentity(std::move(services.readIdentity)),
      m_loadOurApps(std::move(services.loadOurApps)),
      m_openURL(std::move(services.openURL)),
      m_prepareSignInCallback(std::move(services.prepareSignInCallback)),
      m_signInTimeout(services.signInTimeout),
      m_networkEnabled(services.networkEnabled)
{
    m_enterprise = new EnterpriseAdministration(*this);
    m_ourApps = new nimbra::PromoModel(m_client.nimbra(), m_defaults, QStringLiteral("Nimbra.otherApps"), false, this);
    if (!m_readIdentity) {
        const QString bundleID = m_client.identity().bundleID;
        m_readIdentity = [bundleID] { return DeviceIdentity::current(bundleID); };
    }
    if (m_defaults)
        m_customDeviceName = DeviceIdentity::customName(*m_defaults);
    m_systemDeviceName = services.systemDeviceName ? *services.systemDeviceName : DeviceIdentity::systemName();

    if (services.device) {
        m_device = std::move(services.device);
    } else if (auto read = m_readIdentity()) {
        m_device = std::move(*read);
    } else {
        m_deviceIdentityFailure = read.error();
        logger().error(QStringLiteral("The device identifier could not be read; check-ins wait until it can be; ")
                       + AppLog::describeMinimal(read.error()));
    }

    if (m_defaults && m_defaults->boolValue(key(suppressRestoreKey)).value_or(false)) {
        persist(std::nullopt);
    } else if (auto loaded = m_store->load()) {
        m_account = std::move(*loaded);
    } else {
        logger().error(QStringLiteral("The stored account could not be loaded; ")
                       + AppLog::describeMinimal(loaded.error()));
    }

    restoreServiceSnapshot();

    QString line = QStringLiteral("Account state at launch: device ")
                   + (m_device ? m_device->shortID() : QStringLiteral("unknown")) + QStringLiteral(", channel ")
                   + m_client.identity().channel.rawValue + QStringLiteral(", signed in = ") + flag(isSignedIn())
                   + QStringLiteral(", session expired = ") + flag(sessionExpired()) + QStringLiteral(", prerelease = ")
                   + prereleaseText(m_status) + QStringLiteral(", Our Apps shown = ") + flag(showsOurApps());
    if (m_statusIsProvisional)
        line += QStringLiteral(" (provisional)");
    logger().info(line);
}

AccountModel::~AccountModel()
{
    m_loopCancel.cancel();
}

std::unique_ptr<AccountModel> AccountModel::production()
{
    return std::make_unique<AccountModel>(Services{
        .client = BackendClient(BackendConfiguration::current(), BackendConfiguration::clientIdentity()),
        .store = std::make_shared<KeychainAccountStore>(),
        .defaults = DefaultsDatabase::standard(),
        .prepareSignInCallback = [] () -> std::expected<void, QString> {
            const auto registered = SignInCallbackRegistration::ensure(
                SignInCallbackRegistration::standard(QString::fromUtf16(AppleWebSignIn::callbackScheme)));
            if (!registered)
                return std::unexpected(registered.error());
            if (*registered == SignInCallbackRegistration::Outcome::registered)
                accountModel::logger().notice(QStringLiteral("Registered this build for the browser's sign-in callback"));
            return {};
        },
    });
}

void AccountModel::setNotice(std::optional<Notice> notice)
{
    assign(m_notice, std::move(notice), Property::notice);
}

void AccountModel::setAccount(std::optional<StoredAccount> account)
{
    const bool sameAccount = account && m_account && account->accountID == m_account->accountID;
    assign(m_account, std::move(account), Property::account);
    if (!sameAccount)
        m_enterprise->reset();
}

std::optional<QString> AccountModel::accountToken() const
{
    if (!m_account)
        return std::nullopt;
    return m_account->token;
}

// MARK: Persistence

bool AccountModel::persist(const std::optional<StoredAccount>& account)
{
    if (m_defaults)
        (void)m_defaults->setValue(key(suppressRestoreKey), DefaultsDatabase::Value::fromBool(true));
    setAccount(account);
    if (auto saved = m_store->save(account); !saved) {
        logger().error(QStringLiteral("The stored account could not be updated; restoration is disabled; ")
                       + AppLog::describeMinimal(saved.error()));
        setNotice(storageFailedNotice());
        return false;
    }
    if (m_defaults)
        (void)m_defaults->remove(key(suppressRestoreKey));
    if (m_notice == storageFailedNotice())
        setNotice(std::nullopt);
    return true;
}

void AccountModel::restoreServiceSnapshot()
{
    if (!m_defaults)
        return;
    const auto data = m_defaults->dataValue(key(serviceSnapshotKey));
    if (!data)
        return;
    const auto object = nimbra::json::parseObject(*data);
    if (!object)
        return;
    const auto snapshot = ServiceSnapshot::fromJson(*object);
    if (!snapshot)
        return;
    const auto kept = snapshot->statusFor(m_client.identity());
    if (!kept)
        return;
    assign(m_status, std::optional<ServiceStatus>(kept->status), Property::status);
    assign(m_statusIsProvisional, kept->provisional, Property::statusIsProvisional);
}

void AccountModel::saveServiceSnapshot(const ServiceStatus& status)
{
    if (!m_defaults)
        return;
    const ServiceSnapshot snapshot{.status = status,
                                   .bundleID = m_client.identity().bundleID,
                                   .appVersion = m_client.identity().version,
                                   .channel = m_client.identity().channel};
    (void)m_defaults->setValue(key(serviceSnapshotKey),
                               DefaultsDatabase::Value::fromData(
                                   QJsonDocument(snapshot.toJson()).toJson(QJsonDocument::Compact)));
}

// MARK: Our Apps, automations and the support report

QCoro::Task<void> AccountModel::prepareOurApps()
{
    if (showsOurApps() && m_loadOurApps)
        co_await m_loadOurApps();
}

QString AccountModel::automationAccountID() const
{
    return isSignedIn() ? m_account->accountID : QStringLiteral("local");
}

std::optional<QString> AccountModel::automationDeviceID() const
{
    if (!m_device)
        return std::nullopt;
    return m_device->id;
}

QString AccountModel::automationDeviceName() const
{
    return m_device ? m_device->name : QStringLiteral("This device");
}

QList<DeviceInventory::Device> AccountModel::automationDevices() const
{
    if (!isSignedIn() || !m_inventory)
        return {};
    return m_inventory->devices;
}

QString AccountModel::supportReport() const
{
    const auto& identity = m_client.identity();
    QString account = QStringLiteral("not signed in");
    if (m_account) {
        account = (m_account->hasSession() ? QStringLiteral("signed in") : QStringLiteral("session expired"))
                  + QStringLiteral(", ") + m_account->shortAccountID();
    }
    QString release = QStringLiteral("service never reached");
    if (m_status) {
        release = QStringLiteral("prerelease = ") + prereleaseText(m_status) + QStringLiteral(", production version ")
                  + m_status->productionVersion.value_or(QStringLiteral("none"));
        if (m_statusIsProvisional)
            release += QStringLiteral(" (provisional)");
    }
    const QString unknown = QStringLiteral("unknown");
    return QStringList{
        QStringLiteral("Orlentis support report"),
        QStringLiteral("Version: ") + identity.version + QStringLiteral(" (") + identity.build + u')',
        QStringLiteral("Channel: ") + identity.channel.rawValue,
        QStringLiteral("Model: ") + (m_device ? m_device->model : unknown),
        QStringLiteral("OS: ") + (m_device ? m_device->osVersion : unknown),
        QStringLiteral("Device ID: ") + (m_device ? m_device->id : unknown),
        QStringLiteral("Account: ") + account,
        QStringLiteral("Release: ") + release,
    }
        .join(u'\n');
}

// MARK: Ending the session

bool AccountModel::isSameSession(const QString& token) const
{
    if (!m_account)
        return false;
    if (m_account->token == token)
        return true;
    return m_account->token.isEmpty() && m_expiredSessionToken == token;
}

bool AccountModel::signOutLocally()
{
    assign(m_expiredSessionToken, std::optional<QString>(), Property::expiredSessionToken);
    assign(m_inventory, std::optional<DeviceInventory>(), Property::inventory);
    assign(m_lastInventoryFailed, false, Property::lastInventoryFailed);
    clearOrganizationState();
    assign(m_configurationFetch, std::optional<CheckInResponse::ConfigurationFetch>(), Property::configurationFetch);
    return persist(std::nullopt);
}

void AccountModel::clearDeviceSession()
{
    if (hasDeviceSession())
        signOutLocally();
}

QCoro::Task<void> AccountModel::signOut()
{
    QPointer<AccountModel> self(this);
    if (m_activity != Activity::idle || !m_account)
        co_return;
    setActivity(Activity::signingOut);
    logger().notice(QStringLiteral("Signing out account ") + m_account->shortAccountID());
    const QString token = m_account->token;
    if (!token.isEmpty()) {
        const BackendClient client = m_client;
        auto request = client.signOut(token);
        const auto result = co_await std::move(request);
        if (!self)
            co_return;
        if (!result)
            logger().warning(QStringLiteral(
                                 "The service could not be told about the sign-out; the session lapses on its own; ")
                             + AppLog::describeMinimal(result.error()));
    }
    if (isSameSession(token))
        signOutLocally();
    setActivity(Activity::idle);
}

QCoro::Task<void> AccountModel::deleteAccount()
{
    QPointer<AccountModel> self(this);
    if (m_activity != Activity::idle || !m_account || m_account->token.isEmpty())
        co_return;
    setActivity(Activity::deleting);
    logger().notice(QStringLiteral("Deleting account ") + m_account->shortAccountID()
                    + QStringLiteral(" at the user's request"));
    const QString token = m_account->token;
    const BackendClient client = m_client;
    auto request = client.deleteAccount(token);
    const auto result = co_await std::move(request);
    if (!self)
        co_return;
    if (result) {
        if (isSameSession(token)) {
            const bool removed = signOutLocally();
            logger().notice(QStringLiteral("Account deleted"));
            QString text = QStringLiteral("Your Orlentis account has been deleted.");
            if (!removed)
                text += QStringLiteral(" The saved sign-in could not be removed from this device. Orlentis will ignore "
                                       "it at launch.");
            setNotice(Notice{QStringLiteral("Account Deleted"), text});
        }
    } else {
        fail(result.error(), token, QStringLiteral("Could Not Delete Account"), QStringLiteral("account deletion"));
    }
    setActivity(Activity::idle);
}

void AccountModel::revokeSession(const QString& token)
{
    if (!isSameSession(token))
        return;
    logger().notice(QStringLiteral("The service revoked the session for account ") + m_account->shortAccountID()
                    + QStringLiteral("; signing out on this device"));
    if (signOutLocally()) {
        setNotice(Notice{QStringLiteral("Signed Out"),
                         QStringLiteral("This device was signed out because your Orlentis account was deleted, its "
                                        "sign-in was revoked, or this device was removed from the account.")});
    }
}

void AccountModel::fail(const BackendError& error, const QString& token, const QString& title, const QString& during)
{
    if (!isSameSession(token))
        return;
    logger().error(QStringLiteral("The ") + during + QStringLiteral(" failed; ") + AppLog::describeMinimal(error));
    if (error.isStatus(401))
        expireSession(token);
    QString text = error.errorDescription();
    if (m_defaults && m_defaults->boolValue(key(suppressRestoreKey)).value_or(false))
        text += QStringLiteral("\n\n") + storageFailedNotice().text;
    setNotice(Notice{title, text});
}

// MARK: Session guards

bool AccountModel::isCurrentToken(const std::optional<QString>& token) const
{
    if (!m_account)
        return !token;
    return token && *token == m_account->token;
}

void AccountModel::expireSession(const QString& token)
{
    if (!m_account || token != m_account->token || token.isEmpty())
        return;
    logger().notice(QStringLiteral("The session for account ") + m_account->shortAccountID() + QStringLiteral(" expired"));
    assign(m_expiredSessionToken, std::optional<QString>(token), Property::expiredSessionToken);
    StoredAccount expired = *m_account;
    expired.token.clear();
    persist(expired);
}

void AccountModel::clearOrganizationState()
{
    m_enterprise->reset();
}

std::expected<DeviceDescription, KeychainFailure> AccountModel::identifiedDevice()
{
    if (m_device)
        return *m_device;
    auto read = m_readIdentity();
    if (!read) {
        assign(m_deviceIdentityFailure, std::optional<KeychainFailure>(read.error()), Property::deviceIdentityFailure);
        return std::unexpected(read.error());
    }
    assign(m_deviceIdentityFailure, std::optional<KeychainFailure>(), Property::deviceIdentityFailure);
    assign(m_device, std::optional<DeviceDescription>(*read), Property::device);
    logger().info(QStringLiteral("Device identifier read: device ") + read->shortID());
    return *read;
}

} // namespace orlentis
