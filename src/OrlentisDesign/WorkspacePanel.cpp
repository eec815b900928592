#include "OrlentisDesign/WorkspacePanel.h"

#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/OutsetWidgetItem.h"

#include <QVBoxLayout>

namespace orlentis {

WorkspacePanel::WorkspacePanel(const QString& title, std::optional<QString> subtitle, QWidget* parent)
    : LibraryCardSurface(parent)
{
    setObjectName(QStringLiteral("workspacePanel"));
    if (!title.isEmpty())
        setAccessibleName(title);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(kInset, kInset, kInset, kInset);
    m_layout->setSpacing(kSpacing);

    if (!title.isEmpty() || subtitle) {
        auto* header = new QVBoxLayout;
        header->setSpacing(kHeaderSpacing);
        header->setContentsMargins(0, 0, 0, 0);
        if (!title.isEmpty()) {
            m_title = new DesignLabel(title, TextStyle::headline, this);
            m_title->setObjectName(QStringLiteral("panelTitle"));
            m_title->setWrapping(true);
            m_title->setHeading(true);
            header->addWidget(m_title);
        }
        if (subtitle) {
            m_subtitle = new DesignLabel(*subtitle, TextStyle::subheadline, this);
            m_subtitle->setObjectName(QStringLiteral("panelSubtitle"));
            m_subtitle->setForeground(Foreground::secondary);
            m_subtitle->setWrapping(true);
            header->addWidget(m_subtitle);
        }
        m_layout->addLayout(header);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WorkspacePanel::addWidget(QWidget* widget, Qt::Alignment alignment)
{
    OutsetWidgetItem::add(m_layout, widget, alignment);
}

} // namespace orlentis
