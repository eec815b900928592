#include "CameraProtect/DiscoveredUniFiProtectSystem.h"

#include <algorithm>
#include <cstdio>
#include <vector>

// Names that collate equal ("X", "x") or differ only in digit runs, on equal and different
// endpoints: std::sort under _GLIBCXX_DEBUG aborts on a comparator that is not a strict weak order.
int main()
{
    using orlentis::DiscoveredUniFiProtectSystem;
    std::vector<DiscoveredUniFiProtectSystem> systems;
    const char* names[] = {"X", "x", "X", "Console 10", "console 2", "Console 2", "UniFi Protect", "unifi protect", "Ｘ"};
    const char* hosts[] = {"10.0.0.10", "10.0.0.2", "host", "Host", "10.0.0.9"};
    for (int round = 0; round < 8; ++round) {
        for (const char* name : names) {
            for (const char* host : hosts) {
                const int port = round % 2 == 0 ? 443 : 7443;
                systems.push_back(DiscoveredUniFiProtectSystem::make(QString(), QString::fromUtf8(name), QString::fromLatin1(host), port,
                                                                     std::nullopt));
            }
        }
    }
    std::sort(systems.begin(), systems.end(), orlentis::discoveryPrecedes);
    for (size_t i = 1; i < systems.size(); ++i) {
        if (orlentis::discoveryPrecedes(systems[i], systems[i - 1])) {
            std::fprintf(stderr, "out of order at %zu\n", i);
            return 1;
        }
    }
    std::printf("sorted %zu findings\n", systems.size());
    return 0;
}
