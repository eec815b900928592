#include "OrlentisLANSync/LANSyncCoordinator.h"

#include "CameraLANSync/LANSync.h"
#include "CameraLANSync/LANSyncError.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "CameraPersistence/SpaceRegistry.h"
#include "CameraSupport/AppLog.h"
#include "NimbraCore/BundleInfo.h"
#include "NimbraCore/NimbraLogger.h"
#include "OrlentisAccounts/DeviceIdentity.h"
#include "Platform/DefaultsDatabase.h"

#include <QCryptographicHash>
#include <QTimer>
#include <QUuid>

#include <qcoro/qcorofuture.h>

#include <coroutine>
#include <deque>

namespace orlentis {

using LANSync::logger;

// Lets one replacement (with its origin) run at a time: a second accept or a restore waits while
// the first awaits the catalogs, so neither sees the other's configuration half-applied.
class LANSyncCoordinator::ReplacementLock : public std::enable_shared_from_this<ReplacementLock> {
public:
    // Held until destroyed.
    class Hold {
    public:
        explicit Hold(std::shared_ptr<ReplacementLock> lock) : m_lock(std::move(lock)) {}
        Hold(Hold&&) = default;
        ~Hold()
        {
            if (m_lock)
                m_lock->release();
        }

    private:
        std::shared_ptr<ReplacementLock> m_lock;
    };

    struct Acquire {
        std::shared_ptr<ReplacementLock> lock;
        bool await_ready() const noexcept
        {
            if (lock->m_held)
                return false;
            lock->m_held = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) { lock->m_waiters.push_back(handle); }
        Hold await_resume() { return Hold(lock); }
    };

    Acquire acquire() { return Acquire{shared_from_this()}; }
    bool isHeld() const { return m_held; }

private:
    void release()
    {
        if (m_waiters.empty()) {
            m_held = false;
            return;
        }
        // The lock passes straight to the next waiter, resumed from the event loop.
        const auto next = m_waiters.front();
        m_waiters.pop_front();
        QTimer::singleShot(0, [next] { next.resume(); });
    }

    bool m_held = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

QString LANSyncCoordinator::deviceID(const QString& identifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(identifier.toUtf8(), QCryptographicHash::Sha256).left(8).toHex());
}

LANSyncCoordinator::LANSyncCoordinator(SpaceRegistry& registry, CameraCatalog& cameras,
                                       std::optional<QString> deviceIdentifier,
                                       std::function<QCoro::Task<void>()> reloadCatalogs, Environment environment,
                                       QObject* parent)
    : QObject(parent)
    , m_registry(registry)
    , m_cameras(cameras)
    , m_reloadCatalogs(std::move(reloadCatalogs))
    , m_environment(std::move(environment))
    , m_replacementLock(std::make_shared<ReplacementLock>())
{
    const QString model = m_environment.hardwareModel ? m_environment.hardwareModel() : DeviceIdentity::hardwareModel();
    // Without an identifier the id changes with every launch, like a new device.
    m_device.id = deviceID(deviceIdentifier.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    m_device.model = model;
    m_device.platform = LANSyncDevice::currentPlatform();
    m_device.name = makeDeviceName(model);
    const auto version = nimbra::BundleInfo::mainBundle().stringValue(QString::fromUtf16(nimbra::BundleInfo::kShortVersionKey));
    m_device.appVersion = version.value_or(QStringLiteral("?"));

    m_browser = std::make_unique<LANSyncBrowser>(m_device.id);
    m_pusher = std::make_unique<LANSyncPusher>(m_device, m_environment.scheduler);

    OfflineDefaultsStore& settings = *m_registry.activeStore().store;
    m_previous = SpaceConfigurationBackup::load(settings);
    m_storedOrigin = SpaceConfigurationOrigin::load(settings);

    QPointer<LANSyncCoordinator> self(this);
    m_receiver = std::make_unique<LANSyncReceiver>(
        m_device, m_environment.advertises,
        [self](SpaceConfigurationSnapshot snapshot, LANSyncDevice sender) {
            return applyReceived(self, std::move(snapshot), std::move(sender));
        },
        m_environment.scheduler, m_environment.listenAddress);

    // One main-thread turn after each change, as every other observer of the receiver.
    connect(m_receiver.get(), &LANSyncReceiver::pendingOfferChanged, this, &LANSyncCoordinator::offerChanged,
            Qt::QueuedConnection);
    // The browser tells this device's own service from a copy's by the name it is published under.
    connect(m_receiver.get(), &LANSyncReceiver::publishedNameChanged, this, [this] {
        const LANSyncAdvertiser* advertiser = m_receiver->advertiser();
        m_browser->setOwnInstanceName(advertiser ? advertiser->publishedName() : std::nullopt);
    });
    connect(&settings.notifier(), &OfflineDefaultsNotifier::changed, this, &LANSyncCoordinator::scheduleFingerprint);
    refreshFingerprint();
}

LANSyncCoordinator::~LANSyncCoordinator()
{
    if (m_fingerprintTimer)
        m_environment.scheduler->cancel(*m_fingerprintTimer);
}

QString LANSyncCoordinator::makeDeviceName(const QString& model) const
{
    if (m_environment.deviceName)
        return m_environment.deviceName(model);
    if (const auto defaults = DefaultsDatabase::standard()) {
        if (QString custom = DeviceIdentity::customName(*defaults); !custom.isEmpty())
            return custom;
    }
    if (QString system = DeviceIdentity::systemName(); !system.isEmpty())
        return system;
    return LANSyncDevice::kind(model, LANSyncDevice::currentPlatform());
}

QString LANSyncCoordinator::distinctSenderName(const LANSyncDevice& sender, const QString& thisDeviceName,
                                               const QList<LANSyncPeer>& listed)
{
    const auto same = [](const QString& a, const QString& b) {
        return QString::compare(a.trimmed(), b.trimmed(), Qt::CaseInsensitive) == 0;
    };
    if (!same(sender.name, thisDeviceName))
        return {};
    // The list already tells the two apart by the name the network gave the other one.
    for (const LANSyncPeer& peer : listed) {
        if (peer.id == sender.id && !same(peer.name, thisDeviceName))
            return peer.name;
    }
    return QStringLiteral("%1 \u00B7 %2").arg(sender.name.trimmed(), sender.shortID());
}

void LANSyncCoordinator::offerChanged()
{
    auto offer = m_receiver->pendingOffer();
    if (offer)
        offer->senderDistinctName = distinctSenderName(offer->sender, m_device.name, m_browser->peers());
    const bool changed = offer.has_value() != m_pendingOffer.has_value() || (offer && offer->id != m_pendingOffer->id);
    m_pendingOffer = offer;
    if (changed)
        Q_EMIT pendingOfferChanged();
    if (offer && changed && m_environment.showLibraryWindow)
        m_environment.showLibraryWindow();
}

void LANSyncCoordinator::scheduleFingerprint()
{
    // Debounced: a burst of settings writes costs one capture, a second after the last one.
    if (m_fingerprintTimer)
        m_environment.scheduler->cancel(*m_fingerprintTimer);
    QPointer<LANSyncCoordinator> self(this);
    m_fingerprintTimer = m_environment.scheduler->schedule(kFingerprintDelay, [self] {
        if (!self)
            return;
        self->m_fingerprintTimer.reset();
        self->refreshFingerprint();
    });
}

void LANSyncCoordinator::setLastError(std::optional<QString> error)
{
    if (std::exchange(m_lastError, error) != error)
        Q_EMIT lastErrorChanged();
}

void LANSyncCoordinator::stop()
{
    if (!m_isRunning)
        return;
    m_isRunning = false;
    Q_EMIT runningChanged();
    m_pusher->cancel();
    m_receiver->stop();
    m_browser->stop();
}

void LANSyncCoordinator::observeManagedLock(std::function<bool()> hostedSpaceReadOnly)
{
    if (m_observesManagedLock)
        return;
    m_observesManagedLock = true;
    m_hostedSpaceReadOnly = std::move(hostedSpaceReadOnly);
    connect(&ManagedSpaceWriteLock::shared(), &ManagedSpaceWriteLock::managedSpaceWriteLockDidChange, this,
            [this] { updateRunning(m_hostedSpaceReadOnly ? m_hostedSpaceReadOnly() : true); }, Qt::QueuedConnection);
}

void LANSyncCoordinator::updateRunning(bool hostedSpaceReadOnly)
{
    if (!ManagedSpaceWriteLock::allowsSharedWrite(m_registry.activeSpaceID())) {
        stop();
        return;
    }
    if (!m_backgroundAllowsRunning || hostedSpaceReadOnly)
        return;
    if (!m_isRunning) {
        m_isRunning = true;
        Q_EMIT runningChanged();
    }
    m_receiver->start();
    m_browser->start();
}

void LANSyncCoordinator::restart()
{
    if (!m_isRunning)
        return;
    if (!m_receiver->isListening()) {
        m_receiver->stop();
        m_receiver->start();
    }
    m_browser->restart();
}

void LANSyncCoordinator::refreshName()
{
    const QString name = makeDeviceName(m_device.model);
    if (name == m_device.name)
        return;
    m_device.name = name;
    Q_EMIT deviceChanged();
    m_receiver->rename(name);
    m_pusher->rename(name);
    logger().notice(QStringLiteral("This device is now called ") + name);
}

QString LANSyncCoordinator::activeSpaceName() const
{
    const auto space = m_registry.activeSpace();
    return space ? space->displayName : SpaceRegistry::defaultDisplayName;
}

std::optional<SpaceConfigurationSnapshot> LANSyncCoordinator::captureActiveSpace(bool logging) const
{
    auto captured = SpaceConfigurationSnapshot::capture(m_registry.activeStore(), activeSpaceName());
    if (!captured) {
        logger().error(QStringLiteral("The configuration could not be read: ") + AppLog::describe(captured.error()));
        return std::nullopt;
    }
    return captured->readable(logging);
}

void LANSyncCoordinator::refreshFingerprint()
{
    // An unreadable database keeps the last token: better than advertising a wrong one.
    const auto snapshot = captureActiveSpace(false);
    if (!snapshot)
        return;
    const SpaceConfigurationFingerprint fingerprint(*snapshot);
    m_receiver->advertise(fingerprint.token());
    if (m_fingerprint == fingerprint)
        return;
    m_fingerprint = fingerprint;
    logger().info(QStringLiteral("Configuration fingerprint %1 (%2)").arg(fingerprint.token(), fingerprint.description()));
    Q_EMIT fingerprintChanged();
}

void LANSyncCoordinator::push(const LANSyncPeer& peer)
{
    setLastError(std::nullopt);
    auto snapshot = SpaceConfigurationSnapshot::capture(m_registry.activeStore(), activeSpaceName());
    if (!snapshot) {
        setLastError(snapshot.error().sentence(QStringLiteral("The configuration"), QStringLiteral("could not be sent")));
        logger().error(QStringLiteral("The configuration could not be read: ") + AppLog::describe(snapshot.error()));
        return;
    }
    m_pusher->push(snapshot->readable(true), peer);
}

std::optional<bool> LANSyncCoordinator::hasSameConfiguration(const LANSyncPeer& peer) const
{
    if (!m_fingerprint || !peer.configuration)
        return std::nullopt;
    const auto theirs = SpaceConfigurationFingerprint::fromToken(*peer.configuration);
    if (!theirs)
        return std::nullopt;
    return theirs->value == m_fingerprint->value;
}

bool LANSyncCoordinator::canRestore() const
{
    return m_previous && m_previous->spaceID == m_registry.activeSpaceID();
}

std::optional<SpaceConfigurationOrigin> LANSyncCoordinator::origin() const
{
    if (m_storedOrigin && m_storedOrigin->spaceID == m_registry.activeSpaceID())
        return m_storedOrigin;
    return std::nullopt;
}

std::optional<bool> LANSyncCoordinator::changedSinceReceived() const
{
    const auto received = origin();
    if (!received || !m_fingerprint)
        return std::nullopt;
    const auto theirs = SpaceConfigurationFingerprint::fromToken(received->fingerprint);
    if (!theirs)
        return std::nullopt;
    return theirs->value != m_fingerprint->value;
}

QCoro::Task<std::expected<void, nimbra::ErrorInfo>> LANSyncCoordinator::applyReceived(QPointer<LANSyncCoordinator> self,
                                                                                      SpaceConfigurationSnapshot snapshot,
                                                                                      LANSyncDevice sender)
{
    if (!self)
        co_return std::unexpected(LANSyncError::cancelled().errorInfo());
    // The origin belongs to this replacement: it is recorded before the next one may start.
    const auto lock = self->m_replacementLock;
    auto hold = co_await lock->acquire();
    if (!self)
        co_return std::unexpected(LANSyncError::cancelled().errorInfo());
    const auto replaced = co_await self->replaceHoldingLock(snapshot, sender.name);
    if (!replaced)
        co_return std::unexpected(replaced.error());
    if (self)
        self->recordOrigin(snapshot, sender.name);
    co_return std::expected<void, nimbra::ErrorInfo>();
}

QCoro::Task<std::expected<void, nimbra::ErrorInfo>> LANSyncCoordinator::replace(SpaceConfigurationSnapshot snapshot,
                                                                                QString sender)
{
    QPointer<LANSyncCoordinator> self(this);
    const auto lock = m_replacementLock;
    auto hold = co_await lock->acquire();
    if (!self)
        co_return std::unexpected(LANSyncError::cancelled().errorInfo());
    const auto replaced = co_await replaceHoldingLock(std::move(snapshot), std::move(sender));
    co_return replaced;
}

QCoro::Task<std::expected<void, nimbra::ErrorInfo>> LANSyncCoordinator::replaceHoldingLock(SpaceConfigurationSnapshot snapshot,
                                                                                           QString sender)
{
    QPointer<LANSyncCoordinator> self(this);
    if (auto valid = snapshot.validate(); !valid)
        co_return std::unexpected(valid.error().errorInfo());

    const SpaceStore store = m_registry.activeStore();
    const QString currentName = activeSpaceName();
    // The backup of the replaced configuration is written in the same transaction.
    auto replacement = snapshot.apply(store, currentName, sender);
    if (!replacement) {
        // Said to a person here and on the sending device: the store's key stays in this log.
        logger().error(QStringLiteral("The configuration could not be replaced: ") + AppLog::describe(replacement.error()));
        nimbra::ErrorInfo failure = replacement.error().errorInfo();
        failure.localizedDescription = replacement.error().sentence(QStringLiteral("The configuration"));
        failure.safeLogText = failure.localizedDescription;
        co_return std::unexpected(failure);
    }
    m_previous = SpaceConfigurationBackup::load(*store.store);
    Q_EMIT previousChanged();

    co_await m_reloadCatalogs();
    if (!self)
        co_return std::expected<void, nimbra::ErrorInfo>();
    const QSet<QUuid> removed = replacement->removedCameraIDs;
    co_await forgetRemovedCameras(removed);
    if (!self)
        co_return std::expected<void, nimbra::ErrorInfo>();

    const QString name = snapshot.spaceName.trimmed();
    if (!name.isEmpty() && name != currentName) {
        if (auto renamed = m_registry.rename(store.spaceID, name); !renamed)
            logger().warning(QStringLiteral("The Space could not take the name %1: %2")
                                 .arg(lanSyncLogText(name), AppLog::describe(renamed.error())));
    }
    refreshFingerprint();
    logger().notice(QStringLiteral("LAN Sync replaced the configuration from %1: %2; %3 camera(s) forgotten")
                        .arg(lanSyncLogText(sender), snapshot.summary().description())
                        .arg(removed.size()));
    co_return std::expected<void, nimbra::ErrorInfo>();
}

QCoro::Task<void> LANSyncCoordinator::forgetRemovedCameras(QSet<QUuid> cameraIDs)
{
    QPointer<LANSyncCoordinator> self(this);
    const std::shared_ptr<OfflineDefaultsStore> settings = m_registry.activeStore().store;
    for (const QUuid& cameraID : cameraIDs) {
        auto removal = m_cameras.removeVideoSize(cameraID);
        co_await removal;
        if (!self)
            co_return;
        (void)settings->remove(LibraryKeys::audioVolume(cameraID));
        (void)settings->remove(LibraryKeys::audioHistogramEnabled(cameraID));
        (void)settings->remove(LibraryKeys::ptzEnabled(cameraID));
    }
    if (pruneMenuBarCameras)
        pruneMenuBarCameras(m_cameras.cameras());
}

void LANSyncCoordinator::recordOrigin(const SpaceConfigurationSnapshot& snapshot, const QString& senderName)
{
    const SpaceConfigurationOrigin origin{m_registry.activeSpaceID(), senderName, nimbra::Date::now(),
                                          SpaceConfigurationFingerprint(snapshot).token()};
    if (auto saved = origin.save(*m_registry.activeStore().store); !saved) {
        logger().error(QStringLiteral("Where the configuration came from could not be kept: ") + AppLog::describe(saved.error()));
        return;
    }
    m_storedOrigin = origin;
    Q_EMIT storedOriginChanged();
}

QCoro::Task<void> LANSyncCoordinator::restorePrevious()
{
    if (!m_previous || !canRestore())
        co_return;
    const SpaceConfigurationSnapshot snapshot = m_previous->snapshot;
    QPointer<LANSyncCoordinator> self(this);
    setLastError(std::nullopt);
    const auto restored = co_await replace(snapshot, kRestoreSender);
    if (self && !restored)
        self->setLastError(restored.error().localizedDescription);
}

} // namespace orlentis
