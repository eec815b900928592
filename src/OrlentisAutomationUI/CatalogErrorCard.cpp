#include "OrlentisAutomationUI/CatalogErrorCard.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/SymbolView.h"

#include <QHBoxLayout>

namespace orlentis {

CatalogErrorCard::CatalogErrorCard(QWidget* parent)
    : LibraryCardSurface(parent)
{
    setObjectName(QStringLiteral("automation.catalogError"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 14, 18, 14);
    row->setSpacing(10);
    const QColor red = Appearance::shared().systemRed();
    auto* symbol = new SymbolView(QStringLiteral("exclamationmark.circle"), TextStyle::body);
    symbol->setColor(red);
    row->addWidget(symbol, 0, Qt::AlignTop);
    m_label = new DesignLabel(QString(), TextStyle::body);
    m_label->setObjectName(QStringLiteral("automation.catalogError.text"));
    m_label->setColor(red);
    m_label->setWrapping(true);
    row->addWidget(m_label, 1);
    hide();
}

void CatalogErrorCard::setMessage(const QString& message)
{
    if (m_label->text() != message)
        m_label->setText(message);
    setVisible(!message.isEmpty());
}

QString CatalogErrorCard::message() const
{
    return m_label->text();
}

} // namespace orlentis
