#include "OrlentisPlayback/CameraPTZController.h"

#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPlayback/CertificateTrust.h"
#include "CameraSupport/AppLog.h"
#include "Models/ManagedFeatureGate.h"
#include "NimbraCore/UuidText.h"

#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QPointer>

#include <cmath>

namespace orlentis {

namespace {

bool kindCanOfferPTZ(CameraConnectionKind kind)
{
    return kind == CameraConnectionKind::onvif || kind == CameraConnectionKind::uniFiProtect;
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A sleep on the monotonic clock that never ends early.
QCoro::Task<> sleepFor(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await qCoro(timer).waitForTimeout();
}

} // namespace

CameraPTZController::CameraPTZController(CameraRecord camera, CameraOrientation orientation,
                                         Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_camera(std::move(camera))
    , m_orientation(orientation)
    , m_dependencies(std::move(dependencies))
    , m_speeds(m_camera.ptzSpeeds)
{
    if (!m_dependencies.makeController) {
        m_dependencies.makeController = [](CameraRecord record, QList<UniFiProtectSystemRecord> systems) {
            return PTZControllerFactory::makeController(std::move(record), std::move(systems));
        };
    }
    bool stored = false;
    if (m_dependencies.preferencesStore)
        stored = m_dependencies.preferencesStore->valueSynchronously(LibraryKeys::ptzEnabled(m_camera.id));
    m_isEnabled = kindCanOfferPTZ(m_camera.kind) && stored && permitted();

    m_errorDismiss.setSingleShot(true);
    m_errorDismiss.setTimerType(Qt::PreciseTimer);
    m_errorDismiss.setInterval(kErrorDismissDelay);
    connect(&m_errorDismiss, &QTimer::timeout, this, &CameraPTZController::clearError);
    // From the event loop: the trust is announced inside the dialog's own signal. A check under way
    // may have met the old leaf, so it starts again too.
    connect(&TrustedCertificateChanges::shared(), &TrustedCertificateChanges::trusted, this, [this] {
        if (!certificateMessage() && m_availability.kind != AvailabilityKind::checking)
            return;
        m_prepareTask = 0;
        m_availability.kind = AvailabilityKind::unknown;
        prepare();
    }, Qt::QueuedConnection);
}

CameraPTZController::~CameraPTZController()
{
    m_prepareTask = m_keepAliveTask = m_nudgeTask = 0;
    if (m_queue)
        m_queue->submit(PTZVector::zero());
}

std::optional<PTZCapabilities> CameraPTZController::capabilities() const
{
    if (isAvailable())
        return m_availability.capabilities;
    return std::nullopt;
}

std::optional<QString> CameraPTZController::refusalMessage() const
{
    if (m_availability.kind == AvailabilityKind::refused)
        return m_availability.message;
    return std::nullopt;
}

std::optional<QString> CameraPTZController::setupMessage() const
{
    if (m_camera.kind == CameraConnectionKind::uniFiProtect && m_availability.kind == AvailabilityKind::unavailable
        && m_availability.message && !certificateMessage())
        return m_availability.message;
    return std::nullopt;
}

std::optional<QString> CameraPTZController::certificateMessage() const
{
    if (m_availability.kind == AvailabilityKind::unavailable && m_availability.message
        && CertificateChanges::isChangedSentence(*m_availability.message))
        return m_availability.message;
    return std::nullopt;
}

bool CameraPTZController::isChecking() const
{
    return (m_availability.kind == AvailabilityKind::unknown || m_availability.kind == AvailabilityKind::checking)
        && kindCanOfferPTZ(m_camera.kind);
}

bool CameraPTZController::canMove() const
{
    return kindCanOfferPTZ(m_camera.kind);
}

bool CameraPTZController::permitted() const
{
    return m_dependencies.permits ? m_dependencies.permits()
                                  : ManagedFeatureGate::shared().permits(ManagedFeature::ptz);
}

PTZVector CameraPTZController::command(const PTZVector& velocity) const
{
    return m_speeds.applied(velocity).inSourceSpace(m_orientation);
}

void CameraPTZController::setAvailability(Availability availability)
{
    if (availability == m_availability)
        return;
    m_availability = std::move(availability);
    Q_EMIT changed();
}

void CameraPTZController::prepare()
{
    if (m_availability.kind == AvailabilityKind::available || m_availability.kind == AvailabilityKind::checking)
        return;
    if (!kindCanOfferPTZ(m_camera.kind)) {
        setAvailability({AvailabilityKind::unavailable, {}, std::nullopt});
        return;
    }
    setAvailability({AvailabilityKind::checking, {}, std::nullopt});
    m_prepareTask = ++m_nextTask;
    resolve(QPointer(this), m_prepareTask);
}

QCoro::Task<> CameraPTZController::resolve(QPointer<CameraPTZController> self, std::uint64_t task)
{
    const CameraRecord camera = self->m_camera;
    const QString id = nimbra::uuidText(camera.id);
    const auto systems = self->m_dependencies.uniFiSystems ? self->m_dependencies.uniFiSystems()
                                                           : QList<UniFiProtectSystemRecord>();
    // Only the current resolution may write: a cancelled one landing late would overwrite the
    // state of its successor.
    const auto current = [&] { return self && self->m_prepareTask == task; };
    const auto fail = [&](AvailabilityKind kind, std::optional<QString> message) {
        self->m_prepareTask = 0;
        self->setAvailability({kind, {}, std::move(message)});
    };

    auto made = co_await self->m_dependencies.makeController(camera, systems);
    if (!current())
        co_return;
    if (!made) {
        self->m_logger.warning(QStringLiteral("PTZ unavailable camera=") + id + QStringLiteral(": ")
                               + AppLog::describe(made.error()));
        fail(AvailabilityKind::unavailable, made.error().errorDescription());
        co_return;
    }
    auto controller = made->controller;
    if (!controller) {
        fail(AvailabilityKind::unavailable, std::nullopt);
        co_return;
    }

    auto offered = co_await controller->capabilities();
    if (!current())
        co_return;
    if (!offered) {
        const PTZError& error = offered.error();
        switch (error.errorCase()) {
        case PTZError::Case::permissionDenied:
            self->m_logger.warning(QStringLiteral("PTZ refused camera=") + id + QStringLiteral(": ") + error.message());
            fail(AvailabilityKind::refused, error.errorDescription());
            break;
        case PTZError::Case::unsupported:
            self->m_logger.info(QStringLiteral("PTZ not offered camera=") + id);
            fail(AvailabilityKind::unavailable, std::nullopt);
            break;
        case PTZError::Case::transport:
            self->m_logger.warning(QStringLiteral("PTZ unavailable camera=") + id + QStringLiteral(": ")
                                   + AppLog::describe(error));
            fail(AvailabilityKind::unavailable, error.errorDescription());
            break;
        }
        co_return;
    }
    const double timeout = co_await controller->continuousMoveTimeout();
    if (!current())
        co_return;

    self->m_prepareTask = 0;
    self->m_controller = controller;
    QPointer<CameraPTZController> weak = self;
    self->m_queue = PTZCommandQueue::make(controller, [weak](std::optional<PTZError> error) {
        // Each result reaches the object from the event loop, never inside the drain step.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, error] {
                if (!weak)
                    return;
                if (error)
                    weak->report(*error, QStringLiteral("moving"));
                else
                    weak->clearError();
            },
            Qt::QueuedConnection);
    });
    self->m_refreshInterval = PTZCommandQueue::keepAlivePeriod(timeout);
    const PTZCapabilities capabilities = *offered;
    const QString seconds = std::isfinite(timeout) ? QString::number(static_cast<long long>(std::trunc(timeout)))
                                                   : QStringLiteral("unknown");
    self->setAvailability({AvailabilityKind::available, capabilities, std::nullopt});
    self->m_logger.info(QStringLiteral("PTZ available camera=") + id + QStringLiteral(" panTilt=")
                        + flag(capabilities.canPanTilt) + QStringLiteral(" zoom=") + flag(capabilities.canZoom)
                        + QStringLiteral(" presets=") + flag(capabilities.hasPresets) + QStringLiteral(" home=")
                        + flag(capabilities.hasHome) + QStringLiteral(" timeout=") + seconds + QStringLiteral("s"));
    if (capabilities.hasPresets)
        co_await self->refreshPresets();
}

void CameraPTZController::setEnabled(bool enabled)
{
    const bool value = enabled && permitted();
    if (value == m_isEnabled)
        return;
    // Saved first: a mode whose save failed is not kept, so the switch shows what is stored, and
    // the reason stays until a later change of it is saved.
    if (m_dependencies.preferencesStore) {
        auto stored = m_dependencies.preferencesStore->setSynchronously(value, LibraryKeys::ptzEnabled(m_camera.id));
        if (!stored) {
            m_logger.error(QStringLiteral("PTZ mode preference could not be saved camera=") + nimbra::uuidText(m_camera.id)
                           + QStringLiteral(": ") + AppLog::describe(stored.error()));
            m_saveError = stored.error().sentence(QStringLiteral("PTZ"), value ? QStringLiteral("could not be turned on")
                                                                               : QStringLiteral("could not be turned off"));
            // A policy that takes PTZ away is obeyed whether or not it could be saved.
            if (permitted() || !m_isEnabled) {
                Q_EMIT changed();
                return;
            }
        } else {
            m_saveError.reset();
        }
    }
    m_isEnabled = value;
    if (!value) {
        m_keyState.releaseAll();
        cancelNudge();
        setVelocity(PTZVector::zero());
    } else {
        m_enabledAt = QDateTime::currentDateTimeUtc();
        prepare();
    }
    Q_EMIT changed();
}

void CameraPTZController::setVelocity(PTZVector velocity)
{
    if (!velocity.isZero() && !permitted())
        return;
    if (!m_queue)
        return;
    m_displayedVelocity = velocity;
    const PTZVector next = command(velocity);
    const bool moving = !next.isZero();
    if (moving != m_isMoving) {
        m_isMoving = moving;
        Q_EMIT changed();
    }
    m_queue->submit(next, false);
    if (!moving)
        m_keepAliveTask = 0;
    else if (m_keepAliveTask == 0)
        startKeepAlive();
}

void CameraPTZController::startKeepAlive()
{
    m_keepAliveTask = ++m_nextTask;
    keepAlive(QPointer(this), m_keepAliveTask, m_refreshInterval);
}

QCoro::Task<> CameraPTZController::keepAlive(QPointer<CameraPTZController> self, std::uint64_t task,
                                             std::chrono::milliseconds period)
{
    for (;;) {
        co_await sleepFor(period);
        if (!self || self->m_keepAliveTask != task)
            co_return;
        const PTZVector next = self->command(self->m_displayedVelocity);
        if (next.isZero()) {
            // Ending by itself clears the handle, so the next move gets a keep-alive of its own.
            self->m_keepAliveTask = 0;
            co_return;
        }
        if (self->m_queue)
            self->m_queue->submit(next, true);
    }
}

void CameraPTZController::setSaveError(std::optional<QString> error)
{
    if (error == m_saveError)
        return;
    m_saveError = std::move(error);
    Q_EMIT changed();
}

void CameraPTZController::setSpeeds(const PTZSpeeds& speeds)
{
    if (speeds == m_speeds)
        return;
    m_speeds = speeds;
    Q_EMIT changed();
    if (!m_displayedVelocity.isZero())
        setVelocity(m_displayedVelocity);
}

void CameraPTZController::setOrientation(const CameraOrientation& orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    if (!m_displayedVelocity.isZero())
        setVelocity(m_displayedVelocity);
}

void CameraPTZController::keyDown(PTZKeyState::Key key)
{
    if (!permitted() || !m_isEnabled || !isAvailable())
        return;
    if (m_keyState.press(key))
        setVelocity(m_keyState.vector());
}

void CameraPTZController::keyUp(PTZKeyState::Key key)
{
    if (m_keyState.release(key))
        setVelocity(m_keyState.vector());
}

void CameraPTZController::releaseKeys()
{
    if (m_keyState.pressed.empty())
        return;
    m_keyState.releaseAll();
    setVelocity(PTZVector::zero());
}

void CameraPTZController::nudge(PTZVector velocity, std::chrono::milliseconds duration)
{
    if (!permitted() || !m_isEnabled || !isAvailable())
        return;
    cancelNudge();
    setVelocity(PTZVector{velocity.pan * 0.5, velocity.tilt * 0.5, velocity.zoom * 0.5});
    m_nudgeTask = ++m_nextTask;
    endNudge(QPointer(this), m_nudgeTask, duration);
}

QCoro::Task<> CameraPTZController::endNudge(QPointer<CameraPTZController> self, std::uint64_t task,
                                            std::chrono::milliseconds duration)
{
    co_await sleepFor(duration);
    if (!self || self->m_nudgeTask != task)
        co_return;
    self->m_nudgeTask = 0;
    self->setVelocity(PTZVector::zero());
}

void CameraPTZController::stop()
{
    cancelNudge();
    setVelocity(PTZVector::zero());
}

void CameraPTZController::applyManagedPolicy()
{
    if (permitted())
        return;
    if (m_isEnabled) {
        setEnabled(false);
    } else {
        cancelNudge();
        setVelocity(PTZVector::zero());
    }
}

void CameraPTZController::use(const CameraRecord& camera)
{
    if (camera.hasSamePlaybackConnection(m_camera)) {
        m_camera = camera;
        return;
    }
    cancelNudge();
    // The old queue stops the old camera.
    setVelocity(PTZVector::zero());
    m_prepareTask = 0;
    m_keepAliveTask = 0;
    m_controller.reset();
    m_queue.reset();
    m_camera = camera;
    m_availability = {};
    Q_EMIT changed();
    if (m_isEnabled)
        prepare();
}

void CameraPTZController::clearError()
{
    m_errorDismiss.stop();
    if (m_errorMessage) {
        m_errorMessage.reset();
        Q_EMIT changed();
    }
}

void CameraPTZController::report(const PTZError& error, const QString& activity)
{
    m_logger.warning(QStringLiteral("PTZ error camera=") + nimbra::uuidText(m_camera.id) + QStringLiteral(" activity=")
                     + activity + QStringLiteral(": ") + AppLog::describe(error));
    if (const QString description = error.errorDescription(); CertificateChanges::isChangedSentence(description)) {
        refuseForCertificate(description);
        return;
    }
    m_errorMessage = QStringLiteral("PTZ failed while ") + activity + QStringLiteral(": ") + error.errorDescription();
    m_errorDismiss.start();
    Q_EMIT changed();
}

void CameraPTZController::refuseForCertificate(const QString& sentence)
{
    cancelNudge();
    m_keyState.releaseAll();
    m_displayedVelocity = PTZVector::zero();
    m_isMoving = false;
    m_prepareTask = m_keepAliveTask = 0;
    m_controller.reset();
    m_queue.reset();
    m_errorDismiss.stop();
    m_errorMessage.reset();
    m_availability = {AvailabilityKind::unavailable, {}, sentence};
    Q_EMIT changed();
}

// Presets and positions.

QCoro::Task<> CameraPTZController::refreshPresets()
{
    if (!m_controller || !isAvailable() || !m_availability.capabilities.hasPresets)
        co_return;
    QPointer<CameraPTZController> self(this);
    auto controller = m_controller;
    m_isLoadingPresets = true;
    Q_EMIT changed();
    auto result = co_await controller->presets();
    if (!self)
        co_return;
    if (result) {
        m_presets = *result;
        m_logger.info(QStringLiteral("PTZ presets camera=") + nimbra::uuidText(m_camera.id) + QStringLiteral(" count=")
                      + QString::number(m_presets.size()));
    } else {
        report(result.error(), QStringLiteral("loading presets"));
    }
    m_isLoadingPresets = false;
    Q_EMIT changed();
}

void CameraPTZController::goToPreset(const PTZPreset& preset)
{
    perform(QStringLiteral("going to ") + preset.name,
            [preset](PTZController& controller) { return controller.goToPreset(preset); });
}

void CameraPTZController::goHome()
{
    perform(QStringLiteral("going home"), [](PTZController& controller) { return controller.goHome(); });
}

void CameraPTZController::perform(const QString& activity,
                                  std::function<QCoro::Task<PTZResult<void>>(PTZController&)> operation)
{
    if (!permitted() || !m_controller)
        return;
    cancelNudge();
    setVelocity(PTZVector::zero());
    runPosition(QPointer(this), m_controller, m_queue, activity, std::move(operation));
}

QCoro::Task<> CameraPTZController::runPosition(QPointer<CameraPTZController> self,
                                               std::shared_ptr<PTZController> controller,
                                               std::shared_ptr<PTZCommandQueue> queue, QString activity,
                                               std::function<QCoro::Task<PTZResult<void>>(PTZController&)> operation)
{
    // An ONVIF Stop also ends absolute moves: a stop landing after the position request would
    // halt the camera while the request reported success.
    if (queue)
        co_await queue->stopAndWait();
    auto result = co_await operation(*controller);
    if (!self)
        co_return;
    if (result)
        self->clearError();
    else
        self->report(result.error(), activity);
}

QCoro::Task<std::optional<PTZPreset>> CameraPTZController::savePreset(QString name)
{
    if (!m_controller)
        co_return std::nullopt;
    QPointer<CameraPTZController> self(this);
    auto controller = m_controller;
    auto saved = co_await controller->savePreset(name);
    if (!self)
        co_return std::nullopt;
    if (!saved) {
        report(saved.error(), QStringLiteral("saving the preset"));
        co_return std::nullopt;
    }
    const PTZPreset preset = *saved;
    co_await refreshPresets();
    if (!self)
        co_return preset;
    if (std::none_of(m_presets.begin(), m_presets.end(), [&](const PTZPreset& p) { return p.id == preset.id; })) {
        m_presets.append(preset);
        Q_EMIT changed();
    }
    co_return preset;
}

QCoro::Task<> CameraPTZController::removePreset(PTZPreset preset)
{
    if (!m_controller)
        co_return;
    QPointer<CameraPTZController> self(this);
    auto controller = m_controller;
    auto removed = co_await controller->removePreset(preset);
    if (!self)
        co_return;
    if (!removed) {
        report(removed.error(), QStringLiteral("removing the preset"));
        co_return;
    }
    m_presets.removeIf([&](const PTZPreset& p) { return p.id == preset.id; });
    Q_EMIT changed();
    co_await refreshPresets();
}

} // namespace orlentis
