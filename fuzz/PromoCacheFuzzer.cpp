#include "NimbraCore/OurApps.h"
#include "NimbraPromo/PromoModel.h"

#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The cached list in the defaults database (any other program of the user can write it) and the
// offers made from its records.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto cache = nimbra::PromoModel::Cache::decode(bytes);
    if (!cache)
        return 0;
    if (cache->apps.size() > nimbra::PromoModel::kMaximumApps)
        std::abort();
    // Written back, it reads as the same list.
    const auto again = nimbra::PromoModel::Cache::decode(cache->encoded());
    if (!again || again->apps != cache->apps || again->etag != cache->etag)
        std::abort();
    for (const auto& app : cache->apps) {
        for (auto platform : nimbra::kAllAppPlatforms) {
            const auto actions = nimbra::OurApps::actions(app, platform, QStringLiteral("com.tessmor.Orlentis"));
            // Each destination at most once, in the order App Store, TestFlight, Website.
            int last = -1;
            for (const auto& action : actions) {
                if (int(action.destination) <= last)
                    std::abort();
                last = int(action.destination);
            }
        }
    }
    return 0;
}
