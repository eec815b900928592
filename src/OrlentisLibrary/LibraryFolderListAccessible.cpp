#include "OrlentisLibrary/LibraryFolderListAccessible.h"

#include <QListWidget>
#include <QPointer>
#include <QWindow>

namespace orlentis {

namespace {

// One folder of the list.
class FolderRowAccessible final : public QAccessibleInterface {
public:
    FolderRowAccessible(QListWidget* list, int row)
        : m_list(list)
        , m_row(row)
    {
    }

    bool isValid() const override { return item() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_list.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text kind) const override
    {
        const QListWidgetItem* shown = item();
        if (!shown)
            return {};
        switch (kind) {
        case QAccessible::Name:
            return shown->text();
        case QAccessible::Description:
            return shown->data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }

    QRect rect() const override
    {
        const QListWidgetItem* shown = item();
        if (!shown)
            return {};
        const QRect area = m_list->visualItemRect(shown);
        return QRect(m_list->viewport()->mapToGlobal(area.topLeft()), area.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        const QListWidgetItem* shown = item();
        if (!shown)
            return state;
        if (!(shown->flags() & Qt::ItemIsEnabled)) {
            state.disabled = true;
        } else {
            state.focusable = true;
            state.selectable = true;
        }
        state.selected = shown->isSelected();
        state.focused = m_list->hasFocus() && m_list->currentItem() == shown;
        if (!m_list->viewport()->rect().intersects(m_list->visualItemRect(shown)))
            state.offscreen = true;
        return state;
    }

private:
    QListWidgetItem* item() const { return m_list ? m_list->item(m_row) : nullptr; }

    QPointer<QListWidget> m_list;
    int m_row;
};

QAccessibleInterface* folderListFactory(const QString&, QObject* object)
{
    auto* list = qobject_cast<QListWidget*>(object);
    if (list && list->property(LibraryFolderListAccessible::kProperty).toBool())
        return new LibraryFolderListAccessible(list);
    return nullptr;
}

} // namespace

void LibraryFolderListAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(folderListFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void LibraryFolderListAccessible::adopt(QListWidget& list)
{
    install();
    list.setProperty(kProperty, true);
    // Asking makes ours unless Qt's was made before the mark: that one goes, and ours takes over.
    QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(&list);
    if (existing && !dynamic_cast<LibraryFolderListAccessible*>(existing))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

LibraryFolderListAccessible::LibraryFolderListAccessible(QListWidget* list)
    : QAccessibleWidget(list, QAccessible::List)
{
    QAbstractItemModel* model = list->model();
    const auto forget = [this] { forgetRows(); };
    m_connections = {QObject::connect(model, &QAbstractItemModel::modelReset, forget),
                     QObject::connect(model, &QAbstractItemModel::rowsInserted, forget),
                     QObject::connect(model, &QAbstractItemModel::rowsRemoved, forget),
                     QObject::connect(model, &QAbstractItemModel::rowsMoved, forget),
                     QObject::connect(model, &QAbstractItemModel::layoutChanged, forget)};
}

LibraryFolderListAccessible::~LibraryFolderListAccessible()
{
    for (const auto& connection : std::as_const(m_connections))
        QObject::disconnect(connection);
    forgetRows();
}

QListWidget* LibraryFolderListAccessible::list() const
{
    return static_cast<QListWidget*>(widget());
}

void LibraryFolderListAccessible::forgetRows() const
{
    for (const QAccessible::Id id : std::as_const(m_rows))
        QAccessible::deleteAccessibleInterface(id);
    m_rows.clear();
}

int LibraryFolderListAccessible::childCount() const
{
    return list()->count();
}

QAccessibleInterface* LibraryFolderListAccessible::child(int index) const
{
    if (index < 0 || index >= list()->count())
        return nullptr;
    if (const auto found = m_rows.constFind(index); found != m_rows.constEnd())
        return QAccessible::accessibleInterface(*found);
    auto* row = new FolderRowAccessible(list(), index);
    m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
    return row;
}

int LibraryFolderListAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        if (QAccessible::accessibleInterface(it.value()) == child)
            return it.key();
    }
    return -1;
}

QAccessibleInterface* LibraryFolderListAccessible::childAt(int x, int y) const
{
    const QPoint local = list()->viewport()->mapFromGlobal(QPoint(x, y));
    const QListWidgetItem* item = list()->itemAt(local);
    return item ? child(list()->row(item)) : nullptr;
}

QAccessibleInterface* LibraryFolderListAccessible::focusChild() const
{
    if (!list()->hasFocus() || list()->currentRow() < 0)
        return nullptr;
    return child(list()->currentRow());
}

} // namespace orlentis
