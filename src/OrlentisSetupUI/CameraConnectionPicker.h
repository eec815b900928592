#pragma once

#include "Models/CameraConnectionKind.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QBoxLayout;

namespace orlentis {

// One card of the connection picker: the kind's symbol over its short title.
class CameraConnectionCard : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kMinimumHeight = 86;
    static constexpr qreal kCornerRadius = 16;
    static constexpr int kIconSpacing = 10;

    CameraConnectionCard(CameraConnectionKind kind, QWidget* parent = nullptr);

    CameraConnectionKind kind() const { return m_kind; }
    static QString symbol(CameraConnectionKind kind);
    static QString shortTitle(CameraConnectionKind kind);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    CameraConnectionKind m_kind;
    bool m_keyboardFocus = false;
};

// The five connection kinds as cards side by side, or in one column at the accessibility text
// sizes and where the row is narrower than the cards' titles (a page that gives its column the
// window's width whatever its minimum). Pressing a card selects its kind, also when it is already selected, so the selection is
// never empty. The selection belongs to the caller: the picker reports presses and shows what it
// is told.
class CameraConnectionPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 10;

    explicit CameraConnectionPicker(CameraConnectionKind selection = CameraConnectionKind::onvif, QWidget* parent = nullptr);

    CameraConnectionKind selection() const { return m_selection; }
    void setSelection(CameraConnectionKind kind);
    CameraConnectionCard* card(CameraConnectionKind kind) const;
    bool isVertical() const;

Q_SIGNALS:
    // A card was pressed (its kind is now the selection).
    void selectionChanged(CameraConnectionKind kind);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    // The width the cards need side by side, each title whole.
    int rowWidth() const;

    CameraConnectionKind m_selection;
    QBoxLayout* m_layout = nullptr;
    QList<CameraConnectionCard*> m_cards;
    // The width the picker was last given; 0 until it is placed.
    int m_width = 0;
};

} // namespace orlentis
