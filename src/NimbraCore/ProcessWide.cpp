#include "NimbraCore/ProcessWide.h"

#include <algorithm>

namespace nimbra {
namespace {

struct Registry {
    std::mutex lock;
    std::vector<ProcessWideInstances::Entry*> entries;
};

// Never destroyed: holders that are statics of their own unregister while the process ends.
Registry& registry()
{
    static auto* made = new Registry;
    return *made;
}

} // namespace

ProcessWideInstances::Entry::Entry()
{
    const std::lock_guard lock(registry().lock);
    registry().entries.push_back(this);
}

ProcessWideInstances::Entry::~Entry()
{
    const std::lock_guard lock(registry().lock);
    std::erase(registry().entries, this);
}

void ProcessWideInstances::forgetAll()
{
    std::vector<Entry*> entries;
    {
        const std::lock_guard lock(registry().lock);
        entries = registry().entries;
    }
    for (Entry* entry : entries)
        entry->forget();
}

} // namespace nimbra
