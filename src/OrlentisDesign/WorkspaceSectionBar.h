#pragma once

#include "OrlentisDesign/WorkspaceNavigationItem.h"

#include <QAbstractButton>
#include <QList>
#include <QScrollArea>

#include <functional>

class QHBoxLayout;

namespace orlentis {

// One chip of the section bar: the section's symbol and title in a capsule.
class WorkspaceSectionChip : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHorizontalInset = 14;
    static constexpr int kVerticalInset = 11;
    static constexpr int kIconSpacing = 6;

    WorkspaceSectionChip(const WorkspaceNavigationItem& item, bool selected, QWidget* parent = nullptr);

    const WorkspaceNavigationItem& item() const { return m_item; }
    bool isSelected() const { return isChecked(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Without its symbol the chip is the title alone: the bar drops the symbols when the chips
    // would not all fit with them.
    void setShowsSymbol(bool shows);
    bool showsSymbol() const { return m_showsSymbol; }
    int widthWithSymbol() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    QFont chipFont() const;

    WorkspaceNavigationItem m_item;
    bool m_showsSymbol = true;
};

// The section strip of a narrow sectioned workspace: one chip per section, scrolling sideways
// without indicators. Like the sidebar it holds no selection: the host passes it in.
class WorkspaceSectionBar : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kHorizontalInset = 16;
    static constexpr int kVerticalInset = 10;
    static constexpr int kSpacing = 8;
    static constexpr qreal kBackgroundOpacity = 0.6;

    WorkspaceSectionBar(QList<WorkspaceNavigationItem> items, QVariant selection,
                        std::function<void(const QVariant&)> onSelect, QWidget* parent = nullptr);

    void setItems(QList<WorkspaceNavigationItem> items);
    void setSelection(const QVariant& selection);
    QList<WorkspaceSectionChip*> chips() const { return m_chips; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void selected(const QVariant& id);

protected:
    bool viewportEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildChips();
    void fitChips();

    QList<WorkspaceNavigationItem> m_items;
    QVariant m_selection;
    std::function<void(const QVariant&)> m_onSelect;
    QWidget* m_strip = nullptr;
    QHBoxLayout* m_layout = nullptr;
    QList<WorkspaceSectionChip*> m_chips;
};

} // namespace orlentis
