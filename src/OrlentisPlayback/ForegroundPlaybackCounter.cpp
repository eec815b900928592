#include "OrlentisPlayback/ForegroundPlaybackCounter.h"

#include "NimbraCore/ProcessWide.h"
#include "OrlentisPlayback/ScreenSaverInhibitor.h"

namespace orlentis {

namespace {

struct State {
    int count = 0;
    std::function<void(bool)> onChange;
};

State& state()
{
    static nimbra::ProcessWide<State> value;
    return *value;
}

} // namespace

int ForegroundPlaybackCounter::count()
{
    return state().count;
}

void ForegroundPlaybackCounter::setOnChange(std::function<void(bool)> onChange)
{
    state().onChange = std::move(onChange);
}

void ForegroundPlaybackCounter::viewAppeared()
{
    auto& current = state();
    ++current.count;
    if (current.count == 1) {
        ScreenSaverInhibitor::shared().inhibit();
        if (current.onChange)
            current.onChange(true);
    }
}

void ForegroundPlaybackCounter::viewDisappeared()
{
    auto& current = state();
    current.count = current.count > 0 ? current.count - 1 : 0;
    if (current.count == 0) {
        ScreenSaverInhibitor::shared().release();
        if (current.onChange)
            current.onChange(false);
    }
}

} // namespace orlentis
