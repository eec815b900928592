#pragma once

#include <QWidget>

namespace orlentis {

class DesignLabel;

// A small titled note, meant as the sidebar's footer: the title with its symbol (caption,
// semibold) above a wrapping message (caption, secondary), inset 12, without a background.
class WorkspaceSidebarNote : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInset = 12;
    static constexpr int kSpacing = 8;

    WorkspaceSidebarNote(const QString& title, const QString& symbol, const QString& message, QWidget* parent = nullptr);

    DesignLabel* titleLabel() const { return m_title; }
    DesignLabel* messageLabel() const { return m_message; }

private:
    DesignLabel* m_title = nullptr;
    DesignLabel* m_message = nullptr;
};

} // namespace orlentis
