#pragma once

#include "OrlentisAutomation/ExecutionStatusPresentation.h"

#include <QAbstractButton>
#include <QColor>
#include <QObject>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace orlentis {

class DesignLabel;

// A button whose face is its layout's content: a whole card (`card`, drawn on the library card
// surface) or a list row (`row`, a light tint under the pointer). Its children take no clicks.
class AutomationCardButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { card, row };
    explicit AutomationCardButton(Style style, QWidget* parent = nullptr);

    // Makes the children of the face transparent to the pointer; call after filling the layout.
    void finish();

protected:
    // The card takes the pointer for its face, so it shows the tooltip of the part under it (the
    // whole of an elided name).
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Style m_style;
    bool m_hovered = false;
};

// The search box the actions and camera sections share: a magnifying glass and a borderless field
// on a card, at most 420 wide, at the page's leading edge.
class AutomationSearchField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaximumWidth = 420;
    AutomationSearchField(const QString& prompt, const QString& text, std::function<void(const QString&)> onEdit,
                          QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* m_field;
};

// The design kit's colour for a run status.
QColor statusColor(ExecutionStatusTint tint);

// Sets a label's text only when it changed: views updated in place on every publish would
// otherwise lay out and repaint labels that show the same.
void setLabelText(DesignLabel* label, const QString& text);

// One 1 s tick shared by every relative time on screen.
class RelativeTimeTicker : public QObject {
    Q_OBJECT
public:
    static RelativeTimeTicker& shared();

Q_SIGNALS:
    void tick();

private:
    RelativeTimeTicker();
};

} // namespace orlentis
