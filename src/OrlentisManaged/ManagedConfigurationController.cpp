#include "OrlentisManaged/ManagedConfigurationController.h"

#include "CameraPersistence/ManagedConfigurationStore.h"
#include "CameraPersistence/ManagedSnapshotValidation.h"
#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/SpaceRegistry.h"
#include "Models/ManagedFeatureGate.h"
#include "NimbraCore/BundleInfo.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/UnicodeText.h"
#include "OrlentisAccounts/DeviceName.h"
#include "OrlentisManaged/ManagedAccount.h"
#include "OrlentisPlayback/ManagedPlaybackControl.h"
#include "OrlentisPlayback/ScreenSaverInhibitor.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QTimer>

#include <openssl/rand.h>

#include <chrono>
#include <cstring>

namespace orlentis {

namespace {

const nimbra::NimbraLogger& logger()
{
    static const nimbra::NimbraLogger kLogger(QStringLiteral("Managed"));
    return kLogger;
}

const QString kInvalidSettings = QStringLiteral("invalid-managed-configuration");
const QString kStorageFailure = QStringLiteral("storage-failure");
const QString kNotAdministrator =
    QStringLiteral("Only an owner or administrator of the organization that deployed this configuration can remove it.");

nimbra::ContinuousClock::Duration seconds(double value)
{
    return std::chrono::duration_cast<nimbra::ContinuousClock::Duration>(std::chrono::duration<double>(value));
}

std::optional<SpaceID> recordSpace(OfflineDefaultsStore& store)
{
    const auto record = store.valueSynchronously(ManagedDeploymentRecord::key());
    if (!record || !record->spaceID)
        return std::nullopt;
    const QString text = nimbra::trimmedText(*record->spaceID).toLower();
    if (text.isEmpty())
        return std::nullopt;
    return SpaceID(text);
}

// Logs show where a document comes from, never its path or query, which may hold a secret.
QString loggedAddress(const QUrl& url)
{
    return url.scheme() + QStringLiteral("://") + url.host();
}

// The server as the display names it: its path and query may hold a secret too.
QString shownAddress(const QUrl& url)
{
    QString text = url.scheme() + QStringLiteral("://") + url.host();
    if (url.port() != -1)
        text += u':' + QString::number(url.port());
    return text;
}

QString hostText(const QUrl& url)
{
    QString text = url.host();
    if (url.port() != -1)
        text += u':' + QString::number(url.port());
    return text;
}

QString statusText(int code)
{
    static const QHash<int, const char*> phrases{
        {201, "Created"}, {202, "Accepted"}, {204, "No Content"}, {206, "Partial Content"},
        {400, "Bad Request"}, {401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"},
        {405, "Method Not Allowed"}, {406, "Not Acceptable"}, {407, "Proxy Authentication Required"},
        {408, "Request Timeout"}, {410, "Gone"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
        {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"},
    };
    const char* phrase = phrases.value(code, nullptr);
    return phrase ? QStringLiteral("%1 (%2)").arg(code).arg(QLatin1String(phrase)) : QString::number(code);
}

QString dateText(const QDateTime& date)
{
    return QLocale::c().toString(date.toUTC(), QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
}

// What the display says about one failed download: what happened, and what to fix.
QString failureSentence(const ManagedSnapshotFailure& failure, const QUrl& url, const QString& file)
{
    using Transport = ManagedSnapshotFailure::Transport;
    const QString server = hostText(url);
    const QString again = QStringLiteral("the app tries again by itself.");
    if (failure.kind == ManagedSnapshotFailure::Kind::status) {
        const int code = failure.statusCode;
        const QString answered = QStringLiteral("The configuration server %1 answered %2").arg(server, statusText(code));
        if (code == 404 || code == 410)
            return answered + QStringLiteral(": there is no document at the configuration URL. Check that ConfigurationURL "
                                             "in %1 names the hosted file; %2").arg(file, again);
        if (code == 401 || code == 403 || code == 407)
            return answered + QStringLiteral(": it keeps the document from this computer, which sends no password or key. "
                                             "Let the server give the file to every computer that has its address; %1")
                                  .arg(again);
        if (code >= 500)
            return answered + QStringLiteral(": the server failed to give the document. Check the server and its log; %1")
                                  .arg(again);
        if (code >= 200 && code < 300)
            return answered + QStringLiteral(" instead of the document. Let the server answer 200 with the document at "
                                             "the configuration URL; %1").arg(again);
        return answered + QStringLiteral(" instead of the document. Check the configuration URL and the server; %1").arg(again);
    }
    const auto& certificate = failure.certificate;
    const QString names = certificate && !certificate->names.isEmpty() ? certificate->names.join(QStringLiteral(", "))
                                                                        : QStringLiteral("no name");
    switch (failure.transportReason) {
    case Transport::hostNotFound:
        return QStringLiteral("The name %1 of the configuration server could not be found. Check the host name in "
                              "ConfigurationURL and this computer's name service; %2").arg(url.host(), again);
    case Transport::refused:
        return QStringLiteral("The configuration server %1 refused the connection. Check that the server runs and "
                              "that the configuration URL names its port; %2").arg(server, again);
    case Transport::noAnswer:
        return QStringLiteral("The configuration server %1 accepted the connection but sent no answer within %2 s. "
                              "Check that the server at the configuration URL is running and answering; %3")
            .arg(server)
            .arg(std::chrono::duration_cast<std::chrono::seconds>(ManagedSnapshotDownload::Options{}.idleTimeout).count())
            .arg(again);
    case Transport::closed:
        return QStringLiteral("The configuration server %1 closed the connection without an answer. Check the server "
                              "and its log; %2").arg(server, again);
    case Transport::tooSlow:
        return QStringLiteral("The configuration server %1 did not finish sending the document in time. Check the "
                              "server and this computer's network; %2").arg(server, again);
    case Transport::untrustedCertificate: {
        QString which;
        if (certificate) {
            which = certificate->selfSigned
                        ? QStringLiteral(" (\"%1\", self-signed").arg(certificate->subject)
                        : QStringLiteral(" (\"%1\", issued by \"%2\"").arg(certificate->subject, certificate->issuer);
            which += QStringLiteral(", SHA-256 %1)").arg(certificate->sha256);
        }
        QString sentence =
            QStringLiteral("The configuration server %1 presented a certificate this computer does not trust%2. "
                           "Install the certificate of the authority that issued it on this computer (as a .crt file in "
                           "/usr/local/share/ca-certificates, then run update-ca-certificates as root), or give the "
                           "server a certificate from an authority this computer trusts; %3")
                .arg(server, which, again);
        if (certificate && certificate->forAnotherName)
            sentence += QStringLiteral(" The certificate is also for another name (%1), not %2.").arg(names, url.host());
        return sentence;
    }
    case Transport::certificateName:
        return QStringLiteral("The configuration server %1 presented a certificate for another name (%2). Give the "
                              "server a certificate for %3, or set ConfigurationURL in %4 to a name the certificate "
                              "is for; %5").arg(server, names, url.host(), file, again);
    case Transport::certificateDates:
        if (certificate && certificate->notBefore.isValid() && certificate->notBefore > QDateTime::currentDateTimeUtc())
            return QStringLiteral("The certificate of the configuration server %1 is valid only from %2. Check the "
                                  "date and time of this computer and the server's certificate; %3")
                .arg(server, dateText(certificate->notBefore), again);
        return QStringLiteral("The certificate of the configuration server %1 has expired%2. Renew the server's "
                              "certificate; %3")
            .arg(server,
                 certificate && certificate->notAfter.isValid()
                     ? QStringLiteral(" (on %1)").arg(dateText(certificate->notAfter))
                     : QString(),
                 again);
    case Transport::certificateRefused:
        return QStringLiteral("The configuration server %1 and this computer could not set up a secure connection. "
                              "Check the server's certificate and TLS settings; %2").arg(server, again);
    case Transport::unreachable: break;
    }
    return QStringLiteral("The configuration server could not be reached. Check this computer's network and the "
                          "server at the configuration URL; %1").arg(again);
}

} // namespace

// Idle sleep.

void IdleSleepAssertion::take()
{
    if (m_held)
        return;
    m_held = true;
    ScreenSaverInhibitor::shared().hold(ScreenSaverInhibitor::Holder::managedDisplay, kReason);
    auto bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    QDBusInterface logind(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                          QStringLiteral("org.freedesktop.login1.Manager"), bus);
    if (!logind.isValid())
        return;
    // A bus that answers slowly must not hold up the display that just started playing.
    logind.setTimeout(500);
    QDBusReply<QDBusUnixFileDescriptor> reply =
        logind.call(QStringLiteral("Inhibit"), kLogindWhat, QStringLiteral("Orlentis"), kLogindWhy, QStringLiteral("block"));
    if (reply.isValid() && reply.value().isValid())
        m_logind = reply.value();
    else
        logger().info(QStringLiteral("The system could not be kept from idling: ") + reply.error().name());
}

void IdleSleepAssertion::release()
{
    if (!m_held)
        return;
    m_held = false;
    ScreenSaverInhibitor::shared().release(ScreenSaverInhibitor::Holder::managedDisplay);
    // logind ends the inhibitor when the last copy of its descriptor closes.
    m_logind = QDBusUnixFileDescriptor();
}

// Construction.

ManagedConfigurationController::ManagedConfigurationController(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_account(m_environment.account)
    , m_clock(m_environment.clock ? m_environment.clock : nimbra::ContinuousClock::system())
    , m_wallClock(m_environment.wallClock ? m_environment.wallClock : nimbra::WallClock::system())
{
    Q_ASSERT(m_account);
    if (!m_environment.fetch)
        m_environment.fetch = [](QUrl url) { return ManagedSnapshotDownload::fetch(std::move(url)); };
    connect(m_account, &ManagedAccount::changed, this, [this] { accountChanged(); });
    // Connected first, so every playback on screen stops before the shell puts the viewer up.
    connect(this, &ManagedConfigurationController::changed, this, [this] {
        const bool shows = showsManagedViewer();
        if (shows && !m_showedManagedViewer)
            ManagedPlaybackControl::shared().postMustStop();
        m_showedManagedViewer = shows;
    });
}

ManagedConfigurationController::~ManagedConfigurationController()
{
    m_work.cancel();
    m_waiter.cancel();
    m_requestWaiter.cancel();
}

QString ManagedConfigurationController::currentAppVersion()
{
    const auto& bundle = nimbra::BundleInfo::mainBundle();
    const QString version = bundle.stringValue(QString::fromUtf16(nimbra::BundleInfo::kShortVersionKey)).value_or(QString());
    const QString build = bundle.stringValue(QString::fromUtf16(nimbra::BundleInfo::kVersionKey)).value_or(QString());
    if (version.isEmpty())
        return build;
    if (build.isEmpty() || build == version)
        return version;
    return QStringLiteral("%1 (%2)").arg(version, build);
}

double ManagedConfigurationController::systemRandomUnit()
{
    unsigned char bytes[8] = {};
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return 0.5;
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return double(value & ((std::uint64_t(1) << 53) - 1)) * 0x1p-53;
}

bool ManagedConfigurationController::allowsCrashReports() const
{
    const auto reading = m_environment.source.read();
    std::optional<QJsonObject> dictionary;
    if (reading.kind == ManagedDictionarySource::Reading::Kind::present)
        dictionary = reading.dictionary;
    // Asked at start-up before the stores are installed: the application's settings store then.
    const auto store = m_store ? m_store : OfflineDefaultsStore::shared();
    const std::optional<ManagedDeploymentRecord> record = store->valueSynchronously(ManagedDeploymentRecord::key());
    if (reading.kind == ManagedDictionarySource::Reading::Kind::invalid)
        return false;
    return ManagedFeedback::allowsCrashReports(dictionary, record);
}

void ManagedConfigurationController::install(ManagedDeploymentHooks hooks)
{
    m_hooks = std::move(hooks);
    if (m_hooks.registry)
        m_registry = m_hooks.registry;
    if (m_hooks.store)
        m_store = m_hooks.store;
    if (!m_hooks.randomUnit)
        m_hooks.randomUnit = &systemRandomUnit;
}

void ManagedConfigurationController::setIdentity(const QString& appVersion, const QString& deviceID)
{
    m_appVersion = appVersion;
    m_deviceID = deviceID;
    Q_EMIT changed();
}

// Launch recovery: repairs an interrupted commit and, while the restrictions hold, makes the
// hosted Space active and locks it before any catalog reads it. The shell's Apple-session flag is
// not enough to lift them: only an administrator of the deploying organization is exempt.
void ManagedConfigurationController::recoverHostedSpace(SpaceRegistry& registry,
                                                        std::shared_ptr<OfflineDefaultsStore> store, bool hasAppleSession)
{
    Q_UNUSED(hasAppleSession);
    m_registry = &registry;
    if (store)
        m_store = std::move(store);
    if (!m_store)
        return;
    const auto record = m_store->valueSynchronously(ManagedDeploymentRecord::key());
    if (!record)
        return;
    const auto id = recordSpace(*m_store);
    if (!id || !registry.space(*id))
        return;
    ManagedConfigurationStore configuration(m_store, *id);
    (void)configuration.recover();
    if (record->restrictionsActive && !liftedByAdministrator()) {
        (void)registry.activate(*id);
        ManagedSpaceWriteLock::engage(*id);
    }
}

// Derived state.

bool ManagedConfigurationController::showsManagedViewer() const
{
    return m_deploymentPresent && m_role != ManagedDeviceRole::admin && !liftedByAdministrator();
}

bool ManagedConfigurationController::showsManagedStatus() const
{
    if (!showsManagedViewer())
        return false;
    return !m_playbackAllowed || m_groupMissing || m_groupEmpty || !m_selectedGroupID;
}

std::optional<QString> ManagedConfigurationController::deployingOrganizationID() const
{
    const auto id = hostedSpace();
    if (!id || !m_store)
        return std::nullopt;
    const auto origin = ManagedConfigurationStore(m_store, *id).origin();
    if (!origin || origin->organizationID.isEmpty())
        return std::nullopt;
    return origin->organizationID;
}

bool ManagedConfigurationController::liftedByAdministrator() const
{
    if (!m_account->hasAppleSession())
        return false;
    const auto organization = deployingOrganizationID();
    return organization && m_account->administersOrganization(*organization);
}

std::optional<SpaceID> ManagedConfigurationController::hostedSpace() const
{
    if (!m_registry || !m_store)
        return std::nullopt;
    if (m_runtime && m_registry->space(m_runtime->spaceID()))
        return m_runtime->spaceID();
    const auto id = recordSpace(*m_store);
    if (id && m_registry->space(*id))
        return id;
    return std::nullopt;
}

std::optional<QString> ManagedConfigurationController::hostedSpaceID() const
{
    const auto id = hostedSpace();
    return id ? std::optional<QString>(id->rawValue) : std::nullopt;
}

std::optional<QString> ManagedConfigurationController::organizationID(const std::optional<QString>& fallback) const
{
    if (const auto organization = deployingOrganizationID())
        return organization;
    if (fallback && !fallback->isEmpty())
        return fallback;
    return std::nullopt;
}

// Reading the managed file.

ManagedSettingsRead ManagedConfigurationController::readSource(std::optional<QString>* normalized,
                                                              ManagedDictionarySource::Reading* kept) const
{
    const auto reading = m_environment.source.read();
    if (kept)
        *kept = reading;
    switch (reading.kind) {
    case ManagedDictionarySource::Reading::Kind::absent:
        if (normalized)
            *normalized = ManagedSettingsInterpreter::normalizedDigest(std::nullopt);
        return ManagedSettingsRead::absent();
    case ManagedDictionarySource::Reading::Kind::invalid:
        if (normalized)
            *normalized = QStringLiteral("invalid:") + reading.refusal; // another refusal is another reading
        return ManagedSettingsRead::invalid(ManagedSettingsRefusal{{}, reading.refusal});
    case ManagedDictionarySource::Reading::Kind::present: break;
    }
    if (normalized)
        *normalized = ManagedSettingsInterpreter::normalizedDigest(reading.dictionary);
    return ManagedSettingsInterpreter::read(reading.dictionary);
}

void ManagedConfigurationController::publish()
{
    publish(readSource(), nullptr);
}

// Publication.

void ManagedConfigurationController::publish(const ManagedSettingsRead& read, ManagedDeploymentRuntime* rt)
{
    m_lastRead = read;
    const bool accepted = read.kind == ManagedSettingsRead::Kind::accepted;
    const auto* held = rt && rt->settings() ? &*rt->settings() : nullptr;
    const ManagedDeploymentRecord* record = rt ? &rt->record() : nullptr;

    m_deploymentPresent = read.kind != ManagedSettingsRead::Kind::absent || (record && record->restrictionsActive);
    m_role = held ? held->role : record ? record->role : ManagedDeviceRole::viewer;
    m_policy = held ? held->policy : record ? record->policy : ManagedDevicePolicy::managedDefault();
    m_roomName = held ? held->room : record ? record->room : QString();
    if (accepted) {
        m_role = read.settings.role;
        m_policy = read.settings.policy;
        m_roomName = read.settings.room;
    }
    m_organizationName = m_account->organizationDisplayName();
    if (const auto device = m_account->automationDeviceID())
        m_deviceID = *device;
    m_lastResult = record ? record->lastResult : std::nullopt;
    m_refusal.reset();
    if (read.kind == ManagedSettingsRead::Kind::invalid) {
        m_lastResult = kInvalidSettings;
        m_refusal = read.refusal.value_or(ManagedSettingsRefusal{
            {}, QStringLiteral("one of its keys holds a value its rule does not allow (orlentis-managed --help lists them).")});
        // Once for each refusal: publication runs several times a cycle.
        if (m_refusal != m_loggedRefusal)
            logger().warning(QStringLiteral("The managed file ") + m_refusal->sentence(m_environment.source.path));
    }
    m_loggedRefusal = m_refusal;
    m_lifted = liftedByAdministrator();
    m_hostedSpaceReadOnly = m_deploymentPresent && !m_lifted;
    m_playbackAllowed = m_hostedSpaceReadOnly;
    m_selectedGroupID = rt ? rt->resolvedGroupID() : std::nullopt;
    m_groupMissing = record && record->lastResult == QStringLiteral("group-not-found");
    m_groupEmpty = record && record->lastResult == QStringLiteral("group-empty");

    ManagedFeatureGate::shared().apply(m_hostedSpaceReadOnly,
                                       m_hostedSpaceReadOnly ? m_policy : ManagedDevicePolicy::unrestricted());
    ManagedFeatureGate::shared().postPolicyDidChange();
    // Publication engages the lock; only an administrator's removal releases it.
    if (rt && m_hostedSpaceReadOnly)
        ManagedSpaceWriteLock::engage(rt->spaceID());
    updateIdleSleep();
    Q_EMIT changed();
}

std::optional<QString> ManagedConfigurationController::lastResultSentence() const
{
    if (!m_lastResult || m_lastResult->isEmpty())
        return std::nullopt;
    const QString& code = *m_lastResult;
    const QString& file = m_environment.source.path;
    if (code == kInvalidSettings && m_refusal)
        return m_refusal->sentence(file);
    if (code == u"applied" || code == u"unchanged")
        return QStringLiteral("The configuration is applied.");
    if (code == u"group-not-found")
        return QStringLiteral("No camera group of the configuration is named \"%1\". Set \"Room\" in %2 to the name of "
                              "a group, or give a group that name in the configuration.")
            .arg(m_roomName, file);
    if (code == u"group-empty")
        return QStringLiteral("%1 names no room. Set its \"Room\" to the name of the camera group this computer plays.")
            .arg(file);
    if (code == u"invalid-snapshot") {
        const QString why = m_runtime && !m_runtime->lastApplyError().isEmpty() ? m_runtime->lastApplyError() + u' '
                                                                               : QString();
        return QStringLiteral("The configuration document was refused. %1Check it with orlentis-managed validate and "
                              "host a good one at the configuration URL.")
            .arg(why);
    }
    if (m_lastFailure && code == m_lastFailure->resultCode() && (code == u"transport" || code == u"http-status"))
        return failureSentence(*m_lastFailure, m_lastFailureURL, file);
    if (code == u"transport")
        return QStringLiteral("The configuration server could not be reached. Check this computer's network and the "
                              "server at the configuration URL; the app tries again by itself.");
    if (code == u"http-status")
        return QStringLiteral("The configuration server answered with an error instead of the document. Check that the "
                              "configuration URL names the hosted file; the app tries again by itself.");
    if (code == u"rate-limited")
        return QStringLiteral("The configuration server asked this computer to wait; the app tries again when the wait "
                              "is over.");
    if (code == u"redirect")
        return QStringLiteral("The configuration server answered with a redirect, which is not followed. Set the "
                              "configuration URL to the document's own address.");
    if (code == u"too-large")
        return QStringLiteral("The configuration document is larger than a managed display accepts (24 MiB).");
    if (code == kStorageFailure)
        return QStringLiteral("The configuration could not be saved on this computer. Check that its disk has room, "
                              "then Retry.");
    if (code == kInvalidSettings)
        return QStringLiteral("%1 was refused; orlentis-managed --help says what each key must hold.").arg(file);
    return QStringLiteral("The last attempt ended with \"%1\"; Retry, and if it stays, check the configuration.").arg(code);
}

std::optional<QString> ManagedConfigurationController::refusedFileNotice() const
{
    if (!m_refusal)
        return std::nullopt;
    return m_refusal->sentence(m_environment.source.path)
           + QStringLiteral(" This display plays on with the last configuration it accepted.");
}

void ManagedConfigurationController::writeFeedback(const ManagedSettingsRead& read, ManagedDeploymentRuntime* rt)
{
    if (!m_deploymentPresent && read.kind == ManagedSettingsRead::Kind::absent)
        return;
    const auto feedback = rt ? rt->feedback()
                             : ManagedFeedback::encode(m_roomName, std::nullopt, m_lastResult, std::nullopt, now(), std::nullopt);
    if (!m_environment.feedback.write(feedback))
        logger().warning(QStringLiteral("The managed feedback could not be written"));
}

QCoro::Task<bool> ManagedConfigurationController::reportStatus(ManagedDeploymentRuntime* rt)
{
    if (!rt)
        co_return false;
    const ManagedDeploymentRecord& record = rt->record();
    DeploymentStatus status;
    status.appliedFingerprint = record.appliedFingerprint;
    status.lastFetchAttempt = record.lastAttempt;
    status.lastSuccess = record.lastSuccess;
    status.resultCode = record.lastResult;
    status.playback = m_foregroundPlayback && m_playbackAllowed ? DeploymentStatus::Playback::playing
                      : m_deploymentPresent                      ? DeploymentStatus::Playback::stopped
                                                                 : DeploymentStatus::Playback::unknown;
    status.lastApply = record.lastSuccess;
    status.nextRenewal = m_nextAttempt;
    const auto& held = rt->settings();
    const std::optional<QString> serial = held && held->serialNumber ? held->serialNumber : record.serialNumber;
    if (m_account->deviceSessionIsUsable())
        co_return co_await m_account->reportManagedStatus(serial, status);
    if (held && held->enrollmentToken)
        co_return co_await m_account->enroll(*held->enrollmentToken, serial, status);
    co_return false;
}

// Start, scheduling and scene phases.

void ManagedConfigurationController::start()
{
    if (m_started)
        return;
    m_started = true;
    if (m_environment.watchSource) {
        m_watcher = new QFileSystemWatcher(this);
        // Editors and configuration tools replace the file by renaming: watch its folder too.
        const QFileInfo file(m_environment.source.path);
        const QString folder = file.absolutePath();
        if (QFileInfo(folder).isDir())
            m_watcher->addPath(folder);
        else if (QFileInfo(QFileInfo(folder).absolutePath()).isDir())
            m_watcher->addPath(QFileInfo(folder).absolutePath());
        if (file.exists())
            m_watcher->addPath(file.absoluteFilePath());
        const auto changed = [this] {
            const QFileInfo current(m_environment.source.path);
            if (current.exists() && !m_watcher->files().contains(current.absoluteFilePath()))
                m_watcher->addPath(current.absoluteFilePath());
            if (QFileInfo(current.absolutePath()).isDir() && !m_watcher->directories().contains(current.absolutePath()))
                m_watcher->addPath(current.absolutePath());
            scheduleRefresh(false, false);
        };
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, changed);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, changed);
    }
    scheduleRefresh(true, false);
}

// A requested refresh (a change of the managed file, Retry, a return to the foreground) waits apart
// from the scheduled one: a cycle that ends meanwhile schedules its next refresh, and that must not
// swallow the change that came during its fetch.
void ManagedConfigurationController::scheduleRefresh(bool immediate, bool manual)
{
    startWaiter(immediate ? 0 : kDebounceSeconds, immediate || manual, m_requestWaiter);
}

void ManagedConfigurationController::startWaiter(double delay, bool force, nimbra::CancelToken& slot)
{
    slot.cancel();
    slot = nimbra::CancelToken();
    const nimbra::CancelToken token = slot;
    QPointer<ManagedConfigurationController> self(this);
    if (delay <= 0) {
        QTimer::singleShot(0, this, [this, token, force] {
            if (!token.isCancelled())
                refresh(force);
        });
        return;
    }
    [](QPointer<ManagedConfigurationController> self, std::shared_ptr<nimbra::ContinuousClock> clock,
       nimbra::ContinuousClock::Duration duration, nimbra::CancelToken token, bool force) -> QCoro::Task<void> {
        const bool elapsed = co_await clock->sleep(duration, token);
        if (!elapsed || token.isCancelled() || !self)
            co_return;
        self->refresh(force);
    }(self, m_clock, seconds(delay), token, force);
}

void ManagedConfigurationController::scenePhaseChanged(ScenePhase phase)
{
    switch (phase) {
    case ScenePhase::background:
        m_sceneIsActive = false;
        m_waiter.cancel();
        m_requestWaiter.cancel();
        break;
    case ScenePhase::active: {
        const bool wasActive = m_sceneIsActive;
        m_sceneIsActive = true;
        if (!wasActive)
            scheduleRefresh(true, false);
        if (m_nextAttempt && now() >= *m_nextAttempt)
            scheduleRefresh(true, false);
        break;
    }
    case ScenePhase::inactive: break;
    }
    updateIdleSleep();
}

void ManagedConfigurationController::foregroundPlaybackChanged(bool inForeground)
{
    m_foregroundPlayback = inForeground;
    updateIdleSleep();
}

void ManagedConfigurationController::updateIdleSleep()
{
    if (m_playbackAllowed && m_foregroundPlayback && m_sceneIsActive)
        m_sleep.take();
    else
        m_sleep.release();
}

void ManagedConfigurationController::retry()
{
    // The fetch under way answers first: another would start a second connection beside it.
    if (m_fetchingFrom)
        return;
    if (!ManagedFetchBackoff::allowsManualRetry(now(), m_nextAttempt, m_rateLimited)) {
        m_canRetry = false;
        Q_EMIT changed();
        return;
    }
    scheduleRefresh(true, true);
}

// A sign-in or sign-out, or a change of the organizations the person administers, can grant or
// take back the exemption: publish again, and when the restrictions come back resume the cycles
// that the exemption had stopped.
void ManagedConfigurationController::accountChanged()
{
    const bool wasLifted = m_lifted;
    publish(m_lastRead, m_runtime.get());
    if (wasLifted && !m_lifted && m_started)
        scheduleRefresh(true, true);
}

// The refresh cycle.

void ManagedConfigurationController::refresh(bool force)
{
    std::optional<QString> normalized;
    ManagedDictionarySource::Reading reading;
    const ManagedSettingsRead read = readSource(&normalized, &reading);
    if (!force && m_lastNormalized && normalized == m_lastNormalized)
        return;
    m_lastNormalized = normalized;
    const std::uint64_t generation = ++m_generation;
    m_work.cancel();
    m_work = nimbra::CancelToken();
    process(read, reading, generation, m_work);
}

QCoro::Task<void> ManagedConfigurationController::process(ManagedSettingsRead read,
                                                          ManagedDictionarySource::Reading reading,
                                                          std::uint64_t generation, nimbra::CancelToken cancel)
{
    QPointer<ManagedConfigurationController> self(this);
    const auto current = [&] { return self && !cancel.isCancelled() && self->m_generation == generation; };

    if (!m_registry || !m_store)
        co_return;

    // Exempt: an administrator of the deploying organization changes nothing here.
    if (liftedByAdministrator()) {
        publish(read, m_runtime.get());
        writeFeedback(read, m_runtime.get());
        co_return;
    }
    if (read.kind == ManagedSettingsRead::Kind::absent && !m_runtime) {
        const auto record = m_store->valueSynchronously(ManagedDeploymentRecord::key());
        if (!record || !record->restrictionsActive) {
            publish(read, nullptr);
            co_return;
        }
    }

    std::optional<SpaceID> id = hostedSpace();
    if (!id) {
        auto created = m_registry->create(kHostedSpaceName);
        if (!created) {
            logger().error(QStringLiteral("The managed Space could not be created: ") + created.error().errorDescription());
            if (m_runtime)
                m_runtime->noteAttempt(now(), kStorageFailure);
            publish(read, m_runtime.get());
            writeFeedback(read, m_runtime.get());
            scheduleNextRefresh(generation, false, m_backoff.delay(std::nullopt, m_hooks.randomUnit()));
            co_return;
        }
        id = created->id;
    }
    if (!m_runtime || !(m_runtime->spaceID() == *id))
        m_runtime = std::make_unique<ManagedDeploymentRuntime>(m_store, *id);
    ManagedDeploymentRuntime* rt = m_runtime.get();

    // The reading the trigger compared, not a second read of the file.
    const ManagedSettingsRead read2 = rt->ingest(reading);
    publish(read2, rt);

    if (rt->settings() && rt->settings()->deviceName) {
        const QString name = *rt->settings()->deviceName;
        if (!name.isEmpty() && !DeviceName::validationMessage(name) && name != m_account->deviceName()) {
            co_await m_account->renameThisDevice(name);
            if (!current())
                co_return;
        }
    }
    if (!current())
        co_return;
    co_await reportStatus(rt);
    if (!current())
        co_return;
    rt = m_runtime.get();
    refreshPlaybackState(*rt);

    const std::optional<QString> address = rt->settings() ? rt->settings()->configurationURL : std::nullopt;
    if (!address) {
        if (rt->committedSnapshot())
            updateRoomMatch(*rt);
        publish(read2, rt);
        writeFeedback(read2, rt);
        scheduleNextRefresh(generation, false, ManagedFetchBackoff::successInterval);
        ++m_completedCycles;
        co_return;
    }

    const auto previous = rt->committedSnapshot();
    const QUrl url(*address, QUrl::StrictMode);
    logger().info(QStringLiteral("Fetching the managed configuration from ") + loggedAddress(url));
    // Shown while it lasts: a server that accepts and never answers holds a fetch for 15 s.
    m_fetchGeneration = generation;
    m_fetchingFrom = shownAddress(url);
    Q_EMIT changed();
    const auto outcome = co_await m_environment.fetch(url);
    if (!self)
        co_return;
    if (m_fetchGeneration == generation)
        m_fetchingFrom.reset();
    if (!current()) {
        Q_EMIT changed();
        co_return;
    }
    rt = m_runtime.get();

    if (!outcome) {
        const ManagedSnapshotFailure& failure = outcome.error();
        m_lastFailure = failure;
        m_lastFailureURL = url;
        updateRoomMatch(*rt);
        const QString code = failure.resultCode();
        rt->noteAttempt(now(), code);
        logger().notice(QStringLiteral("The managed configuration was not fetched: result=") + failure.logText()
                        + QStringLiteral(" server=") + loggedAddress(url));
        const std::optional<double> retryAfter =
            failure.kind == ManagedSnapshotFailure::Kind::status ? failure.retryAfter : std::nullopt;
        scheduleNextRefresh(generation, failure.isRateLimited(), m_backoff.delay(retryAfter, m_hooks.randomUnit()));
    } else {
        m_lastFailure.reset();
        const QString organization = m_account->enrolledOrganizationID().value_or(QString());
        const QString urlGeneration = ManagedSnapshotValidation::wireSHA256(address->toUtf8());
        const ManagedApplyEffect effect = rt->apply(outcome->data, organization, urlGeneration, now());
        switch (effect.kind) {
        case ManagedApplyEffect::Kind::committed: {
            m_backoff.reset();
            m_rateLimited = false;
            const auto next = rt->committedSnapshot();
            if (next) {
                const auto changes = ManagedDeploymentRuntime::connectionChanges(previous, *next);
                rt->removePlaybackState(changes.removedCameraIDs, changes.removedGroupIDs);
                if (m_hooks.invalidateConnections)
                    co_await m_hooks.invalidateConnections(changes);
                if (!current())
                    co_return;
            }
            activateHostedSpace(*id);
            if (m_hooks.reloadCatalogs)
                co_await m_hooks.reloadCatalogs();
            if (!current())
                co_return;
            rt = m_runtime.get();
            // What was applied is what plays: the group may keep its identifier while its cameras,
            // their order or its layout changed, so the mosaic starts again from the new catalogs.
            m_playbackToken = QUuid::createUuid();
            scheduleNextRefresh(generation, false, ManagedFetchBackoff::successInterval);
            break;
        }
        case ManagedApplyEffect::Kind::failed:
            if (effect.resultCode != ManagedApplyEffect::storageFailureCode)
                updateRoomMatch(*rt);
            scheduleNextRefresh(generation, false, m_backoff.delay(std::nullopt, m_hooks.randomUnit()));
            break;
        case ManagedApplyEffect::Kind::unchanged:
            m_backoff.reset();
            m_rateLimited = false;
            updateRoomMatch(*rt);
            scheduleNextRefresh(generation, false, ManagedFetchBackoff::successInterval);
            break;
        }
    }
    if (!current())
        co_return;
    publish(read2, rt);
    writeFeedback(read2, rt);
    updateIdleSleep();
    ++m_completedCycles;
}

void ManagedConfigurationController::activateHostedSpace(const SpaceID& id)
{
    if (m_registry->activeSpaceID() == id) {
        if (m_hooks.reloadAutoStart)
            m_hooks.reloadAutoStart();
        return;
    }
    (void)m_registry->activate(id);
    ManagedSpaceWriteLock::engage(id);
    if (m_hooks.rebind)
        m_hooks.rebind();
}

void ManagedConfigurationController::scheduleNextRefresh(std::uint64_t generation, bool rateLimited, double delay)
{
    if (generation != m_generation)
        return;
    // A server's wait counts up to a day; the timer is never made from more.
    delay = std::clamp(std::isfinite(delay) ? delay : 0.0, 0.0, ManagedSnapshotDownload::kMaximumRetryAfter);
    m_rateLimited = rateLimited;
    m_nextAttempt = now().addingSeconds(delay);
    m_canRetry = ManagedFetchBackoff::allowsManualRetry(now(), m_nextAttempt, m_rateLimited);
    m_waiter.cancel();
    if (m_sceneIsActive)
        startWaiter(delay, true, m_waiter);
    Q_EMIT changed();
}

void ManagedConfigurationController::updateRoomMatch(ManagedDeploymentRuntime& rt)
{
    const ManagedRoomMatch match = rt.resolveCachedRoom();
    m_selectedGroupID = rt.resolvedGroupID();
    m_groupMissing = match.kind == ManagedRoomMatch::Kind::notFound;
    m_groupEmpty = match.kind == ManagedRoomMatch::Kind::empty;
    if (m_hooks.reloadAutoStart)
        m_hooks.reloadAutoStart();
}

void ManagedConfigurationController::refreshPlaybackState(ManagedDeploymentRuntime& rt)
{
    if (!rt.record().lastAttempt)
        rt.noteAttempt(now(), rt.record().lastResult);
    const bool previous = m_playbackAllowed;
    m_playbackAllowed = true;
    if (!previous)
        m_playbackToken = QUuid::createUuid();
}

// Removal: only by an administrator of the deploying organization, and only when asked.

std::expected<void, QString> ManagedConfigurationController::removeManagedData()
{
    if (!liftedByAdministrator())
        return std::unexpected(kNotAdministrator);
    m_work.cancel();
    m_waiter.cancel();
    m_requestWaiter.cancel();
    const auto id = hostedSpace();
    std::optional<SpaceConfigurationSnapshot> snapshot;
    if (id)
        snapshot = ManagedConfigurationStore(m_store, *id).committedSnapshot();
    const ManagedConnectionChanges changes = ManagedDeploymentRuntime::discardingConnections(snapshot);
    if (id) {
        if (auto removed = ManagedConfigurationStore(m_store, *id).removeManagedData(); !removed)
            return std::unexpected(removed.error().errorDescription());
    }
    (void)m_store->remove(ManagedDeploymentRecord::key());
    m_account->clearDeviceSession();
    m_runtime.reset();
    m_deploymentPresent = false;
    m_role = ManagedDeviceRole::viewer;
    m_policy = ManagedDevicePolicy::managedDefault();
    m_roomName.clear();
    m_groupMissing = false;
    m_groupEmpty = false;
    m_playbackAllowed = false;
    m_selectedGroupID.reset();
    m_lastResult.reset();
    m_lastFailure.reset();
    m_fetchingFrom.reset();
    m_hostedSpaceReadOnly = false;
    m_lastNormalized.reset();
    ManagedFeatureGate::shared().apply(false, ManagedDevicePolicy::unrestricted());
    ManagedSpaceWriteLock::engage(std::nullopt);
    ManagedPlaybackControl::shared().postMustStop();
    ManagedFeatureGate::shared().postPolicyDidChange();
    if (m_hooks.rebind)
        m_hooks.rebind();
    updateIdleSleep();
    Q_EMIT changed();
    [](QPointer<ManagedConfigurationController> self, ManagedDeploymentHooks hooks,
       ManagedConnectionChanges changes) -> QCoro::Task<void> {
        if (hooks.invalidateConnections)
            co_await hooks.invalidateConnections(std::move(changes));
        if (self && hooks.reloadCatalogs)
            co_await hooks.reloadCatalogs();
    }(QPointer<ManagedConfigurationController>(this), m_hooks, changes);
    logger().notice(QStringLiteral("The managed configuration was removed by an administrator"));
    return {};
}

} // namespace orlentis
