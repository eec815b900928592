#include "CameraRhombus/RhombusClient.h"

#include <QDateTime>

#include <cmath>
#include <cstddef>
#include <cstdint>

// fuzz-link: CameraRhombus

using namespace orlentis;

// A Rhombus API answer body through the lenient envelope and every strict answer record, with the
// derived camera and stream values; and the same bytes as a Retry-After header value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)RhombusClient::Envelope::decode(bytes);
    (void)RhombusClient::OrganizationResponse::decode(bytes);
    if (const auto states = RhombusClient::CameraStatesResponse::decode(bytes); states && states->cameraStates) {
        for (const RhombusCameraState& state : *states->cameraStates) {
            if (state.displayName().isEmpty())
                __builtin_trap();
            (void)state.modelName();
            (void)state.lanAddress();
            (void)state.isConnected();
            if (RhombusCameraState::fromJson(state.toJson()) != state)
                __builtin_trap();
        }
    }
    if (const auto streams = RhombusClient::RawStreamsResponse::decode(bytes); streams && streams->rawHttpStreams) {
        for (const RhombusRawStream& stream : *streams->rawHttpStreams) {
            for (const auto quality : kAllRhombusStreamQualities) {
                const auto url = stream.url(quality);
                if (url && url->scheme().toLower() != QStringLiteral("https") && url->scheme().toLower() != QStringLiteral("http"))
                    __builtin_trap();
            }
        }
    }
    (void)RhombusClient::LocationsResponse::decode(bytes);
    (void)RhombusClient::EventTypesResponse::decode(bytes);
    (void)RhombusClient::PolicyAlertsResponse::decode(bytes);
    (void)RhombusClient::PolicyAlertDetailsResponse::decode(bytes);
    (void)RhombusClient::UnhealthyDeviceAlertsResponse::decode(bytes);
    (void)RhombusClient::Response::decode(bytes);

    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'445'412'480, Qt::UTC);
    const double delay = RhombusClient::retryAfterDelay(QString::fromUtf8(bytes), now);
    if (!std::isfinite(delay) || delay < 1 || delay > 600)
        __builtin_trap();
    return 0;
}
