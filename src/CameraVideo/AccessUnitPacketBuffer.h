#pragma once

#include <QByteArrayView>

extern "C" {
struct AVBufferRef;
struct AVPacket;
}

namespace orlentis {

// Fills a packet with one access unit after another, copying each into the buffer the one before
// had once nobody else holds it: a decoder that has used up a packet lets go of its data, so a
// stream's pictures reuse one buffer instead of allocating and freeing one per access unit. A
// decoder that still holds the data (frame threads keep packets queued) keeps that buffer, and
// the next access unit goes to a new one. One thread at a time.
class AccessUnitPacketBuffer {
public:
    AccessUnitPacketBuffer() = default;
    ~AccessUnitPacketBuffer();
    AccessUnitPacketBuffer(const AccessUnitPacketBuffer&) = delete;
    AccessUnitPacketBuffer& operator=(const AccessUnitPacketBuffer&) = delete;

    // Unreferences `packet` and makes it a reference to a copy of `accessUnit`, zero-padded as
    // decoders read; false when there is no memory for it (the packet is then empty).
    bool fill(AVPacket& packet, QByteArrayView accessUnit);
    // Lets the buffer go, for a stream that stopped.
    void release();

private:
    AVBufferRef* m_buffer = nullptr;
};

} // namespace orlentis
