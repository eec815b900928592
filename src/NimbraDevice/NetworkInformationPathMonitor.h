#pragma once

#include "NimbraDevice/PathMonitor.h"

#include <QPointer>

#include <atomic>
#include <memory>

class QObject;

namespace nimbra {

// Path updates from QNetworkInformation (NetworkManager or GLib backend). Qt signals only
// changes, so start reports the current state first. A disconnected network is unsatisfied;
// any other state, and a system without a backend, counts as a usable path, so a machine Qt
// cannot observe is never locked out of the service. Handlers run on the application thread.
class NetworkInformationPathMonitor : public PathMonitor {
public:
    ~NetworkInformationPathMonitor() override;

    void start(std::function<void(bool satisfied)> handler) override;
    void cancel() override;

private:
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
    QPointer<QObject> m_context;
};

} // namespace nimbra
