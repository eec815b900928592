#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QList>
#include <QMetaObject>

class QListWidget;

namespace orlentis {

// What assistive technology reads of the Move sheet's folder list: one list item per folder, and
// the folder that cannot be chosen marked disabled as well as greyed (Qt's own list items never
// report a disabled item). Used for the lists that carry kProperty; main thread only.
class LibraryFolderListAccessible : public QAccessibleWidget {
public:
    static constexpr const char* kProperty = "orlentisFolderList";

    // Registers the factory, once per process.
    static void install();
    // Marks `list` as a folder list and drops what was made for it before: while a screen reader
    // runs, Qt reads a list as it is built, and would keep its own list items (enabled, focusable
    // and selectable all) for the rest of the list's life.
    static void adopt(QListWidget& list);

    explicit LibraryFolderListAccessible(QListWidget* list);
    ~LibraryFolderListAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    QListWidget* list() const;
    // The rows' interfaces belong to the accessibility cache; they go when the rows change.
    void forgetRows() const;

    mutable QHash<int, QAccessible::Id> m_rows;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace orlentis
