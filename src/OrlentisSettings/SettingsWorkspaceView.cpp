#include "OrlentisSettings/SettingsWorkspaceView.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/WorkspaceEmptyState.h"
#include "OrlentisDesign/WorkspaceSectionBar.h"
#include "OrlentisDesign/WorkspaceSidebar.h"
#include "OrlentisDesign/WorkspaceSidebarNote.h"
#include "CameraCapture/PhotoCaptureLibrary.h"
#include "OrlentisLANSync/LANSyncSettingsView.h"
#include "OrlentisSettings/MenuBarSettingsView.h"
#include "OrlentisSettings/PlaybackSettingsView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace orlentis {

namespace {

QCoro::Task<void> reloadDetached(QPointer<PhotoCaptureLibrary> library)
{
    if (library)
        co_await library->reload();
}

// A section whose pane this build does not have.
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
    m_bound = section(m_inputs.section).value_or(SettingsSection::account);
    m_offeredOurApps = offersOurApps();
    m_shown = shownSection();
    m_items = navigationItems();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* footer = new WorkspaceSidebarNote(QStringLiteral("Orlentis"), QStringLiteral("video"),
                                            versionText(m_services.bundle));
    footer->setObjectName(QStringLiteral("settings.version"));
    const auto onSelect = [this](const QVariant& id) { select(id); };
    m_sidebar = new WorkspaceSidebar(QStringLiteral("Settings"), QStringLiteral("gearshape"), m_items,
                                     QVariant::fromValue(static_cast<int>(m_shown)), onSelect, footer);
    m_sidebar->setFixedWidth(kSidebarWidth);
    row->addWidget(m_sidebar);

    auto* column = new QWidget;
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_sectionBar = new WorkspaceSectionBar(m_items, QVariant::fromValue(static_cast<int>(m_shown)), onSelect);
    m_column->addWidget(m_sectionBar);
    row->addWidget(column, 1);

    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
    if (m_services.captures)
        connect(m_services.captures, &PhotoCaptureLibrary::changed, this, &SettingsWorkspaceView::refreshSections);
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
        {SettingsSection::ourApps, QStringLiteral("ourApps"), QStringLiteral("Our Apps"),
         QStringLiteral("square.grid.2x2")},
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
    const bool ourApps = offersOurApps();
    for (const auto& info : sections()) {
        if (info.section == SettingsSection::ourApps && !ourApps)
            continue;
        std::optional<int> count;
        if (info.section == SettingsSection::captures)
            count = m_services.captures ? static_cast<int>(m_services.captures->pending().size()) : 0;
        items.append({QVariant::fromValue(static_cast<int>(info.section)), info.title, info.symbol, count});
    }
    return items;
}

SettingsSection SettingsWorkspaceView::shownSection() const
{
    if (m_bound == SettingsSection::ourApps && !offersOurApps())
        return SettingsSection::support;
    return m_bound;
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
    if (!next || *next == m_bound)
        return;
    m_bound = *next;
    refreshSections();
}

void SettingsWorkspaceView::ourAppsOfferChanged()
{
    const bool offered = offersOurApps();
    if (offered != m_offeredOurApps) {
        m_offeredOurApps = offered;
        if (m_services.prepareOurApps && isVisible())
            m_services.prepareOurApps();
    }
    refreshSections();
}

void SettingsWorkspaceView::refreshSections()
{
    // The lists are replaced only when an entry or its count changed: a replaced list loses the
    // row under the pointer, and this may run inside that row's own click.
    const auto items = navigationItems();
    const auto same = [](const QList<WorkspaceNavigationItem>& a, const QList<WorkspaceNavigationItem>& b) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a[i].id != b[i].id || a[i].count != b[i].count)
                return false;
        }
        return true;
    };
    const SettingsSection shown = shownSection();
    const QVariant id = QVariant::fromValue(static_cast<int>(shown));
    if (!same(items, m_items)) {
        m_items = items;
        QMetaObject::invokeMethod(
            this,
            [this] {
                const QVariant selection = QVariant::fromValue(static_cast<int>(m_shown));
                m_sidebar->setItems(m_items);
                m_sidebar->setSelection(selection);
                m_sectionBar->setItems(m_items);
                m_sectionBar->setSelection(selection);
            },
            Qt::QueuedConnection);
    }
    m_sidebar->setSelection(id);
    m_sectionBar->setSelection(id);
    if (shown != m_shown) {
        m_shown = shown;
        rebuildSectionPage();
    }
}

QWidget* SettingsWorkspaceView::makePage(SettingsSection shown)
{
    const auto made = [](const std::function<QWidget*()>& make) { return make ? make() : nullptr; };
    switch (shown) {
    case SettingsSection::account: return made(m_services.accountPage);
    case SettingsSection::playback:
        if (m_services.autoStart && m_services.cameras && m_services.groups)
            return new PlaybackSettingsView(*m_services.autoStart, *m_services.cameras, *m_services.groups,
                                            m_inputs.onChooseAutoStart);
        return nullptr;
    case SettingsSection::menuBar:
        if (m_services.menuBar && m_services.cameras)
            return new MenuBarSettingsView(*m_services.menuBar, *m_services.cameras, m_services.snapshots,
                                           m_services.menuBarExtra);
        return nullptr;
    case SettingsSection::captures:
        if (m_services.captures)
            return new CapturesSettingsView(*m_services.captures, m_services.openURL);
        return nullptr;
    case SettingsSection::lanSync:
        if (m_services.lanSync)
            return new LANSyncSettingsView(*m_services.lanSync);
        return nullptr;
    case SettingsSection::support: return made(m_services.supportPage);
    case SettingsSection::ourApps: return made(m_services.ourAppsPage);
    }
    return nullptr;
}

void SettingsWorkspaceView::rebuildSectionPage()
{
    if (m_sectionPage) {
        m_column->removeWidget(m_sectionPage);
        m_sectionPage->hide();
        m_sectionPage->deleteLater(); // the click that chose the section may still be on the stack
    }
    QWidget* page = makePage(m_shown);
    for (const auto& info : sections()) {
        if (!page && info.section == m_shown)
            page = unavailablePage(info);
    }
    m_sectionPage = page;
    m_column->addWidget(page, 1);
    page->show();
}

void SettingsWorkspaceView::showEvent(QShowEvent* event)
{
    SettingsPage::showEvent(event);
    if (event->spontaneous())
        return;
    // The count and the Captures page start from the folder's contents; the other-apps list loads
    // while the workspace is on screen.
    if (m_services.captures)
        reloadDetached(QPointer<PhotoCaptureLibrary>(m_services.captures));
    if (m_services.prepareOurApps)
        m_services.prepareOurApps();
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
