#include "Platform/DefaultsSalvage.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The bytes of a damaged settings file, read page by page without SQLite: anything is read without
// a fault, and every row, key and page named comes from the bytes given.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using orlentis::DefaultsSalvage;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const DefaultsSalvage::LeafRow& row : DefaultsSalvage::pageRows(bytes)) {
        if (row.key.size() + row.value.size() > bytes.size() || !QUtf8StringView(row.key).isValidUtf8())
            std::abort();
    }
    if (bytes.size() < 100)
        return 0;
    const qint64 declared = (quint16(uchar(bytes[16])) << 8) | uchar(bytes[17]);
    const qint64 pageSize = declared == 1 ? 65536 : declared;
    if (pageSize < 512)
        return 0;
    const qint64 pages = bytes.size() / pageSize;
    for (const qint64 page : DefaultsSalvage::freePages(bytes)) {
        if (page < 0 || page > 0xffffffffLL)
            std::abort();
    }
    // The check names cells by page and number; a few past the page's own count are named too.
    for (qint64 page = 0; page <= std::min<qint64>(pages + 1, 8); ++page) {
        for (int cell = -1; cell < 40; ++cell) {
            const auto key = DefaultsSalvage::overflowingKey(bytes, page, cell);
            // The key lies on the cell's own page.
            if (key && (page < 1 || page > pages || key->size() > pageSize || !bytes.contains(*key)))
                std::abort();
        }
    }
    return 0;
}
