#pragma once

#include "CameraEvents/CameraEventStream.h"
#include "CameraONVIF/OnvifEventStream.h"

#include <memory>

namespace orlentis {

// The pull-point stream of one ONVIF device as a coordinator's event stream.
class OnvifCameraEventStream final : public CameraEventStream {
public:
    explicit OnvifCameraEventStream(std::unique_ptr<OnvifEventStream> stream) : m_stream(std::move(stream)) {}

    void updates() override { m_stream->updates(); }
    QCoro::Task<std::optional<EventStreamUpdate>> nextUpdate() override { return m_stream->nextUpdate(); }
    QCoro::Task<void> stop() override { return m_stream->stop(); }
    OnvifEventStream& stream() { return *m_stream; }

private:
    std::unique_ptr<OnvifEventStream> m_stream;
};

} // namespace orlentis
