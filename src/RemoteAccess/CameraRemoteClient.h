#pragma once

#include "NimbraTransport/NimbraTransport.h"
#include "RemoteAccess/CameraRemoteEndpoint.h"
#include "RemoteAccess/CameraRemoteRedactor.h"
#include "RemoteAccess/CameraRemoteTailnetMessages.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace orlentis {

// The client of the remote-access provisioning service: health, and provisioning, repair and
// revocation of this device in a Space's tailnet. Keeps nothing between calls. Only https is
// spoken (plain http to a loopback address, for tests), redirects come back as failures, and
// a token or header field holding a control character is refused before any connection.
class CameraRemoteClient {
public:
    // An error text when the token could not be had; nothing when there is none.
    using TokenProvider = std::function<QCoro::Task<std::expected<std::optional<QString>, QString>>()>;
    using LogHandler = std::function<void(const CameraRemoteLogEvent&)>;
    template <typename T>
    using Result = QCoro::Task<std::expected<T, CameraRemoteError>>;

    static constexpr qint64 kMaximumAnswerBytes = 1024 * 1024;

    CameraRemoteClient(QUrl baseURL, std::shared_ptr<nimbra::NimbraTransport> transport, TokenProvider bearerTokenProvider,
                       double timeoutInterval = 30, QList<std::pair<QString, QString>> defaultHeaders = {},
                       CameraRemoteRedactor redactor = CameraRemoteRedactor::standard(), LogHandler logHandler = {});

    Result<CameraRemoteHealthResponse> health();
    Result<CameraRemoteTailnetProvisionResponse> provisionTailnet(QString spaceID, CameraRemoteTailnetProvisionRequest request);
    Result<CameraRemoteTailnetRepairResponse> repairTailnet(QString spaceID, CameraRemoteTailnetRepairRequest request);
    Result<CameraRemoteTailnetRevokeResponse> revokeTailnet(QString spaceID, CameraRemoteTailnetRevokeRequest request);

private:
    struct Answer {
        QByteArray body;
    };
    template <typename Response>
    Result<Response> send(const CameraRemoteEndpoint& endpoint, std::optional<QByteArray> body);
    QCoro::Task<std::expected<Answer, CameraRemoteError>> perform(const CameraRemoteEndpoint& endpoint, std::optional<QByteArray> body);
    void log(CameraRemoteLogEvent::Level level, QString message, std::map<QString, QString> metadata) const;

    QUrl m_baseURL;
    std::shared_ptr<nimbra::NimbraTransport> m_transport;
    TokenProvider m_bearerTokenProvider;
    double m_timeoutInterval;
    QList<std::pair<QString, QString>> m_defaultHeaders;
    CameraRemoteRedactor m_redactor;
    LogHandler m_logHandler;
};

} // namespace orlentis
