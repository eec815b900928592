#include "OrlentisAutomation/ActionHeaderEntry.h"

namespace orlentis {

QList<ActionHeaderEntry> headerRows(const std::map<QString, QString>& headers)
{
    // std::map over QString already orders by UTF-16 code units, which for names keeps every
    // capital ASCII letter before every small one.
    QList<ActionHeaderEntry> rows;
    for (const auto& [name, value] : headers)
        rows.append(ActionHeaderEntry{QUuid::createUuid(), name, value});
    return rows;
}

std::map<QString, QString> headerDictionary(const QList<ActionHeaderEntry>& rows)
{
    std::map<QString, QString> headers;
    for (const ActionHeaderEntry& row : rows)
        headers[row.name.trimmed()] = row.value;
    return headers;
}

} // namespace orlentis
