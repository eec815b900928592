#include "OrlentisPlayback/CameraPTZController.h"

#include "Models/ManagedFeatureGate.h"
#include "NimbraCore/NimbraLogger.h"

#include <QPointer>

namespace orlentis {

namespace {

bool kindCanOfferPTZ(CameraConnectionKind kind)
{
    return kind == CameraConnectionKind::onvif || kind == CameraConnectionKind::uniFiProtect;
}

} // namespace

CameraPTZController::CameraPTZController(CameraRecord camera, CameraOrientation orientation, Resolver resolver,
                                         Permits permits, QObject* parent)
    : QObject(parent)
    , speeds(camera.ptzSpeeds)
    , m_camera(std::move(camera))
    , m_orientation(orientation)
    , m_resolver(std::move(resolver))
    , m_permits(std::move(permits))
{
    m_errorClear.setSingleShot(true);
    m_errorClear.setInterval(kErrorClearMilliseconds);
    connect(&m_errorClear, &QTimer::timeout, this, [this] {
        if (m_errorMessage) {
            m_errorMessage.reset();
            Q_EMIT changed();
        }
    });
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

bool CameraPTZController::isChecking() const
{
    return (m_availability.kind == AvailabilityKind::unknown || m_availability.kind == AvailabilityKind::checking)
        && kindCanOfferPTZ(m_camera.kind);
}

bool CameraPTZController::permitted() const
{
    return m_permits ? m_permits() : ManagedFeatureGate::shared().permits(ManagedFeature::ptz);
}

void CameraPTZController::setEnabled(bool enabled)
{
    const bool value = enabled && permitted();
    if (value == m_isEnabled)
        return;
    m_isEnabled = value;
    Q_EMIT changed();
    if (!value) {
        m_keyState.releaseAll();
        setVelocity(PTZVector::zero());
    } else {
        prepare();
    }
}

void CameraPTZController::prepare()
{
    if (m_availability.kind != AvailabilityKind::unknown)
        return;
    if (!kindCanOfferPTZ(m_camera.kind)) {
        m_availability = {AvailabilityKind::unavailable, {}, std::nullopt};
        Q_EMIT changed();
        return;
    }
    m_availability = {AvailabilityKind::checking, {}, std::nullopt};
    Q_EMIT changed();
    resolve(m_generation);
}

QCoro::Task<> CameraPTZController::resolve(std::uint64_t generation)
{
    QPointer<CameraPTZController> self(this);
    auto service = m_resolver ? m_resolver(m_camera) : nullptr;
    if (!service) {
        m_availability = {AvailabilityKind::unavailable, {}, std::nullopt};
        Q_EMIT changed();
        co_return;
    }
    auto answer = co_await service->capabilities();
    if (!self || generation != m_generation)
        co_return;
    if (!answer) {
        if (answer.error().errorCase() == PTZError::Case::permissionDenied)
            m_availability = {AvailabilityKind::refused, {}, answer.error().errorDescription()};
        else if (answer.error().errorCase() == PTZError::Case::unsupported)
            m_availability = {AvailabilityKind::unavailable, {}, std::nullopt};
        else
            m_availability = {AvailabilityKind::unavailable, {}, answer.error().errorDescription()};
    } else if (answer->isEmpty()) {
        m_availability = {AvailabilityKind::unavailable, {}, std::nullopt};
    } else {
        m_service = service;
        m_availability = {AvailabilityKind::available, *answer, std::nullopt};
    }
    Q_EMIT changed();
}

void CameraPTZController::setVelocity(PTZVector vector)
{
    if (!vector.isZero() && !permitted())
        return;
    if (!m_service)
        return;
    const PTZVector velocity = speeds.applied(vector).inSourceSpace(m_orientation);
    const bool moving = !velocity.isZero();
    if (moving != m_isMoving) {
        m_isMoving = moving;
        Q_EMIT changed();
    }
    send(m_service, velocity);
}

QCoro::Task<> CameraPTZController::send(std::shared_ptr<PTZController> service, PTZVector velocity)
{
    QPointer<CameraPTZController> self(this);
    auto result = velocity.isZero() ? co_await service->stop() : co_await service->move(velocity);
    if (!self)
        co_return;
    if (!result)
        report(QStringLiteral("moving"), result.error());
    else
        clearError();
}

void CameraPTZController::stop()
{
    if (!m_service)
        return;
    if (m_isMoving) {
        m_isMoving = false;
        Q_EMIT changed();
    }
    send(m_service, PTZVector::zero());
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

void CameraPTZController::goHome()
{
    if (!m_service)
        return;
    [](QPointer<CameraPTZController> self, std::shared_ptr<PTZController> service) -> QCoro::Task<> {
        auto result = co_await service->goHome();
        if (self && !result)
            self->report(QStringLiteral("going home"), result.error());
    }(this, m_service);
}

void CameraPTZController::goToPreset(const PTZPreset& preset)
{
    if (!m_service)
        return;
    [](QPointer<CameraPTZController> self, std::shared_ptr<PTZController> service, PTZPreset preset) -> QCoro::Task<> {
        auto result = co_await service->goToPreset(preset);
        if (self && !result)
            self->report(QStringLiteral("going to ") + preset.name, result.error());
    }(this, m_service, preset);
}

QCoro::Task<> CameraPTZController::refreshPresets()
{
    if (!m_service || !isAvailable() || !m_availability.capabilities.hasPresets)
        co_return;
    QPointer<CameraPTZController> self(this);
    auto service = m_service;
    m_isLoadingPresets = true;
    Q_EMIT changed();
    auto result = co_await service->presets();
    if (!self)
        co_return;
    m_isLoadingPresets = false;
    if (result)
        m_presets = *result;
    else
        report(QStringLiteral("loading presets"), result.error());
    Q_EMIT changed();
}

void CameraPTZController::clearError()
{
    m_errorClear.stop();
    if (m_errorMessage) {
        m_errorMessage.reset();
        Q_EMIT changed();
    }
}

void CameraPTZController::report(const QString& activity, const PTZError& error)
{
    m_errorMessage = QStringLiteral("PTZ failed while ") + activity + QStringLiteral(": ") + error.errorDescription();
    nimbra::NimbraLogger(QStringLiteral("PTZ")).warning(*m_errorMessage);
    m_errorClear.start();
    Q_EMIT changed();
}

void CameraPTZController::use(const CameraRecord& camera)
{
    if (camera.hasSamePlaybackConnection(m_camera)) {
        m_camera = camera;
        return;
    }
    stop();
    ++m_generation;
    m_service.reset();
    m_availability = {};
    m_camera = camera;
    Q_EMIT changed();
    if (m_isEnabled)
        prepare();
}

void CameraPTZController::applyManagedPolicy()
{
    if (permitted())
        return;
    if (m_isEnabled)
        setEnabled(false);
    else
        stop();
}

} // namespace orlentis
