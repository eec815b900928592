#pragma once

#include "CameraPersistence/AutoStartTarget.h"
#include "Models/CameraGroupRecord.h"
#include "Models/CameraRecord.h"

#include <QList>
#include <QString>

namespace orlentis {

// One row of the Auto Start picker: the target it stands for, the name, a second line and the
// symbol shown as its icon.
struct AutoStartOption {
    AutoStartTarget id;
    QString name;
    QString detail;
    QString symbol;
    bool operator==(const AutoStartOption&) const = default;
};

// The rows for cameras (detail: the address as shown) and for groups (detail: "1 camera" or
// "N cameras", counting distinct cameras), kept when the trimmed query is empty or found in the
// name or detail ignoring case and diacritics, sorted by name and then detail in the library's
// order (digit runs by value: Camera 2 before Camera 10).
QList<AutoStartOption> autoStartOptions(const QList<CameraRecord>& cameras, const QString& query);
QList<AutoStartOption> autoStartOptions(const QList<CameraGroupRecord>& groups, const QString& query);

} // namespace orlentis
