#pragma once

#include <QAbstractButton>
#include <QString>

namespace orlentis {

// A full-width row with a title, an optional detail line and a chevron. A press flips the flag its
// owner holds (the owner passes the new value back through `setExpanded`); the row keeps no state.
class RuleEditorDisclosure final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kMinimumHeight = 44;

    RuleEditorDisclosure(const QString& title, const QString& detail, bool expanded, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setDetail(const QString& detail);
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    QString title() const { return m_title; }
    QString detail() const { return m_detail; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    // The negation of the shown state, for the owner to store.
    void toggledTo(bool expanded);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateAccessibility();

    QString m_title;
    QString m_detail;
    bool m_expanded = false;
};

// A selectable tile with a symbol and a title. A press emits `clicked`; the owner decides whether it
// shows as selected.
class RuleChoiceChip final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kMinimumHeight = 24;
    static constexpr qreal kRadius = 13;

    RuleChoiceChip(const QString& title, const QString& symbol, bool selected, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString title() const { return m_title; }
    // The symbol drawn now: the checkmark while selected.
    QString shownSymbol() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}
    void checkStateSet() override;

private:
    int textWidth(int width) const;
    void showSelected();

    QString m_title;
    QString m_symbol;
    bool m_selected = false;
    bool m_showing = false;
};

} // namespace orlentis
