#pragma once

#include "CameraEvents/CameraEventStream.h"
#include "CameraRhombus/RhombusEventStream.h"

#include <memory>

namespace orlentis {

// The alert and state poller of one Rhombus organization as a coordinator's event stream.
class RhombusCameraEventStream final : public CameraEventStream {
public:
    explicit RhombusCameraEventStream(std::unique_ptr<RhombusEventStream> stream) : m_stream(std::move(stream)) {}

    void updates() override { m_stream->updates(); }
    QCoro::Task<std::optional<EventStreamUpdate>> nextUpdate() override { return m_stream->nextUpdate(); }
    QCoro::Task<void> stop() override
    {
        m_stream->stop();
        co_return;
    }

private:
    std::unique_ptr<RhombusEventStream> m_stream;
};

} // namespace orlentis
