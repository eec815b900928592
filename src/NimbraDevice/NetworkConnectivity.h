#pragma once

#include "NimbraDevice/PathMonitor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace nimbra {

// Whether the machine has a usable network path, for the service client's online test and for
// reacting when the network comes back. Every start replaces the running monitor; a run counter
// makes updates of a replaced or stopped monitor harmless, even ones already on their way. The
// lock is never held while a monitor is made, started or cancelled, nor while a handler runs, so
// handlers may call back into the tracker. Handlers run on the monitor's thread.
class NetworkConnectivity {
public:
    using MakeMonitor = std::function<std::shared_ptr<PathMonitor>()>;
    using UpdateHandler = std::function<void(bool online, bool changed)>;
    using ChangeHandler = std::function<void(bool online)>;

    // Monitors over QNetworkInformation.
    NetworkConnectivity();
    explicit NetworkConnectivity(MakeMonitor makeMonitor);
    ~NetworkConnectivity();

    NetworkConnectivity(const NetworkConnectivity&) = delete;
    NetworkConnectivity& operator=(const NetworkConnectivity&) = delete;

    // A new run reporting every update with whether it changed the online state.
    void start(UpdateHandler onUpdate);
    // A new run reporting only changes. The state starts offline, so a first satisfied update is one.
    void startOnChange(ChangeHandler onChange);
    // Ends the current run; the last state stays.
    void stop();
    // The state of the last update; false before the first. Any thread.
    bool isOnline() const;

private:
    struct State {
        std::mutex mutex;
        bool online = false;
        std::shared_ptr<PathMonitor> monitor;
        std::int64_t run = 0;
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
    MakeMonitor m_makeMonitor;
};

} // namespace nimbra
