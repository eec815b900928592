#include "NimbraDevice/NetworkConnectivity.h"

#include "NimbraDevice/NetworkInformationPathMonitor.h"

namespace nimbra {

NetworkConnectivity::NetworkConnectivity()
    : NetworkConnectivity([] { return std::make_shared<NetworkInformationPathMonitor>(); })
{
}

NetworkConnectivity::NetworkConnectivity(MakeMonitor makeMonitor) : m_makeMonitor(std::move(makeMonitor)) {}

NetworkConnectivity::~NetworkConnectivity() { stop(); }

void NetworkConnectivity::start(UpdateHandler onUpdate)
{
    std::shared_ptr<PathMonitor> monitor = m_makeMonitor();
    std::shared_ptr<PathMonitor> previous;
    std::int64_t run = 0;
    {
        std::lock_guard lock(m_state->mutex);
        run = ++m_state->run;
        previous = std::exchange(m_state->monitor, monitor);
    }
    if (previous)
        previous->cancel();

    std::weak_ptr<State> weakState = m_state;
    monitor->start([weakState, run, onUpdate = std::move(onUpdate)](bool satisfied) {
        const std::shared_ptr<State> state = weakState.lock();
        if (!state)
            return;
        bool changed = false;
        {
            std::lock_guard lock(state->mutex);
            if (state->run != run)
                return;
            changed = state->online != satisfied;
            state->online = satisfied;
        }
        onUpdate(satisfied, changed);
    });
}

void NetworkConnectivity::startOnChange(ChangeHandler onChange)
{
    start([onChange = std::move(onChange)](bool online, bool changed) {
        if (changed)
            onChange(online);
    });
}

void NetworkConnectivity::stop()
{
    std::shared_ptr<PathMonitor> previous;
    {
        std::lock_guard lock(m_state->mutex);
        ++m_state->run;
        previous = std::exchange(m_state->monitor, nullptr);
    }
    if (previous)
        previous->cancel();
}

bool NetworkConnectivity::isOnline() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->online;
}

} // namespace nimbra
