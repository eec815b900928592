#include "CameraProtect/UniFiProtectPTZController.h"

namespace orlentis {

namespace {

PTZError gone()
{
    return PTZError::transport(
        OrlentisError::failed(QStringLiteral("The UniFi Protect system of this camera was removed.")).errorInfo());
}

template <typename T>
PTZResult<T> converted(const UniFiProtectClient::Result<T>& result)
{
    if (!result)
        return std::unexpected(result.error().asPTZError());
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return *result;
}

} // namespace

UniFiProtectPTZController::UniFiProtectPTZController(UniFiProtectClient* client, QString cameraID)
    : m_client(client)
    , m_cameraID(std::move(cameraID))
{
}

QCoro::Task<PTZResult<PTZCapabilities>> UniFiProtectPTZController::capabilities()
{
    if (!m_client)
        co_return std::unexpected(gone());
    const auto result = co_await m_client->ptzCapabilities(m_cameraID);
    co_return converted(result);
}

QCoro::Task<PTZResult<void>> UniFiProtectPTZController::move(PTZVector velocity)
{
    if (!m_client)
        co_return std::unexpected(gone());
    const auto result = co_await m_client->ptzMove(m_cameraID, velocity);
    co_return converted(result);
}

QCoro::Task<PTZResult<void>> UniFiProtectPTZController::stop()
{
    co_return co_await move(PTZVector{});
}

QCoro::Task<PTZResult<QList<PTZPreset>>> UniFiProtectPTZController::presets()
{
    if (!m_client)
        co_return std::unexpected(gone());
    const auto result = co_await m_client->ptzPresets(m_cameraID);
    co_return converted(result);
}

QCoro::Task<PTZResult<void>> UniFiProtectPTZController::goToPreset(PTZPreset preset)
{
    if (!m_client)
        co_return std::unexpected(gone());
    const auto result = co_await m_client->ptzGoToPreset(m_cameraID, preset.id);
    co_return converted(result);
}

QCoro::Task<PTZResult<void>> UniFiProtectPTZController::goHome()
{
    if (!m_client)
        co_return std::unexpected(gone());
    const QString home = QStringLiteral("-1");
    const auto result = co_await m_client->ptzGoToPreset(m_cameraID, home);
    co_return converted(result);
}

QCoro::Task<PTZResult<PTZPreset>> UniFiProtectPTZController::savePreset(QString name)
{
    if (!m_client)
        co_return std::unexpected(gone());
    const auto result = co_await m_client->ptzSavePreset(m_cameraID, name);
    co_return converted(result);
}

QCoro::Task<PTZResult<void>> UniFiProtectPTZController::removePreset(PTZPreset preset)
{
    if (!m_client)
        co_return std::unexpected(gone());
    const auto result = co_await m_client->ptzRemovePreset(m_cameraID, preset.id);
    co_return converted(result);
}

QCoro::Task<double> UniFiProtectPTZController::continuousMoveTimeout()
{
    co_return kContinuousMoveTimeout;
}

} // namespace orlentis
