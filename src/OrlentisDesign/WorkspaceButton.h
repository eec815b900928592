#pragma once

#include <QPushButton>

#include <optional>

namespace orlentis {

// The button roles views choose from instead of picking button styles themselves.
enum class WorkspaceButtonRole { prominent, standard, destructive, link, row, navigation, card };

enum class ControlSize { small, regular, large };

// A push button drawn in the style of its role: `prominent` filled with the tint (the palette's
// highlight, indigo on a workspace page), `standard` bordered, `destructive` bordered and red
// whatever the tint, and the plain roles (`link`, `row`, `navigation`, `card`) with no border or
// fill of their own. Its title is plain text: an "&" shows as "&", never as a shortcut mark.
class WorkspaceButton : public QPushButton {
    Q_OBJECT
public:
    explicit WorkspaceButton(const QString& title = {}, WorkspaceButtonRole role = WorkspaceButtonRole::standard,
                             QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return m_title; }
    void setRole(WorkspaceButtonRole role);
    WorkspaceButtonRole role() const { return m_role; }
    void setControlSize(ControlSize size);
    ControlSize controlSize() const { return m_controlSize; }
    // A symbol before the title (for example "chevron.left" of a back button); empty for none.
    void setSymbol(const QString& symbol);
    QString symbol() const { return m_symbol; }
    // Draws the title and symbol in the secondary foreground (the back button of a page header).
    void setSecondary(bool secondary);
    void setTitleWeight(QFont::Weight weight);

    bool isPlain() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QFont titleFont() const;
    int controlHeight() const;
    int horizontalPadding() const;
    qreal glyphSize() const;

    QString m_title;
    QString m_symbol;
    WorkspaceButtonRole m_role;
    ControlSize m_controlSize = ControlSize::regular;
    bool m_secondary = false;
    std::optional<QFont::Weight> m_weight;
    bool m_hovered = false;
};

} // namespace orlentis
