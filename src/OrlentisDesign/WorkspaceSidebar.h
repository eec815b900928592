#pragma once

#include "OrlentisDesign/WorkspaceNavigationItem.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace orlentis {

// One row of the sidebar: the section's symbol, title and count badge.
class WorkspaceSidebarRow : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHorizontalInset = 14;
    static constexpr int kVerticalInset = 13;
    static constexpr int kSpacing = 12;
    static constexpr int kSymbolFrame = 20;
    static constexpr qreal kCornerRadius = 13;

    WorkspaceSidebarRow(const WorkspaceNavigationItem& item, bool selected, QWidget* parent = nullptr);

    const WorkspaceNavigationItem& item() const { return m_item; }
    bool isSelected() const { return isChecked(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The host owns the selection: a click reports it and leaves the highlight to the host.
    void nextCheckState() override {}
    bool hitButton(const QPoint& pos) const override;

private:
    QFont rowFont() const;

    WorkspaceNavigationItem m_item;
};

// The sidebar of a wide sectioned workspace: a header with the workspace's icon and name, one row
// per section, and a footer pushed to the bottom. It holds no selection of its own: the host
// passes the current section in and learns of every choice through onSelect.
class WorkspaceSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInset = 16;
    static constexpr int kSpacing = 26;
    static constexpr int kRowSpacing = 5;
    static constexpr int kMinimumFooterGap = 20;
    static constexpr int kHeaderIconSize = 34;
    static constexpr qreal kBackgroundOpacity = 0.65;

    WorkspaceSidebar(const QString& title, const QString& symbol, QList<WorkspaceNavigationItem> items,
                     QVariant selection, std::function<void(const QVariant&)> onSelect, QWidget* footer = nullptr,
                     QWidget* parent = nullptr);

    void setItems(QList<WorkspaceNavigationItem> items);
    void setSelection(const QVariant& selection);
    QVariant selection() const { return m_selection; }
    QList<WorkspaceSidebarRow*> rows() const { return m_rows; }
    QWidget* footer() const { return m_footer; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void selected(const QVariant& id);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildRows();

    QList<WorkspaceNavigationItem> m_items;
    QVariant m_selection;
    std::function<void(const QVariant&)> m_onSelect;
    QWidget* m_rowsHost = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<WorkspaceSidebarRow*> m_rows;
    QWidget* m_footer = nullptr;
};

} // namespace orlentis
