#pragma once

#include "CameraProtect/UniFiProtectHTTPFingerprint.h"
#include "NimbraCore/NimbraLogger.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace orlentis {

// Decides whether one HTTP(S) endpoint is a Protect console: up to four GETs, scored by
// `UniFiProtectHTTPFingerprint`. Certificates are not checked and nothing is recorded: the probe
// sends no secret and what it finds is only offered to the user. Bodies are read up to 64 KiB even
// when the server ignores the Range header, and redirects are scored, not followed. One probe
// serves a batch of endpoints at once; destroying it cancels its requests. Main thread.
class UniFiProtectHTTPProbe : public QObject {
    Q_OBJECT

public:
    static const QStringList& probePaths();

    explicit UniFiProtectHTTPProbe(std::chrono::milliseconds requestTimeout, QObject* parent = nullptr);
    ~UniFiProtectHTTPProbe() override;

    QCoro::Task<std::optional<DiscoveredUniFiProtectSystem>> probe(UniFiProtectProbeTarget target);
    QCoro::Task<std::optional<UniFiProtectHTTPObservation>> fetch(UniFiProtectProbeTarget target, QString path);
    // Ends every probe at its next request.
    void cancel();

private:
    std::chrono::milliseconds m_requestTimeout;
    std::unique_ptr<QNetworkAccessManager> m_session;
    nimbra::NimbraLogger m_logger{QStringLiteral("UniFiProtectDiscovery")};
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_cancelled = false;
};

} // namespace orlentis
