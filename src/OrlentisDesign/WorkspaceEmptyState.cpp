#include "OrlentisDesign/WorkspaceEmptyState.h"

#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspaceIcon.h"

#include <QVBoxLayout>

namespace orlentis {

WorkspaceEmptyState::WorkspaceEmptyState(const QString& title, const QString& message, const QString& symbol,
                                         const QString& actionTitle, std::function<void()> action, QWidget* parent)
    : LibraryCardSurface(parent)
    , m_action(std::move(action))
{
    setObjectName(QStringLiteral("workspaceEmptyState"));
    setAccessibleName(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kInset, kInset, kInset, kInset);
    layout->setSpacing(kSpacing);
    layout->addStretch(1);

    m_icon = new WorkspaceIcon(symbol, LibraryPalette::accent(), kIconSize, this);
    layout->addWidget(m_icon, 0, Qt::AlignLeft);

    m_title = new DesignLabel(title, TextStyle::title2, this);
    m_title->setTextStyle(TextStyle::title2, QFont::Bold);
    m_title->setWrapping(true);
    m_title->setObjectName(QStringLiteral("emptyStateTitle"));
    layout->addWidget(m_title);

    m_message = new DesignLabel(message, TextStyle::body, this);
    m_message->setForeground(Foreground::secondary);
    m_message->setWrapping(true);
    m_message->setObjectName(QStringLiteral("emptyStateMessage"));
    layout->addWidget(m_message);

    if (!actionTitle.isEmpty() && m_action) {
        m_button = new WorkspaceButton(actionTitle, WorkspaceButtonRole::prominent, this);
        m_button->setControlSize(ControlSize::large);
        m_button->setObjectName(QStringLiteral("emptyStateAction"));
        connect(m_button, &QPushButton::clicked, this, [this] { m_action(); });
        layout->addWidget(m_button, 0, Qt::AlignLeft);
    }
    layout->addStretch(1);
    setMinimumHeight(kMinimumHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

} // namespace orlentis
