#include "OrlentisDesign/WorkspaceSidebarNote.h"

#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/SymbolView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orlentis {

WorkspaceSidebarNote::WorkspaceSidebarNote(const QString& title, const QString& symbol, const QString& message,
                                           QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("workspaceSidebarNote"));
    setAccessibleName(message.isEmpty() ? title : title + QStringLiteral(", ") + message);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kInset, kInset, kInset, kInset);
    layout->setSpacing(kSpacing);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto* glyph = new SymbolView(symbol, TextStyle::caption, this);
    glyph->setTextStyle(TextStyle::caption, QFont::DemiBold);
    titleRow->addWidget(glyph);
    m_title = new DesignLabel(title, TextStyle::caption, this);
    m_title->setTextStyle(TextStyle::caption, QFont::DemiBold);
    m_title->setObjectName(QStringLiteral("noteTitle"));
    titleRow->addWidget(m_title, 1);
    layout->addLayout(titleRow);

    m_message = new DesignLabel(message, TextStyle::caption, this);
    m_message->setForeground(Foreground::secondary);
    m_message->setWrapping(true);
    m_message->setObjectName(QStringLiteral("noteMessage"));
    layout->addWidget(m_message);
}

} // namespace orlentis
