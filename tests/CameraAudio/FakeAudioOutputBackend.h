#pragma once

#include "CameraAudio/AudioOutputBackend.h"

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace orlentis::test {

// An output device the test plays by hand: queued buffers stay in flight until the test hands
// them back, in order, through the callback the player gave when the output was made.
class FakeAudioOutputBackend final : public AudioOutputBackend {
public:
    struct State {
        std::mutex lock;
        int openStatus = 0;
        int allocationFailsAt = -1;
        int enqueueStatus = 0;
        int startStatus = 0;
        std::deque<AudioOutputStream::BufferID> inFlight;
        std::vector<QByteArray> enqueued;
        std::vector<float> volumes;
        int starts = 0;
        int pauses = 0;
        int stops = 0;
        std::vector<BufferReturned> callbacks; // one per output made, oldest first
    };

    std::expected<std::unique_ptr<AudioOutputStream>, int> makeOutput(const AudioStreamDescription&,
                                                                      BufferReturned bufferReturned) override
    {
        std::lock_guard lock(m_state->lock);
        if (m_state->openStatus != 0)
            return std::unexpected(m_state->openStatus);
        m_state->callbacks.push_back(std::move(bufferReturned));
        m_state->inFlight.clear();
        return std::make_unique<Stream>(m_state);
    }

    // Hands the oldest buffer in flight back through the newest output's callback.
    bool returnOldest()
    {
        BufferReturned callback;
        AudioOutputStream::BufferID buffer = 0;
        {
            std::lock_guard lock(m_state->lock);
            if (m_state->inFlight.empty() || m_state->callbacks.empty())
                return false;
            buffer = m_state->inFlight.front();
            m_state->inFlight.pop_front();
            callback = m_state->callbacks.back();
        }
        callback(buffer);
        return true;
    }

    State& state() { return *m_state; }

private:
    class Stream final : public AudioOutputStream {
    public:
        explicit Stream(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::expected<BufferID, int> allocateBuffer(qsizetype) override
        {
            std::lock_guard lock(m_state->lock);
            if (m_allocated == m_state->allocationFailsAt)
                return std::unexpected(-108);
            return ++m_allocated;
        }
        int enqueue(BufferID buffer, QByteArrayView data) override
        {
            std::lock_guard lock(m_state->lock);
            if (m_state->enqueueStatus != 0)
                return m_state->enqueueStatus;
            m_state->inFlight.push_back(buffer);
            m_state->enqueued.push_back(data.toByteArray());
            return 0;
        }
        int setVolume(float volume) override
        {
            std::lock_guard lock(m_state->lock);
            m_state->volumes.push_back(volume);
            return 0;
        }
        int start() override
        {
            std::lock_guard lock(m_state->lock);
            ++m_state->starts;
            return m_state->startStatus;
        }
        void pause() override
        {
            std::lock_guard lock(m_state->lock);
            ++m_state->pauses;
        }
        void stop() override
        {
            std::lock_guard lock(m_state->lock);
            ++m_state->stops;
            m_state->inFlight.clear();
        }

    private:
        std::shared_ptr<State> m_state;
        BufferID m_allocated = 0;
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace orlentis::test
