#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class QComboBox;

namespace orlentis {

// One entry of a picker: what it shows and the value it stands for (its identity).
struct ChoiceItem {
    QString title;
    QVariant data;
    bool operator==(const ChoiceItem&) const = default;
};

// Makes a picker list exactly `items`, in order, by identity: entries that stay keep their row
// (their title updated), others are inserted or removed, so the chosen entry stays chosen and an
// open list stays open. It sends no signal; the caller then sets the current entry.
void showChoiceItems(QComboBox& picker, const QList<ChoiceItem>& items);

} // namespace orlentis
