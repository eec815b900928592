#include "CameraONVIF/OnvifPTZController.h"

#include <cmath>
#include <coroutine>
#include <vector>

namespace orlentis {

// One resolution in progress: its first caller runs it, later callers suspend here until it ends.
struct OnvifPTZController::Resolution {
    std::optional<PTZResult<OnvifPTZService>> outcome;
    std::vector<std::coroutine_handle<>> waiters;

    struct Awaiter {
        std::shared_ptr<Resolution> resolution;
        bool await_ready() const noexcept { return resolution->outcome.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) { resolution->waiters.push_back(waiter); }
        PTZResult<OnvifPTZService> await_resume() const
        {
            PTZResult<OnvifPTZService> outcome = *resolution->outcome;
            return outcome;
        }
    };

    void finish(PTZResult<OnvifPTZService> result)
    {
        outcome = std::move(result);
        auto resumed = std::move(waiters);
        waiters.clear();
        for (auto waiter : resumed)
            waiter.resume();
    }
};

namespace {

PTZError transportError(const OrlentisError& error)
{
    return PTZError::transport(error.errorInfo());
}

template <typename T>
PTZResult<T> toPTZ(OnvifClient::Result<T> result)
{
    if (!result)
        return std::unexpected(transportError(result.error()));
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*result);
}

} // namespace

OnvifPTZController::OnvifPTZController(QUrl endpoint, QString username, QString password,
                                       std::optional<QString> profileToken)
    : m_client(std::make_shared<OnvifClient>(std::move(endpoint), std::move(username), std::move(password)))
    , m_profileToken(std::move(profileToken))
{
}

OnvifPTZController::OnvifPTZController(QUrl endpoint, QString username, QString password,
                                       std::optional<QString> profileToken, OnvifClient::Options options)
    : m_client(std::make_shared<OnvifClient>(std::move(endpoint), std::move(username), std::move(password),
                                             std::move(options)))
    , m_profileToken(std::move(profileToken))
{
}

OnvifPTZController::~OnvifPTZController() = default;

std::shared_ptr<PTZController> OnvifPTZController::make(QUrl endpoint, QString username, QString password,
                                                        std::optional<QString> profileToken)
{
    return std::make_shared<OnvifPTZController>(std::move(endpoint), std::move(username), std::move(password),
                                                std::move(profileToken));
}

QCoro::Task<PTZResult<OnvifPTZService>> OnvifPTZController::resolvedService()
{
    // Nothing of `this` is touched after a suspension: the controller may be released meanwhile.
    const std::shared_ptr<State> state = m_state;
    if (state->resolved) {
        // A named copy: GCC 12 moves from the operand of `co_return *state->resolved`.
        OnvifPTZService service = *state->resolved;
        co_return service;
    }
    if (state->resolving) {
        const std::shared_ptr<Resolution> running = state->resolving;
        // Named: GCC 12 destroys a temporary awaiter in a co_await operand twice.
        Resolution::Awaiter awaiter{running};
        PTZResult<OnvifPTZService> outcome = co_await awaiter;
        co_return outcome;
    }
    const auto resolution = std::make_shared<Resolution>();
    state->resolving = resolution;
    const std::shared_ptr<OnvifClient> client = m_client;
    auto result = co_await client->ptzService(m_profileToken);
    if (state->resolving == resolution)
        state->resolving.reset();
    if (result)
        state->resolved = *result;
    resolution->finish(result);
    co_return result;
}

QCoro::Task<PTZResult<PTZCapabilities>> OnvifPTZController::capabilities()
{
    const auto service = co_await resolvedService();
    if (!service)
        co_return std::unexpected(service.error());
    const PTZCapabilities capabilities = service->capabilities();
    if (capabilities.isEmpty())
        co_return std::unexpected(PTZError::unsupported());
    co_return capabilities;
}

QCoro::Task<PTZResult<void>> OnvifPTZController::move(PTZVector velocity)
{
    const std::shared_ptr<OnvifClient> client = m_client;
    const auto service = co_await resolvedService();
    if (!service)
        co_return std::unexpected(service.error());
    // A NaN compares unequal to 0, so it counts as a move; the builder writes it as 0.
    const OnvifPTZService target = *service;
    if (velocity.pan == 0 && velocity.tilt == 0 && velocity.zoom == 0) {
        auto result = co_await client->ptzStop(target);
        co_return toPTZ(std::move(result));
    }
    const PTZCapabilities capabilities = service->capabilities();
    OnvifPTZVelocity onvif;
    if (capabilities.canPanTilt) {
        onvif.pan = velocity.pan;
        onvif.tilt = velocity.tilt;
    }
    if (capabilities.canZoom)
        onvif.zoom = velocity.zoom;
    auto result = co_await client->ptzContinuousMove(target, onvif, std::nullopt);
    co_return toPTZ(std::move(result));
}

QCoro::Task<PTZResult<void>> OnvifPTZController::stop()
{
    const std::shared_ptr<OnvifClient> client = m_client;
    const auto service = co_await resolvedService();
    if (!service)
        co_return std::unexpected(service.error());
    const OnvifPTZService target = *service;
    auto result = co_await client->ptzStop(target);
    co_return toPTZ(std::move(result));
}

QCoro::Task<PTZResult<QList<PTZPreset>>> OnvifPTZController::presets()
{
    const std::shared_ptr<OnvifClient> client = m_client;
    const auto service = co_await resolvedService();
    if (!service)
        co_return std::unexpected(service.error());
    const OnvifPTZService target = *service;
    auto result = co_await client->ptzPresets(target);
    co_return toPTZ(std::move(result));
}

QCoro::Task<PTZResult<void>> OnvifPTZController::goToPreset(PTZPreset preset)
{
    const std::shared_ptr<OnvifClient> client = m_client;
    const auto service = co_await resolvedService();
    if (!service)
        co_return std::unexpected(service.error());
    const OnvifPTZService target = *service;
    auto result = co_await client->ptzGoToPreset(target, preset.id);
    co_return toPTZ(std::move(result));
}

QCoro::Task<PTZResult<void>> OnvifPTZController::goHome()
{
    const std::shared_ptr<OnvifClient> client = m_client;
    const auto service = co_await resolvedService();
    if (!service)
        co_return std::unexpected(service.error());
    const OnvifPTZService target = *service;
    auto result = co_await client->ptzGoHome(target);
    co_return toPTZ(std::move(result));
}

QCoro::Task<PTZResult<PTZPreset>> OnvifPTZController::savePreset(QString name)
{
    const std::shared_ptr<OnvifClient> client = m_client;
    const auto service = co_await resolvedService();
    if (!service)
        co_return std::unexpected(service.error());
    const OnvifPTZService target = *service;
    auto result = co_await client->ptzSetPreset(target, name);
    co_return toPTZ(std::move(result));
}

QCoro::Task<PTZResult<void>> OnvifPTZController::removePreset(PTZPreset preset)
{
    const std::shared_ptr<OnvifClient> client = m_client;
    const auto service = co_await resolvedService();
    if (!service)
        co_return std::unexpected(service.error());
    const OnvifPTZService target = *service;
    auto result = co_await client->ptzRemovePreset(target, preset.id);
    co_return toPTZ(std::move(result));
}

QCoro::Task<double> OnvifPTZController::continuousMoveTimeout()
{
    const auto service = co_await resolvedService();
    if (!service)
        co_return kDefaultMoveTimeout;
    co_return service->configuration.defaultTimeout.value_or(kDefaultMoveTimeout);
}

} // namespace orlentis
