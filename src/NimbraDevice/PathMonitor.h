#pragma once

#include <functional>

namespace nimbra {

// A source of network path updates: after start, the handler learns on every update whether a
// usable path exists; after cancel, it is not called again. The handler may run on any thread.
class PathMonitor {
public:
    virtual ~PathMonitor() = default;
    virtual void start(std::function<void(bool satisfied)> handler) = 0;
    virtual void cancel() = 0;
};

} // namespace nimbra
