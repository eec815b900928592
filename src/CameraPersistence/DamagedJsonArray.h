#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>

#include <optional>

namespace orlentis {

// What can still be read of a stored list whose text was written over in places (bytes of a page
// that SQLite reads without complaint): the elements whose own text is whole, in their order, each
// with the exact bytes it was stored as. A few bad bytes cost only the elements they touch.
struct DamagedJsonArray {
    QList<QJsonValue> elements;
    QList<QByteArray> texts;      // the stored text of each element, as it was written
    qsizetype damagedStretches = 0; // stretches of text between readable elements that held none

    // Nothing when the bytes do not even begin as an array and hold no element of one after that.
    static std::optional<DamagedJsonArray> read(const QByteArray& bytes);
};

} // namespace orlentis
