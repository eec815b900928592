#pragma once

#include <QString>

#include <chrono>

namespace orlentis::test {

// Where a case that needs a network of its own runs: `here` inside the namespace, `done` when it
// ran there (its result already reported), `unavailable` when unprivileged namespaces are not.
enum class NamespaceRun { here, done, unavailable };

// What the namespace's loopback carries besides 127.0.0.0/8: multicast (with a 224.0.0.0/4 route)
// for discovery, or nothing more for scans that only need hosts of their own.
enum class NamespaceNetwork { loopback, loopbackMulticast };

// Runs the cases `testFilter` names again in this test binary inside a network namespace made for
// them (unshare -rn, loopback up), so nothing they send reaches a real network. Inside it, returns
// `here`; outside, the child's failure or timeout fails the calling test.
NamespaceRun runInsideNetworkNamespace(const QString& testFilter, NamespaceNetwork network,
                                       std::chrono::milliseconds timeout = std::chrono::minutes(2));

// Whether this process runs inside a namespace that runInsideNetworkNamespace made.
bool insideNetworkNamespace();

} // namespace orlentis::test
