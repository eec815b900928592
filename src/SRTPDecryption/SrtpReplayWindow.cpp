#include "SRTPDecryption/SrtpReplayWindow.h"

namespace orlentis {

bool SrtpReplayWindow::accepts(std::uint64_t index) const
{
    if (!highest || index > *highest)
        return true;
    const std::uint64_t age = *highest - index;
    if (age > 63)
        return false;
    return (bitmap & (std::uint64_t(1) << age)) == 0;
}

void SrtpReplayWindow::record(std::uint64_t index)
{
    if (!highest) {
        highest = index;
        bitmap = 1;
    } else if (index > *highest) {
        const std::uint64_t shift = index - *highest;
        bitmap = shift > 63 ? 1 : (bitmap << shift) | 1;
        highest = index;
    } else if (*highest - index < 64) {
        bitmap |= std::uint64_t(1) << (*highest - index);
    }
}

} // namespace orlentis
