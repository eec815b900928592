#include "NimbraTransport/CancelToken.h"

#include <map>
#include <mutex>

namespace nimbra {

struct CancelToken::State {
    std::recursive_mutex mutex;
    bool cancelled = false;
    int nextID = 1;
    std::map<int, std::function<void()>> handlers;
};

CancelToken::CancelToken() : m_state(std::make_shared<State>()) {}

void CancelToken::cancel() const
{
    std::map<int, std::function<void()>> handlers;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled)
            return;
        m_state->cancelled = true;
        handlers.swap(m_state->handlers);
    }
    for (auto& [id, handler] : handlers)
        handler();
}

bool CancelToken::isCancelled() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

int CancelToken::onCancel(std::function<void()> handler) const
{
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->cancelled) {
            const int id = m_state->nextID++;
            m_state->handlers.emplace(id, std::move(handler));
            return id;
        }
    }
    handler();
    return 0;
}

void CancelToken::removeHandler(int id) const
{
    std::lock_guard lock(m_state->mutex);
    m_state->handlers.erase(id);
}

} // namespace nimbra
