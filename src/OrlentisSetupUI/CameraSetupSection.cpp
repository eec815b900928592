#include "OrlentisSetupUI/CameraSetupSection.h"

#include "OrlentisDesign/DesignLabel.h"

#include <QVBoxLayout>

namespace orlentis {

CameraSetupSection::CameraSetupSection(QWidget* parent)
    : LibraryCardSurface(parent)
{
    setObjectName(QStringLiteral("setup.section"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(kInset, kInset, kInset, kInset);
    m_layout->setSpacing(kSpacing);
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(kContentSpacing);
    m_layout->addLayout(m_content);
}

CameraSetupSection::CameraSetupSection(const QString& header, const QString& footer, QWidget* parent)
    : CameraSetupSection(parent)
{
    if (!header.isEmpty())
        setHeaderText(header);
    if (!footer.isEmpty())
        setFooterText(footer);
}

void CameraSetupSection::setHeader(QWidget* header)
{
    if (m_header)
        delete m_header;
    m_header = header;
    if (header) {
        header->setParent(this);
        m_layout->insertWidget(0, header);
    }
}

void CameraSetupSection::setHeaderText(const QString& text)
{
    auto* label = new DesignLabel(text, TextStyle::headline);
    label->setWrapping(true);
    label->setObjectName(QStringLiteral("setup.section.header"));
    setHeader(label);
}

void CameraSetupSection::setFooterText(const QString& text)
{
    if (!m_footer) {
        m_footer = new DesignLabel(text, TextStyle::caption, this);
        m_footer->setForeground(Foreground::secondary);
        m_footer->setWrapping(true);
        m_footer->setObjectName(QStringLiteral("setup.section.footer"));
        m_layout->addWidget(m_footer);
    }
    m_footer->setText(text);
}

void CameraSetupSection::addWidget(QWidget* widget, int stretch, Qt::Alignment alignment)
{
    m_content->addWidget(widget, stretch, alignment);
}

void CameraSetupSection::addLayout(QLayout* layout)
{
    m_content->addLayout(layout);
}

} // namespace orlentis
