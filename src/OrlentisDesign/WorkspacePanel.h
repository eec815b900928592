#pragma once

#include "OrlentisDesign/LibraryCardSurface.h"

#include <optional>

class QVBoxLayout;

namespace orlentis {

class DesignLabel;

// One section of a workspace page: a card with an optional title (headline) and subtitle
// (subheadline, secondary, wrapping) above its content, 20 apart, all inset 24.
class WorkspacePanel : public LibraryCardSurface {
    Q_OBJECT
public:
    static constexpr int kInset = 24;
    static constexpr int kSpacing = 20;
    static constexpr int kHeaderSpacing = 6;

    WorkspacePanel(const QString& title, std::optional<QString> subtitle = std::nullopt, QWidget* parent = nullptr);

    // Adds content below the header (rows that ask for an outset reach into the inset).
    void addWidget(QWidget* widget, Qt::Alignment alignment = {});
    QVBoxLayout* contentLayout() const { return m_layout; }
    DesignLabel* titleLabel() const { return m_title; }
    DesignLabel* subtitleLabel() const { return m_subtitle; }

private:
    QVBoxLayout* m_layout = nullptr;
    DesignLabel* m_title = nullptr;
    DesignLabel* m_subtitle = nullptr;
};

} // namespace orlentis
