#pragma once

#include <functional>
#include <memory>

namespace nimbra {

// The owner's handle to stop a running request. Copies share one state; a default-made token
// is never cancelled unless someone calls cancel() on it or a copy.
class CancelToken {
public:
    CancelToken();

    // Marks the token cancelled and runs every registered handler once, on the calling thread.
    void cancel() const;
    bool isCancelled() const;

    // Runs `handler` when the token is cancelled (at once when it already is). The returned id
    // removes a handler that has not run yet.
    int onCancel(std::function<void()> handler) const;
    void removeHandler(int id) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace nimbra
