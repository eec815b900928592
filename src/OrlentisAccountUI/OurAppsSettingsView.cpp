#include "OrlentisAccountUI/OurAppsSettingsView.h"

#include "NimbraUI/OurAppsView.h"
#include "NimbraUI/UrlOpener.h"
#include "OrlentisAccountUI/AccountModel.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/WorkspacePageHeader.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace orlentis {

OurAppsSettingsView::OurAppsSettingsView(AccountModel& model, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ourAppsSettingsView"));
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(12);
    m_header = new WorkspacePageHeader(QStringLiteral("Our Apps"), QStringLiteral("More apps from the makers of Orlentis."),
                                       QStringLiteral("square.grid.2x2"));
    m_list = new nimbra::OurAppsView(model.ourApps(), model.client().identity().bundleID.isEmpty()
                                                          ? std::optional<QString>()
                                                          : std::optional<QString>(model.client().identity().bundleID),
                                     nimbra::AppPlatform::mac, std::make_shared<nimbra::SystemUrlOpener>());
    m_layout->addWidget(m_header, 0, Qt::AlignHCenter);
    m_layout->addWidget(m_list, 1, Qt::AlignHCenter);
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
    relayout();
}

int OurAppsSettingsView::contentWidth(int width)
{
    return std::clamp(width - 2 * sideMargin(width), 0, kMaxContentWidth);
}

QColor OurAppsSettingsView::background(bool dark)
{
    return dark ? QColor::fromRgbF(0.055f, 0.065f, 0.085f) : QColor::fromRgbF(0.955f, 0.963f, 0.98f);
}

void OurAppsSettingsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), background(Appearance::shared().isDark()));
}

void OurAppsSettingsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void OurAppsSettingsView::relayout()
{
    const int margin = sideMargin(width());
    const int content = contentWidth(width());
    m_layout->setContentsMargins(0, margin, 0, 0);
    m_header->setFixedWidth(content);
    m_list->setFixedWidth(content);
}

} // namespace orlentis
