#pragma once

#include "PeerProtocol/CameraPeerSerializedMessage.h"
#include "PeerProtocol/CameraPeerTransportState.h"

#include "NimbraCore/UrlComponents.h"

#include <QCoro/QCoroTask>

namespace orlentis {

enum class CameraPeerTransportKind { localLoopback, webSocket, webRTCDataChannel, custom };

QString cameraPeerTransportKindText(CameraPeerTransportKind kind);
std::optional<CameraPeerTransportKind> cameraPeerTransportKindFromText(QStringView text);

// How one transport is described: its kind, where it connects, the limits its messages keep
// and the content type of the serializer it expects. No rule ties the fields together.
struct CameraPeerTransportConfiguration {
    static constexpr QStringView kTypeName = u"CameraPeerTransportConfiguration";

    QString id{};
    CameraPeerTransportKind kind = CameraPeerTransportKind::localLoopback;
    // Kept as written, so a received address writes back unchanged.
    std::optional<nimbra::UrlComponents> endpoint{};
    CameraPeerMessageSizeLimits limits{};
    QString serializerContentType{};

    CameraPeerEncoded toJson() const;
    static CameraPeerDecoded<CameraPeerTransportConfiguration> fromJson(const nimbra::json::ExactJsonValue& json);

    bool operator==(const CameraPeerTransportConfiguration&) const = default;
};

// What a concrete transport offers: its configuration, its state, and connecting, sending,
// receiving and closing. Messages cross it already serialized.
class CameraPeerTransport {
public:
    virtual ~CameraPeerTransport() = default;

    virtual CameraPeerTransportConfiguration configuration() const = 0;
    virtual QCoro::Task<CameraPeerTransportState> state() const = 0;

    virtual QCoro::Task<CameraPeerChecked> connect() = 0;
    virtual QCoro::Task<CameraPeerChecked> send(CameraPeerSerializedMessage message) = 0;
    // The next message from the other peer.
    virtual QCoro::Task<std::expected<CameraPeerSerializedMessage, CameraPeerFailure>> receive() = 0;
    virtual QCoro::Task<void> close() = 0;
};

} // namespace orlentis
