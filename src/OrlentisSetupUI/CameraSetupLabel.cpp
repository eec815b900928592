#include "OrlentisSetupUI/CameraSetupLabel.h"

#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/SymbolView.h"

#include <QHBoxLayout>

namespace orlentis {

CameraSetupLabel::CameraSetupLabel(const QString& symbol, const QString& text, TextStyle style, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_symbol = new SymbolView(symbol, style, this);
    layout->addWidget(m_symbol, 0, Qt::AlignTop);
    m_label = new DesignLabel(text, style, this);
    m_label->setWrapping(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_label, 1);
    setAccessibleName(text);
}

void CameraSetupLabel::setText(const QString& text)
{
    m_label->setText(text);
    setAccessibleName(text);
}

QString CameraSetupLabel::text() const
{
    return m_label->text();
}

void CameraSetupLabel::setSymbol(const QString& symbol)
{
    m_symbol->setSymbol(symbol);
}

QString CameraSetupLabel::symbol() const
{
    return m_symbol->symbol();
}

void CameraSetupLabel::setColor(std::optional<QColor> color)
{
    m_symbol->setColor(color);
    m_label->setColor(color);
}

void CameraSetupLabel::setForeground(Foreground level)
{
    m_symbol->setColor(std::nullopt);
    m_label->setColor(std::nullopt);
    m_symbol->setForeground(level);
    m_label->setForeground(level);
}

void CameraSetupLabel::setTextStyle(TextStyle style, std::optional<QFont::Weight> weight)
{
    m_symbol->setTextStyle(style, weight);
    m_label->setTextStyle(style, weight);
}

} // namespace orlentis
