#include "PeerProtocol/CameraPeerConfigSync.h"
#include "PeerProtocol/CameraPeerEnvelope.h"
#include "PeerProtocol/CameraPeerHandshake.h"
#include "PeerProtocol/CameraPeerJSONSerializer.h"
#include "PeerProtocol/CameraPeerMediaFrameMetadata.h"
#include "PeerProtocol/CameraPeerPresence.h"
#include "PeerProtocol/CameraPeerTransport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace orlentis;

namespace {

// What decodes encodes again, and the encoded form decodes to the same record.
template <typename Message>
void roundTrip(const CameraPeerJSONSerializer& serializer, const CameraPeerSerializedMessage& message)
{
    const auto decoded = serializer.decode<Message>(message);
    if (!decoded)
        return;
    const auto encoded = serializer.encode(*decoded);
    if (!encoded)
        return; // the re-encoded form may exceed the envelope limit ("/" becomes "\/")
    const auto again = serializer.decode<Message>(*encoded);
    if (!again || !(*again == *decoded))
        std::abort();
}

} // namespace

// Bytes from another device, decoded as each peer record; stream identifiers that validate hold
// only the allowed characters.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const CameraPeerJSONSerializer serializer;
    const CameraPeerSerializedMessage message{serializer.contentType(), bytes, {}};
    roundTrip<CameraPeerEnvelope>(serializer, message);
    roundTrip<CameraPeerPresenceEnvelope>(serializer, message);
    roundTrip<CameraPeerFailure>(serializer, message);
    roundTrip<CameraPeerProtocolDescriptor>(serializer, message);
    roundTrip<CameraPeerSerializedMessage>(serializer, message);
    roundTrip<CameraPeerHandshakeRequest>(serializer, message);
    roundTrip<CameraPeerHandshakeResponse>(serializer, message);
    roundTrip<CameraPeerAuthCredential>(serializer, message);
    roundTrip<CameraPeerConfigSyncEnvelope>(serializer, message);
    roundTrip<CameraPeerMediaRequest>(serializer, message);
    roundTrip<CameraPeerMediaControl>(serializer, message);
    roundTrip<CameraPeerMediaStatus>(serializer, message);
    roundTrip<CameraPeerMediaFrameMetadata>(serializer, message);
    roundTrip<CameraPeerTransportConfiguration>(serializer, message);
    if (const auto stream = CameraPeerStreamID::make(QString::fromUtf8(bytes))) {
        for (const QChar c : stream->rawValue()) {
            if (c.unicode() > 0x7f)
                std::abort();
        }
    }
    return 0;
}
