#include "OrlentisSetupUI/RtspNetworkScanView.h"

#include "CameraNetwork/LocalPortScanConfiguration.h"
#include "Models/LocalizedStandardComparison.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/FocusKeeping.h"
#include "OrlentisDesign/SectionKeys.h"
#include "OrlentisDesign/WidgetRetirement.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisSetupUI/CameraDiscoveryRow.h"
#include "OrlentisSetupUI/CameraSetupLabel.h"
#include "OrlentisSetupUI/CameraSetupPage.h"
#include "OrlentisSetupUI/CameraSetupSection.h"
#include "OrlentisSetupUI/CameraSetupSheet.h"
#include "OrlentisSetupUI/CameraSetupTextField.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace orlentis {

namespace {

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

} // namespace

RtspNetworkScanView::RtspNetworkScanView(LocalPortScanStore* scanner, bool embedded,
                                         std::function<void(const LocalPortScanResult&)> onSelect, std::uint16_t port,
                                         QWidget* parent)
    : QWidget(parent)
    , m_scanner(scanner)
    , m_embedded(embedded)
    , m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("rtspScan"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* portSection = new CameraSetupSection(
        embedded ? QStringLiteral("Find a stream") : QString(),
        QStringLiteral("Orlentis checks active local IPv4 networks for devices accepting TCP connections on this port."));
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(new DesignLabel(QStringLiteral("Port"), TextStyle::body));
    portRow->addStretch(1);
    m_port = CameraSetupTextField::make(QStringLiteral("554"));
    m_port->setObjectName(QStringLiteral("rtsp.port"));
    m_port->setAccessibleName(QStringLiteral("Port"));
    m_port->setAlignment(Qt::AlignRight);
    m_port->setMaximumWidth(96);
    m_port->setText(QString::number(port));
    portRow->addWidget(m_port);
    portSection->addLayout(portRow);

    m_status = new CameraSetupSection;
    m_status->setObjectName(QStringLiteral("rtsp.statusSection"));
    m_services = new CameraSetupSection(QStringLiteral("Services"), {});
    m_services->setObjectName(QStringLiteral("rtsp.services"));
    m_networks = new CameraSetupSection(QStringLiteral("Networks"), {});
    m_networks->setObjectName(QStringLiteral("rtsp.networks"));

    if (embedded) {
        m_scanButton = new WorkspaceButton(QStringLiteral("Scan"), WorkspaceButtonRole::prominent);
        m_scanButton->setControlSize(ControlSize::large);
        portSection->addWidget(m_scanButton, 0, Qt::AlignLeft);
        layout->setSpacing(CameraSetupPage::kContentSpacing);
        for (QWidget* section : {static_cast<QWidget*>(portSection), static_cast<QWidget*>(m_status),
                                 static_cast<QWidget*>(m_services), static_cast<QWidget*>(m_networks)})
            layout->addWidget(section);
        layout->addStretch(1);
        // Embedded, the filter is not offered: the sheet's search field has no place here.
        m_search = new QLineEdit(this);
        m_search->hide();
    } else {
        m_toolbar = new CameraSetupToolbar(QStringLiteral("Scan Network"), this);
        connect(m_toolbar->setCancelAction(QStringLiteral("Done")), &QPushButton::clicked, this, [this] {
            if (m_scanner)
                m_scanner->cancel();
            Q_EMIT dismissRequested();
        });
        m_search = m_toolbar->addSearchField(QStringLiteral("Address"));
        CameraSetupTextField::style(m_search);
        m_scanButton = m_toolbar->addPrimaryAction(QStringLiteral("Scan"), {}, true);
        layout->addWidget(m_toolbar);
        auto* page = new CameraSetupPage(QStringLiteral("Find a stream."),
                                         QStringLiteral("Search your local network for cameras that offer RTSP video."),
                                         QStringLiteral("dot.radiowaves.left.and.right"), this);
        for (QWidget* section : {static_cast<QWidget*>(portSection), static_cast<QWidget*>(m_status),
                                 static_cast<QWidget*>(m_services), static_cast<QWidget*>(m_networks)})
            page->addWidget(section);
        layout->addWidget(page, 1);
    }
    // Return in the port scans; in the address filter it only filters.
    SectionKeys::install(*portSection, m_scanButton);
    SectionKeys::install(*m_search, nullptr);
    m_search->setObjectName(QStringLiteral("rtsp.search"));
    m_scanButton->setObjectName(QStringLiteral("rtsp.scan"));
    connect(m_scanButton, &QPushButton::clicked, this, [this] {
        if (!isOffKeepingFocus(m_scanButton))
            startScan();
    });
    connect(m_port, &QLineEdit::textChanged, this, &RtspNetworkScanView::refreshControls);
    connect(m_search, &QLineEdit::textChanged, this, &RtspNetworkScanView::rebuildServices);
    if (m_scanner) {
        connect(m_scanner, &LocalPortScanStore::isScanningChanged, this, [this] {
            refreshControls();
            if (!deferWhileHidden())
                rebuildStatus();
        });
        for (auto signal : {&LocalPortScanStore::hasScannedChanged, &LocalPortScanStore::progressChanged,
                            &LocalPortScanStore::lastErrorChanged}) {
            connect(m_scanner, signal, this, [this] {
                if (!deferWhileHidden())
                    rebuildStatus();
            });
        }
        connect(m_scanner, &LocalPortScanStore::resultsChanged, this, [this] {
            if (deferWhileHidden())
                return;
            rebuildStatus();
            rebuildServices();
        });
        connect(m_scanner, &LocalPortScanStore::summaryChanged, this, [this] {
            if (!deferWhileHidden())
                rebuildNetworks();
        });
    }
    refreshControls();
    rebuildStatus();
    rebuildServices();
    rebuildNetworks();
}

RtspNetworkScanView::~RtspNetworkScanView()
{
    // The page goes with the scan it started, and draws nothing more while it goes.
    if (m_scanner) {
        disconnect(m_scanner, nullptr, this, nullptr);
        m_scanner->cancel();
    }
}

std::optional<std::uint16_t> RtspNetworkScanView::scanPort(const QString& text)
{
    QStringView digits = QStringView(text).trimmed();
    if (digits.startsWith(u'+'))
        digits = digits.mid(1);
    if (digits.isEmpty())
        return std::nullopt;
    std::uint32_t value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + std::uint32_t(c.unicode() - u'0');
        if (value > 65535)
            return std::nullopt;
    }
    if (value == 0)
        return std::nullopt;
    return std::uint16_t(value);
}

std::optional<std::uint16_t> RtspNetworkScanView::scanPort() const
{
    return scanPort(m_port->text());
}

QString RtspNetworkScanView::progressText(const LocalPortScanProgress& progress, qsizetype foundCount)
{
    if (progress.totalTargets == 0)
        return QStringLiteral("Preparing local networks.");
    return QStringLiteral("Checked %1 of %2. Found %3.").arg(progress.checkedTargets).arg(progress.totalTargets).arg(foundCount);
}

QList<LocalPortScanResult> RtspNetworkScanView::visibleResults(const QList<LocalPortScanResult>& results,
                                                               const QString& searchText)
{
    QList<LocalPortScanResult> visible;
    for (const auto& result : results) {
        if (searchText.isEmpty() || localizedStandardContains(result.title(), searchText)
            || localizedStandardContains(result.rtspURLString(), searchText))
            visible.append(result);
    }
    std::stable_sort(visible.begin(), visible.end(), [](const auto& a, const auto& b) {
        return localizedStandardCompare(a.title(), b.title()) < 0;
    });
    return visible;
}

void RtspNetworkScanView::startScan()
{
    const auto port = scanPort();
    if (!port || !m_scanner)
        return;
    m_scanner->start(LocalPortScanConfiguration({*port}, kConnectionTimeout, kMaximumConcurrentProbes,
                                                kMinimumPrefixLength, kMaximumHostsPerNetwork));
}

void RtspNetworkScanView::select(const LocalPortScanResult& result)
{
    QPointer self(this);
    if (m_scanner)
        m_scanner->cancel();
    if (m_onSelect)
        m_onSelect(result);
    if (self && !m_embedded)
        Q_EMIT dismissRequested();
}

bool RtspNetworkScanView::deferWhileHidden()
{
    // A hidden page catches up when it shows again. The hide that cancels a scan may be the
    // window's own teardown (the editor closing): new status widgets must not be placed in it.
    if (isVisible())
        return false;
    m_stale = true;
    return true;
}

void RtspNetworkScanView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!std::exchange(m_stale, false))
        return;
    rebuildStatus();
    rebuildServices();
    rebuildNetworks();
}

void RtspNetworkScanView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous() && m_scanner)
        m_scanner->cancel();
}

void RtspNetworkScanView::refreshControls()
{
    const bool scanning = m_scanner && m_scanner->isScanning();
    // Turned off while it holds the focus (Return in it scans), the port would hand the focus
    // along the window to the toolbar: it stays on, read-only, until the scan ends.
    if (!scanning) {
        m_port->setReadOnly(false);
        m_port->setEnabled(true);
    } else if (m_port->hasFocus() || m_port->isReadOnly()) {
        m_port->setReadOnly(true);
    } else {
        m_port->setEnabled(false);
    }
    m_scanButton->setTitle(scanning ? QStringLiteral("Scanning") : QStringLiteral("Scan"));
    m_scanButton->setSymbol(scanning ? QStringLiteral("dot.radiowaves.left.and.right") : QStringLiteral("arrow.clockwise"));
    setEnabledKeepingFocus(*m_scanButton, !scanning && scanPort().has_value());
}

void RtspNetworkScanView::rebuildStatus()
{
    // Retired from the event loop: the press that led here may still be on the stack of one of them.
    retireWidget(m_statusContent);
    m_statusContent = new QWidget;
    auto* layout = new QVBoxLayout(m_statusContent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const auto& look = Appearance::shared();
    if (!m_scanner) {
        m_status->addWidget(m_statusContent);
        return;
    }
    if (m_scanner->isScanning()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* scanning = new DesignLabel(QStringLiteral("Scanning"), TextStyle::subheadline);
        scanning->setTextStyle(TextStyle::subheadline, QFont::Medium);
        row->addWidget(scanning);
        auto* progress = new DesignLabel(progressText(m_scanner->progress(), m_scanner->results().size()), TextStyle::subheadline);
        progress->setForeground(Foreground::secondary);
        progress->setObjectName(QStringLiteral("rtsp.status"));
        row->addWidget(progress, 1);
        layout->addLayout(row);
        auto* bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("rtsp.progress"));
        bar->setRange(0, 1000);
        bar->setTextVisible(false);
        bar->setMaximumHeight(8);
        const auto& counts = m_scanner->progress();
        const double fraction = counts.totalTargets >= 1
                                    ? std::min(double(counts.checkedTargets) / double(counts.totalTargets), 1.0)
                                    : 0.0;
        bar->setValue(int(fraction * 1000));
        layout->addWidget(bar);
    } else {
        CameraSetupLabel* label = nullptr;
        if (m_scanner->lastError()) {
            label = new CameraSetupLabel(QStringLiteral("exclamationmark.triangle"), *m_scanner->lastError());
            label->setColor(look.systemOrange());
        } else if (!m_scanner->hasScanned()) {
            label = new CameraSetupLabel(QStringLiteral("network"), QStringLiteral("Ready to scan"));
            label->setForeground(Foreground::secondary);
        } else if (!m_scanner->results().isEmpty()) {
            const auto count = m_scanner->results().size();
            label = new CameraSetupLabel(QStringLiteral("checkmark.circle"),
                                         QStringLiteral("Found %1 service%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s")));
            label->setColor(look.systemGreen());
        } else {
            label = new CameraSetupLabel(QStringLiteral("network.slash"), QStringLiteral("No services found"));
            label->setForeground(Foreground::secondary);
        }
        label->label()->setObjectName(QStringLiteral("rtsp.status"));
        layout->addWidget(label);
    }
    m_status->addWidget(m_statusContent);
}

void RtspNetworkScanView::rebuildServices()
{
    QLayout* layout = m_services->contentLayout();
    clearLayout(layout);
    const bool any = m_scanner && !m_scanner->results().isEmpty();
    m_services->setVisible(any);
    if (!any)
        return;
    for (const LocalPortScanResult& result : visibleResults(m_scanner->results(), m_search->text())) {
        auto* row = new CameraDiscoveryRow(result.title(), result.rtspURLString(), QStringLiteral("network"), false);
        row->setObjectName(QStringLiteral("rtsp.service.") + result.title());
        connect(row, &QAbstractButton::clicked, this, [this, result] { select(result); });
        m_services->addWidget(row);
    }
}

void RtspNetworkScanView::rebuildNetworks()
{
    QLayout* layout = m_networks->contentLayout();
    clearLayout(layout);
    const bool any = m_scanner && !m_scanner->summary().networks.isEmpty();
    m_networks->setVisible(any);
    if (!any)
        return;
    for (const LocalIPv4Network& network : m_scanner->summary().networks) {
        auto* entry = new QWidget;
        entry->setObjectName(QStringLiteral("rtsp.network"));
        auto* column = new QVBoxLayout(entry);
        column->setContentsMargins(0, 2, 0, 2);
        column->setSpacing(4);
        auto* address = new DesignLabel(network.networkAddress + u'/' + QString::number(network.prefixLength), TextStyle::subheadline);
        address->setTextStyle(TextStyle::subheadline, QFont::Medium);
        column->addWidget(address);
        auto* detail = new DesignLabel(network.interfaceName + QStringLiteral("  ") + network.address, TextStyle::caption);
        detail->setForeground(Foreground::secondary);
        column->addWidget(detail);
        m_networks->addWidget(entry);
    }
}

QString RtspNetworkScanView::statusText() const
{
    if (auto* label = m_status->findChild<QLabel*>(QStringLiteral("rtsp.status")))
        return label->text();
    return {};
}

QList<CameraDiscoveryRow*> RtspNetworkScanView::serviceRows() const
{
    QList<CameraDiscoveryRow*> rows;
    QLayout* layout = m_services->contentLayout();
    for (int i = 0; i < layout->count(); ++i)
        if (auto* row = qobject_cast<CameraDiscoveryRow*>(layout->itemAt(i)->widget()))
            rows.append(row);
    return rows;
}

bool RtspNetworkScanView::showsServices() const
{
    return !m_services->isHidden();
}

QStringList RtspNetworkScanView::networkLines() const
{
    QStringList lines;
    QLayout* layout = m_networks->contentLayout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* entry = layout->itemAt(i)->widget();
        if (!entry)
            continue;
        QStringList parts;
        for (auto* label : entry->findChildren<QLabel*>())
            parts.append(label->text());
        lines.append(parts.join(u'\n'));
    }
    return lines;
}

} // namespace orlentis
