#pragma once

#include "NimbraTransport/NimbraTransport.h"

#include <QSslConfiguration>

#include <chrono>
#include <optional>

namespace nimbra {

// The transport over QNetworkAccessManager with fixed, conservative settings: a fresh manager per
// request (no connection, cache entry or cookie carries over), no redirects (a 3xx comes back as
// the answer), TLS verified against the configured anchors, an idle and a whole-transfer time
// limit, and answer bodies capped while they arrive. A request runs on the calling thread's event
// loop; any number may run at once.
class QtNetworkTransport : public NimbraTransport {
public:
    static constexpr qint64 kMaximumAnswerBytes = 8 * 1024 * 1024;
    // An upload may take this long at least, and longer for large files (32 KiB per second).
    static constexpr double kMinimumUploadSeconds = 60;
    static constexpr qint64 kUploadBytesPerSecond = 32 * 1024;

    // The system's trust anchors by default; tests pass a configuration with their own CA.
    // `maximumAnswerBytes` lets a client with smaller answers cap them lower.
    explicit QtNetworkTransport(std::optional<QSslConfiguration> sslConfiguration = std::nullopt,
                                qint64 maximumAnswerBytes = kMaximumAnswerBytes);

    QCoro::Task<std::expected<TransportResponse, TransportFailure>> send(NimbraRequest request,
                                                                         std::shared_ptr<QIODevice> upload,
                                                                         CancelToken cancel) override;

    // The whole-transfer limit: the request's own time-out, or for an upload of `uploadBytes`
    // the larger of 60 s and the size at 32 KiB per second (60 s when the size is unknown).
    static std::chrono::milliseconds resourceTimeout(double requestTimeout, bool uploading,
                                                     std::optional<qint64> uploadBytes);

private:
    std::optional<QSslConfiguration> m_sslConfiguration;
    qint64 m_maximumAnswerBytes = kMaximumAnswerBytes;
};

} // namespace nimbra
