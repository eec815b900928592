#include "OrlentisSettings/SettingsWorkspaceView.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/WorkspaceEmptyState.h"
#include "OrlentisDesign/WorkspaceSectionBar.h"
#include "OrlentisDesign/WorkspaceSidebar.h"
#include "OrlentisDesign/WorkspaceSidebarNote.h"
#include "OrlentisLANSync/LANSyncSettingsView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace orlentis {

namespace {

// A section whose page comes with a later part of the application.
QWidget* unavailablePage(const SettingsSectionInfo& info)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("settings.") + info.rawValue);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(32, 24, 32, 32);
    layout->addWidget(new WorkspaceEmptyState(info.title,
                                              QStringLiteral("These settings are not available yet."), info.symbol));
    layout->addStretch(1);
    return page;
}

} // namespace

SettingsWorkspaceView::SettingsWorkspaceView(SettingsPageInputs inputs, Services services, QWidget* parent)
    : SettingsPage(parent)
    , m_inputs(std::move(inputs))
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("settings-workspace"));
    m_shown = section(m_inputs.section).value_or(SettingsSection::account);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* footer = new WorkspaceSidebarNote(QStringLiteral("Orlentis"), QStringLiteral("video"),
                                            versionText(m_services.bundle));
    footer->setObjectName(QStringLiteral("settings.version"));
    const auto onSelect = [this](const QVariant& id) { select(id); };
    m_sidebar = new WorkspaceSidebar(QStringLiteral("Settings"), QStringLiteral("gearshape"), navigationItems(),
                                     QVariant::fromValue(static_cast<int>(m_shown)), onSelect, footer);
    m_sidebar->setFixedWidth(kSidebarWidth);
    row->addWidget(m_sidebar);

    auto* column = new QWidget;
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_sectionBar = new WorkspaceSectionBar(navigationItems(), QVariant::fromValue(static_cast<int>(m_shown)), onSelect);
    m_column->addWidget(m_sectionBar);
    row->addWidget(column, 1);

    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
    rebuildSectionPage();
    updateLayout();
}

const QList<SettingsSectionInfo>& SettingsWorkspaceView::sections()
{
    static const QList<SettingsSectionInfo> list{
        {SettingsSection::account, QStringLiteral("account"), QStringLiteral("Account"),
         QStringLiteral("person.crop.circle")},
        {SettingsSection::playback, QStringLiteral("playback"), QStringLiteral("Playback"),
         QStringLiteral("play.rectangle")},
        {SettingsSection::menuBar, QStringLiteral("menuBar"), QStringLiteral("Menu Bar"),
         QStringLiteral("menubar.rectangle")},
        {SettingsSection::captures, QStringLiteral("captures"), QStringLiteral("Captures"),
         QStringLiteral("photo.on.rectangle")},
        {SettingsSection::lanSync, QStringLiteral("lanSync"), QStringLiteral("LAN Sync"),
         QStringLiteral("arrow.triangle.2.circlepath")},
        {SettingsSection::support, QStringLiteral("support"), QStringLiteral("Support"), QStringLiteral("lifepreserver")},
    };
    return list;
}

std::optional<SettingsSection> SettingsWorkspaceView::section(const QString& rawValue)
{
    for (const auto& info : sections()) {
        if (info.rawValue == rawValue)
            return info.section;
    }
    return std::nullopt;
}

QString SettingsWorkspaceView::versionText(const nimbra::BundleInfo& bundle)
{
    const QString version = bundle.stringValue(QString::fromUtf16(nimbra::BundleInfo::kShortVersionKey))
                                .value_or(QStringLiteral("?"));
    const QString build =
        bundle.stringValue(QString::fromUtf16(nimbra::BundleInfo::kVersionKey)).value_or(QStringLiteral("?"));
    return QStringLiteral("Version ") + version + QStringLiteral(" (") + build + QLatin1Char(')');
}

QList<WorkspaceNavigationItem> SettingsWorkspaceView::navigationItems() const
{
    QList<WorkspaceNavigationItem> items;
    for (const auto& info : sections())
        items.append({QVariant::fromValue(static_cast<int>(info.section)), info.title, info.symbol, std::nullopt});
    return items;
}

void SettingsWorkspaceView::select(const QVariant& id)
{
    // Only the binding changes; the page follows through showSection.
    for (const auto& info : sections()) {
        if (static_cast<int>(info.section) == id.toInt() && m_inputs.setSection) {
            m_inputs.setSection(info.rawValue);
            return;
        }
    }
}

void SettingsWorkspaceView::showSection(const QString& rawValue)
{
    const auto next = section(rawValue);
    if (!next || *next == m_shown)
        return;
    m_shown = *next;
    const QVariant id = QVariant::fromValue(static_cast<int>(m_shown));
    m_sidebar->setSelection(id);
    m_sectionBar->setSelection(id);
    rebuildSectionPage();
}

void SettingsWorkspaceView::rebuildSectionPage()
{
    if (m_sectionPage) {
        m_column->removeWidget(m_sectionPage);
        m_sectionPage->hide();
        m_sectionPage->deleteLater(); // the click that chose the section may still be on the stack
    }
    QWidget* page = nullptr;
    if (m_shown == SettingsSection::lanSync && m_services.lanSync)
        page = new LANSyncSettingsView(*m_services.lanSync);
    for (const auto& info : sections()) {
        if (!page && info.section == m_shown)
            page = unavailablePage(info);
    }
    m_sectionPage = page;
    m_column->addWidget(page, 1);
    page->show();
}

void SettingsWorkspaceView::updateLayout()
{
    const bool wide = width() >= kWideWidth;
    m_wide = wide;
    m_sidebar->setVisible(wide);
    m_sectionBar->setVisible(!wide);
}

void SettingsWorkspaceView::resizeEvent(QResizeEvent* event)
{
    SettingsPage::resizeEvent(event);
    updateLayout();
}

void SettingsWorkspaceView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor background = Appearance::shared().isDark() ? QColor::fromRgbF(0.055f, 0.065f, 0.085f)
                                                             : QColor::fromRgbF(0.955f, 0.963f, 0.98f);
    painter.fillRect(rect(), background);
}

} // namespace orlentis
