#include "OrlentisDesign/WorkspacePageHeader.h"

#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspaceIcon.h"

namespace orlentis {

WorkspacePageHeader::WorkspacePageHeader(const QString& title, const QString& subtitle, const QString& symbol,
                                         std::function<void()> back, const QString& backTitle, QWidget* actions,
                                         QWidget* parent)
    : ArrangedWidget(parent)
    , m_backAction(std::move(back))
    , m_actions(actions)
{
    setObjectName(QStringLiteral("workspacePageHeader"));
    if (m_backAction) {
        m_back = new WorkspaceButton(backTitle, WorkspaceButtonRole::link, this);
        m_back->setObjectName(QStringLiteral("backButton"));
        m_back->setSymbol(QStringLiteral("chevron.left"));
        m_back->setControlSize(ControlSize::small);
        m_back->setTitleWeight(QFont::Medium);
        m_back->setSecondary(true);
        m_back->setMinimumHeight(kBackMinimumHeight);
        m_back->setAccessibleName(backTitle == QLatin1String("Back") ? tr("Back") : tr("Back to %1").arg(backTitle));
        connect(m_back, &QPushButton::clicked, this, [this] { m_backAction(); });
    }
    m_icon = new WorkspaceIcon(symbol, LibraryPalette::accent(), kIconSize, this);
    m_title = new DesignLabel(title, TextStyle::largeTitle, this);
    m_title->setTextStyle(TextStyle::largeTitle, QFont::Bold);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    m_title->setWrapping(true);
    m_title->setHeading(true);
    m_subtitle = new DesignLabel(subtitle, TextStyle::subheadline, this);
    m_subtitle->setObjectName(QStringLiteral("pageSubtitle"));
    m_subtitle->setForeground(Foreground::secondary);
    m_subtitle->setWrapping(true);
    m_subtitle->setVisible(!subtitle.isEmpty());
    if (m_actions)
        m_actions->setParent(this);
    setAccessibleName(title);
}

int WorkspacePageHeader::idealTitleBlockWidth() const
{
    return kIconSize + kTitleSpacing + std::max(idealTextWidth(m_title), idealTextWidth(m_subtitle));
}

int WorkspacePageHeader::idealWidth() const
{
    int width = idealTitleBlockWidth() + kRowSpacing + kMinimumGap;
    if (m_actions)
        width += kRowSpacing + preferredSize(m_actions).width();
    return width;
}

int WorkspacePageHeader::minimumWidth() const
{
    return kIconSize + kTitleSpacing + 40;
}

bool WorkspacePageHeader::fitsAcross(int width) const
{
    return idealWidth() <= width;
}

int WorkspacePageHeader::textHeight(int textWidth) const
{
    int height = heightOf(m_title, textWidth);
    if (!m_subtitle->isHidden())
        height += kTextSpacing + heightOf(m_subtitle, textWidth);
    return height;
}

int WorkspacePageHeader::arrange(int width, bool apply) const
{
    int y = 0;
    if (m_back) {
        const QSize hint = preferredSize(m_back);
        const int h = std::max(kBackMinimumHeight, hint.height());
        if (apply)
            m_back->setGeometry(0, 0, std::min(hint.width(), width), h);
        y += h + kStackSpacing;
    }

    const bool across = fitsAcross(width);
    const QSize actionsHint = m_actions ? preferredSize(m_actions) : QSize();
    int textWidth = 0;
    if (across) {
        textWidth = std::max(idealTextWidth(m_title), idealTextWidth(m_subtitle));
    } else {
        textWidth = std::max(1, width - kIconSize - kTitleSpacing);
    }
    const int textH = textHeight(textWidth);
    const int blockH = std::max(kIconSize, textH);
    int rowH = blockH;
    if (across && m_actions)
        rowH = std::max(rowH, actionsHint.height());

    if (apply) {
        m_icon->move(0, y + (rowH - kIconSize) / 2);
        const int textX = kIconSize + kTitleSpacing;
        int ty = y + (rowH - textH) / 2;
        const int titleH = heightOf(m_title, textWidth);
        m_title->setGeometry(textX, ty, textWidth, titleH);
        ty += titleH + kTextSpacing;
        if (!m_subtitle->isHidden())
            m_subtitle->setGeometry(textX, ty, textWidth, heightOf(m_subtitle, textWidth));
    }
    y += rowH;
    if (m_actions) {
        if (across) {
            if (apply)
                m_actions->setGeometry(width - actionsHint.width(), y - rowH + (rowH - actionsHint.height()) / 2,
                                       actionsHint.width(), actionsHint.height());
        } else {
            y += kStackSpacing;
            if (apply)
                m_actions->setGeometry(0, y, std::min(actionsHint.width(), width), actionsHint.height());
            y += actionsHint.height();
        }
    }
    return y;
}

} // namespace orlentis
