// UniFiProtectClient's PTZ: moves and presets through the local account.
#include "CameraProtect/UniFiProtectClient.h"

#include "CameraProtect/UniFiProtectStreamDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace orlentis {

namespace {

const QString kPTZCameraForbidden = QStringLiteral(
    "Protect refused this system's local account access to the camera, so Orlentis cannot pan, tilt or zoom it. Give the "
    "account access to Protect with PTZ Control under Admins & Users, or use an account that has it.");
const QString kPTZForbidden = QStringLiteral(
    "This Protect account does not have PTZ Control permission. Grant it in Protect under Admins & Users, or use an account "
    "that has it.");

std::optional<PTZPreset> presetFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto slot = nimbra::json::requiredInt(object, u"slot");
    const auto name = nimbra::json::optionalString(object, u"name");
    if (!slot || !name)
        return std::nullopt;
    const QString trimmed = name->value_or(QString()).trimmed();
    return PTZPreset{QString::number(*slot),
                     trimmed.isEmpty() ? QStringLiteral("Preset ") + QString::number(*slot + 1) : trimmed};
}

} // namespace

QByteArray UniFiProtectClient::moveBody(PTZVector velocity)
{
    const auto scaled = [](double value) { return qint64(std::round(value * 750)); };
    const QJsonObject payload{{QStringLiteral("x"), scaled(velocity.pan)},
                              {QStringLiteral("y"), scaled(velocity.tilt)},
                              {QStringLiteral("z"), scaled(velocity.zoom)}};
    return QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("continuous")}, {QStringLiteral("payload"), payload}})
        .toJson(QJsonDocument::Compact);
}

QCoro::Task<UniFiProtectClient::Result<UniFiProtectClient::Response>> UniFiProtectClient::ptzRequest(QString path, QByteArray method,
                                                                                 std::optional<QByteArray> body,
                                                                                 QString forbiddenMessage)
{
    auto alive = m_alive;
    const int generation = m_generation;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto signedIn = co_await login(generation);
        if (!signedIn)
            co_return std::unexpected(signedIn.error());
        if (!*alive)
            co_return std::unexpected(UniFiProtectError::cancelled());
        const Request ptz{.path = path, .method = method, .body = body, .generation = generation,
                          .latchUnauthorized = false,
                          .authentication = UniFiProtectRequestAuthentication::localAccount,
                          .forbiddenMessage = forbiddenMessage};
        const auto answer = co_await send(ptz);
        if (!*alive)
            co_return std::unexpected(UniFiProtectError::cancelled());
        if (answer)
            co_return *answer;
        if (!answer.error().is(OrlentisError::Case::authenticationTokenExpired))
            co_return std::unexpected(answer.error());
        m_loginDate.reset();
    }
    co_return std::unexpected(UniFiProtectError(OrlentisError::authenticationFailed(
        QStringLiteral("Protect did not accept the local account's session for PTZ. Check the username and password."))));
}

QCoro::Task<UniFiProtectClient::Result<PTZCapabilities>> UniFiProtectClient::ptzCapabilities(QString cameraID)
{
    const auto segment = UniFiProtectStreamDocument::pathSegment(cameraID);
    if (!segment)
        co_return std::unexpected(UniFiProtectError(PTZError::unsupported()));
    const QString path = QStringLiteral("/proxy/protect/api/cameras/") + *segment;
    const auto answer = co_await ptzRequest(path, "GET", std::nullopt, kPTZCameraForbidden);
    if (!answer) {
        const auto* ptz = answer.error().ptzError();
        if (!ptz || ptz->errorCase() != PTZError::Case::permissionDenied)
            co_return std::unexpected(answer.error());
        const auto loaded = co_await bootstrap(false);
        if (!loaded)
            co_return std::unexpected(UniFiProtectError(PTZError::unsupported()));
        for (const auto& camera : loaded->cameras) {
            if (camera.id == cameraID) {
                if (camera.appearsToBePTZ())
                    co_return std::unexpected(UniFiProtectError(PTZError::permissionDenied(kPTZCameraForbidden)));
                break;
            }
        }
        co_return std::unexpected(UniFiProtectError(PTZError::unsupported()));
    }
    const auto object = nimbra::json::parseObject(answer->body);
    if (!object)
        co_return std::unexpected(
            decodeFailure(answer->body, QStringLiteral("/proxy/protect/api/cameras/<id>"), object.error().message()));
    const auto flags = nimbra::json::optionalObject(*object, u"featureFlags");
    const auto isPtz = flags && *flags ? nimbra::json::optionalBool(**flags, u"isPtz")
                                       : nimbra::json::Decoded<std::optional<bool>>(std::nullopt);
    if (!isPtz || *isPtz != true)
        co_return std::unexpected(UniFiProtectError(PTZError::unsupported()));
    co_return PTZCapabilities{true, true, true, true, true};
}

QCoro::Task<UniFiProtectClient::Result<void>> UniFiProtectClient::ptzMove(QString cameraID, PTZVector velocity)
{
    const auto segment = UniFiProtectStreamDocument::pathSegment(cameraID);
    if (!segment)
        co_return std::unexpected(UniFiProtectError(segment.error()));
    const QString path = QStringLiteral("/proxy/protect/api/cameras/") + *segment + QStringLiteral("/move");
    const QByteArray move = moveBody(velocity);
    const auto body = co_await ptzRequest(path, "POST", move, kPTZForbidden);
    if (!body)
        co_return std::unexpected(body.error());
    co_return Result<void>{};
}

QCoro::Task<UniFiProtectClient::Result<QList<PTZPreset>>> UniFiProtectClient::ptzPresets(QString cameraID)
{
    const auto segment = UniFiProtectStreamDocument::pathSegment(cameraID);
    if (!segment)
        co_return std::unexpected(UniFiProtectError(segment.error()));
    const QString path = QStringLiteral("/proxy/protect/api/cameras/") + *segment + QStringLiteral("/ptz/preset");
    const auto answer = co_await ptzRequest(path, "GET", std::nullopt, kPTZForbidden);
    if (!answer)
        co_return std::unexpected(answer.error());
    const QByteArray* body = &answer->body;
    const QJsonDocument document = QJsonDocument::fromJson(*body);
    if (!document.isArray())
        co_return std::unexpected(decodeFailure(*body, path, QStringLiteral("not a JSON array")));
    QList<PTZPreset> presets;
    for (const auto& element : document.array()) {
        const auto preset = presetFrom(element);
        if (!preset)
            co_return std::unexpected(decodeFailure(*body, path, QStringLiteral("a preset without a slot")));
        presets.append(*preset);
    }
    co_return presets;
}

QCoro::Task<UniFiProtectClient::Result<void>> UniFiProtectClient::ptzGoToPreset(QString cameraID, QString slot)
{
    const auto segment = UniFiProtectStreamDocument::pathSegment(cameraID);
    const auto slotSegment = UniFiProtectStreamDocument::pathSegment(slot);
    if (!segment || !slotSegment)
        co_return std::unexpected(UniFiProtectError(segment ? slotSegment.error() : segment.error()));
    const QString path = QStringLiteral("/proxy/protect/api/cameras/") + *segment + QStringLiteral("/ptz/goto/") + *slotSegment;
    const auto body = co_await ptzRequest(path, "POST", std::nullopt, kPTZForbidden);
    if (!body)
        co_return std::unexpected(body.error());
    co_return Result<void>{};
}

QCoro::Task<UniFiProtectClient::Result<PTZPreset>> UniFiProtectClient::ptzSavePreset(QString cameraID, QString name)
{
    const auto segment = UniFiProtectStreamDocument::pathSegment(cameraID);
    if (!segment)
        co_return std::unexpected(UniFiProtectError(segment.error()));
    const QString path = QStringLiteral("/proxy/protect/api/cameras/") + *segment + QStringLiteral("/ptz/preset");
    const QByteArray request = QJsonDocument(QJsonObject{{QStringLiteral("name"), name}}).toJson(QJsonDocument::Compact);
    const auto answer = co_await ptzRequest(path, "POST", request, kPTZForbidden);
    if (!answer)
        co_return std::unexpected(answer.error());
    const QByteArray* body = &answer->body;
    const auto preset = presetFrom(QJsonDocument::fromJson(*body).object());
    if (!preset)
        co_return std::unexpected(decodeFailure(*body, path, QStringLiteral("a preset without a slot")));
    co_return *preset;
}

QCoro::Task<UniFiProtectClient::Result<void>> UniFiProtectClient::ptzRemovePreset(QString cameraID, QString slot)
{
    const auto segment = UniFiProtectStreamDocument::pathSegment(cameraID);
    const auto slotSegment = UniFiProtectStreamDocument::pathSegment(slot);
    if (!segment || !slotSegment)
        co_return std::unexpected(UniFiProtectError(segment ? slotSegment.error() : segment.error()));
    const QString path = QStringLiteral("/proxy/protect/api/cameras/") + *segment + QStringLiteral("/ptz/preset/") + *slotSegment;
    const auto body = co_await ptzRequest(path, "DELETE", std::nullopt, kPTZForbidden);
    if (!body)
        co_return std::unexpected(body.error());
    co_return Result<void>{};
}

} // namespace orlentis
