#pragma once

#include <QString>
#include <QUuid>

namespace orlentis {

// The library's one alphabetical order of cameras, groups and folders: the locale's collation
// ignoring case and width, with digit runs compared by value. Names the collator calls equal are
// ordered by their exact code points and identical names by identifier text, so the order is strict
// and total: std::sort stays safe on names a peer chose.
bool libraryNamePrecedes(const QString& name, const QUuid& id, const QString& otherName, const QUuid& otherID);

} // namespace orlentis
