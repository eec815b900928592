#include "Models/LibraryNameOrder.h"

#include "Models/LocalizedStandardComparison.h"
#include "NimbraCore/UuidText.h"

namespace orlentis {


bool libraryNamePrecedes(const QString& name, const QUuid& id, const QString& otherName, const QUuid& otherID)
{
    if (const int order = localizedStandardCompare(name, otherName); order != 0)
        return order < 0;
    if (const int order = QString::compare(name, otherName, Qt::CaseSensitive); order != 0)
        return order < 0;
    return nimbra::uuidText(id) < nimbra::uuidText(otherID);
}

} // namespace orlentis
