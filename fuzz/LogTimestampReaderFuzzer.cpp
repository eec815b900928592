// Feeds any bytes as saved log lines to the time-stamp reader and the newest-lines cut: neither
// may read out of bounds, and the cut never grows past its limit.
// fuzz-link: OrlentisAccounts CameraSupport
#include "OrlentisAccounts/SavedLogReader.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    orlentis::TimestampReader reader;
    orlentis::SavedLogReader::countEntries(bytes, reader);
    const qint64 limit = data[0];
    if (orlentis::SavedLogReader::newestLines(bytes, limit).size() > limit)
        std::abort();
    return 0;
}
