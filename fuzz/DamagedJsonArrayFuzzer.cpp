#include "CameraPersistence/DamagedJsonArray.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The text of a stored list written over in places: what is read back is a whole array of exactly
// the elements found, each of them as it was stored.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto array = orlentis::DamagedJsonArray::read(bytes);
    if (!array)
        return 0;
    if (array->elements.size() != array->texts.size())
        std::abort();
    for (const QByteArray& text : array->texts) {
        if (!bytes.contains(text))
            std::abort();
    }
    // Each element's stored text is a whole value of its own: joined, they read as one array.
    QJsonParseError error{};
    const QJsonDocument joined = QJsonDocument::fromJson('[' + array->texts.join(',') + ']', &error);
    if (error.error != QJsonParseError::NoError || !joined.isArray() || joined.array().size() != array->elements.size())
        std::abort();
    return 0;
}
