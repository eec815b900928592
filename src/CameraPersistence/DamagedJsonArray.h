#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QStringList>

#include <optional>

namespace orlentis {

// What can still be read of a stored list whose text was written over in places (bytes of a page
// that SQLite reads without complaint): the elements whose own text is whole, in their order, each
// with the exact bytes it was stored as. A few bad bytes cost only the elements they touch.
struct DamagedJsonArray {
    QList<QJsonValue> elements;
    QList<QByteArray> texts;      // the stored text of each element, as it was written
    qsizetype damagedStretches = 0; // stretches of text between readable elements that held none
    QList<qsizetype> stretchesBefore; // of each element, the damaged stretches before it
    bool reachedEnd = false;       // the last element read is followed by the list's own end

    // Of each element, whether damaged text lies right before it, and last (at index count) whether
    // it lies after the last element read: where the list's other elements may have stood unread.
    QList<bool> damagedGaps() const;

    // What can still be read of a stored object (a document of several lists) written over in
    // places: each member whose text is whole, and of a member that is a list, the elements read as
    // above. Nothing when the object is whole, or its own start and end cannot be read.
    struct Object {
        QJsonObject members;
        qsizetype kept = 0; // elements of its lists kept
        QStringList damagedMembers; // the lists of which only the readable elements are kept
        QHash<QString, QList<bool>> gaps; // of each of those lists, its damaged gaps as above
        bool damaged = false;
    };
    static std::optional<Object> readObject(const QByteArray& bytes);

    // Nothing when the bytes do not even begin as an array and hold no element of one after that.
    static std::optional<DamagedJsonArray> read(const QByteArray& bytes);
};

} // namespace orlentis
