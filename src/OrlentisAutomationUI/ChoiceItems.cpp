#include "OrlentisAutomationUI/ChoiceItems.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace orlentis {

void showChoiceItems(QComboBox& picker, const QList<ChoiceItem>& items)
{
    const QSignalBlocker blocker(&picker);
    QList<QVariant> wanted;
    wanted.reserve(items.size());
    for (const ChoiceItem& item : items)
        wanted.append(item.data);
    for (int row = picker.count() - 1; row >= 0; --row) {
        if (!wanted.contains(picker.itemData(row)))
            picker.removeItem(row);
    }
    for (int row = 0; row < int(items.size()); ++row) {
        const ChoiceItem& item = items[row];
        if (row < picker.count() && picker.itemData(row) == item.data) {
            if (picker.itemText(row) != item.title)
                picker.setItemText(row, item.title);
            continue;
        }
        // An entry further down moves up; a new one is inserted.
        const int found = picker.findData(item.data);
        if (found > row)
            picker.removeItem(found);
        picker.insertItem(row, item.title, item.data);
    }
}

} // namespace orlentis
