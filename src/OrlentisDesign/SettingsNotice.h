#pragma once

#include "OrlentisDesign/ArrangedWidget.h"

#include <QColor>
#include <optional>

namespace orlentis {

class DesignLabel;
class SymbolView;

// A tinted box that tells about a state or a problem: the symbol in `tint`, a title (subheadline,
// semibold) and an optional message (subheadline, secondary), with the caller's actions at the
// trailing edge when everything fits across, else under the texts. Inset 14, radius 14, `tint`
// at 9 %; the same in light and dark.
class SettingsNotice : public ArrangedWidget {
    Q_OBJECT
public:
    static constexpr int kInset = 14;
    static constexpr qreal kCornerRadius = 14;
    static constexpr int kSummarySpacing = 12;
    static constexpr int kTextSpacing = 3;
    static constexpr int kAcrossSpacing = 14;
    static constexpr int kFlexibleMinimum = 12;
    static constexpr int kStackedSpacing = 12;

    SettingsNotice(const QString& title, std::optional<QString> message, const QString& symbol, const QColor& tint,
                   QWidget* actions = nullptr, QWidget* parent = nullptr);

    bool isAcross(int width) const;
    DesignLabel* titleLabel() const { return m_title; }
    DesignLabel* messageLabel() const { return m_message; }
    QWidget* actions() const { return m_actions; }

    int idealWidth() const override;

protected:
    int arrange(int width, bool apply) const override;
    int minimumWidth() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    int idealSummaryWidth() const;
    int summaryHeight(int width, bool apply, int x, int y) const;

    QColor m_tint;
    SymbolView* m_glyph;
    DesignLabel* m_title;
    DesignLabel* m_message = nullptr;
    QWidget* m_actions;
};

} // namespace orlentis
