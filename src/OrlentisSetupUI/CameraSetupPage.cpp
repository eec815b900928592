#include "OrlentisSetupUI/CameraSetupPage.h"

#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisSetupUI/CameraSetupIconTile.h"

#include <QVBoxLayout>

namespace orlentis {

CameraSetupIntro::CameraSetupIntro(const QString& title, const QString& message, const QString& symbol, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("setup.intro"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, kVerticalPadding, 0, kVerticalPadding);
    layout->setSpacing(kSpacing);
    auto* tile = new CameraSetupIconTile(symbol, kTileSize, kTileRadius, kGlyphSize, this);
    tile->setGlyphWeight(QFont::Light);
    layout->addWidget(tile, 0, Qt::AlignLeft);
    m_title = new DesignLabel(title, TextStyle::title2, this);
    m_title->setTextStyle(TextStyle::title2, QFont::Bold);
    m_title->setWrapping(true);
    m_title->setHeading(true);
    m_title->setObjectName(QStringLiteral("setup.title"));
    layout->addWidget(m_title);
    m_message = new DesignLabel(message, TextStyle::subheadline, this);
    m_message->setForeground(Foreground::secondary);
    m_message->setWrapping(true);
    m_message->setObjectName(QStringLiteral("setup.message"));
    layout->addWidget(m_message);
}

CameraSetupPage::CameraSetupPage(const QString& title, const QString& message, const QString& symbol, QWidget* parent)
    : ScrollingColumnPage(parent)
{
    setObjectName(QStringLiteral("setup.page"));
    // The scrolling page is a stop of the Tab key (the keys scroll it there): it says which page.
    setAccessibleName(title);
    column()->setObjectName(QStringLiteral("setup.column"));
    QVBoxLayout* layout = columnLayout();
    layout->setContentsMargins(kInset, kInset, kInset, kInset);
    layout->setSpacing(kHeadingSpacing);
    m_intro = new CameraSetupIntro(title, message, symbol, column());
    layout->addWidget(m_intro);
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(kContentSpacing);
    layout->addLayout(m_content);
}

void CameraSetupPage::addWidget(QWidget* widget)
{
    m_content->addWidget(widget);
    relayout();
}

ScrollingColumnPage::Placement CameraSetupPage::placement() const
{
    // Measured in the viewport, whose width the scroll bar narrows: the column's height is what
    // its content needs at the width it really gets.
    const int width = viewport()->width();
    const int columnWidth = columnWidthFor(width);
    return {(width - columnWidth) / 2, columnWidth, 0};
}

} // namespace orlentis
