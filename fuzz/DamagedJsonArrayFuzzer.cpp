#include "CameraPersistence/DamagedJsonArray.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The text of a stored list written over in places: what is read back is a whole array of exactly
// the elements found, each of them as it was stored, with where damage lies beside each. Read as a
// document of lists, each list kept in part says where damage lies beside each element it keeps.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto object = orlentis::DamagedJsonArray::readObject(bytes)) {
        for (const QString& member : object->damagedMembers) {
            if (object->gaps.value(member).size() != object->members.value(member).toArray().size() + 1)
                std::abort();
        }
    }
    const auto array = orlentis::DamagedJsonArray::read(bytes);
    if (!array)
        return 0;
    if (array->elements.size() != array->texts.size() || array->damagedGaps().size() != array->elements.size() + 1)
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
