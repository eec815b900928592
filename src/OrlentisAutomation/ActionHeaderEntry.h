#pragma once

#include "Models/CameraActionDefinition.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <map>

namespace orlentis {

// One editable request header row of the action editor. Rows compare by name and value; the id
// only tells rows apart in lists.
struct ActionHeaderEntry {
    QUuid id = QUuid::createUuid();
    QString name;
    QString value;

    bool operator==(const ActionHeaderEntry& other) const { return name == other.name && value == other.value; }
};

// The action's headers as rows, in code-point name order, each with a fresh id.
QList<ActionHeaderEntry> headerRows(const std::map<QString, QString>& headers);
// The rows as stored: trimmed names, values as typed; a later row replaces an earlier one of the
// same trimmed name.
std::map<QString, QString> headerDictionary(const QList<ActionHeaderEntry>& rows);

} // namespace orlentis
