#include "Orlentis/ForegroundPlayback.h"

namespace orlentis::ForegroundPlayback {
namespace {

int& counter()
{
    static int value = 0;
    return value;
}

std::function<void(bool)>& hook()
{
    static std::function<void(bool)> value;
    return value;
}

} // namespace

void viewAppeared()
{
    if (++counter() == 1 && hook())
        hook()(true);
}

void viewDisappeared()
{
    counter() = counter() > 0 ? counter() - 1 : 0;
    if (counter() == 0 && hook())
        hook()(false);
}

int count()
{
    return counter();
}

void setDidChange(std::function<void(bool)> didChange)
{
    hook() = std::move(didChange);
}

} // namespace orlentis::ForegroundPlayback
