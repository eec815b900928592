#include "OrlentisSetupUI/OnvifDiscoveryView.h"

#include "CameraONVIF/OnvifDiscoveryStore.h"
#include "CameraPersistence/CameraCatalog.h"
#include "Models/LocalizedStandardComparison.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/FocusKeeping.h"
#include "OrlentisDesign/LibraryCardSurface.h"
#include "OrlentisDesign/SectionKeys.h"
#include "OrlentisDesign/SymbolView.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisSetupUI/CameraDiscoveryRow.h"
#include "OrlentisSetupUI/CameraSetupIconTile.h"
#include "OrlentisSetupUI/CameraSetupLabel.h"
#include "OrlentisSetupUI/CameraSetupPage.h"
#include "OrlentisSetupUI/CameraSetupSection.h"
#include "OrlentisSetupUI/CameraSetupSheet.h"
#include "OrlentisDesign/ProgressSpinner.h"
#include "OrlentisSetupUI/CameraSetupTextField.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace orlentis {

namespace {

const QString kSeparator = QStringLiteral(" \u00B7 ");

QWidget* busyIndicator(int size)
{
    auto* spinner = new ProgressSpinner(size);
    spinner->setObjectName(QStringLiteral("onvif.busy"));
    return spinner;
}

} // namespace

OnvifDiscoveryView::OnvifDiscoveryView(CameraCatalog* catalog, OnvifDiscoveryStore* discovery, bool embedded,
                                       std::function<void(const DiscoveredOnvifCamera&)> onAdd, QWidget* parent)
    : QWidget(parent)
    , m_catalog(catalog)
    , m_discovery(discovery)
    , m_embedded(embedded)
    , m_onAdd(std::move(onAdd))
{
    setObjectName(QStringLiteral("onvifDiscovery"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);

    if (embedded) {
        auto* section = new CameraSetupSection;
        auto* header = new QWidget;
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new DesignLabel(QStringLiteral("Find on your network"), TextStyle::headline));
        row->addStretch(1);
        m_searchAgain = new WorkspaceButton(QStringLiteral("Search Again"), WorkspaceButtonRole::link);
        m_searchAgain->setSymbol(QStringLiteral("arrow.clockwise"));
        row->addWidget(m_searchAgain);
        section->setHeader(header);
        section->setFooterText(QStringLiteral("Choose a camera to fill in its address, then enter its username and password."));
        m_search = CameraSetupTextField::make(QStringLiteral("Filter by name or address"));
        section->addWidget(m_search);
        m_body->setSpacing(6);
        section->addLayout(m_body);
        layout->addWidget(section);
        layout->addStretch(1);
    } else {
        m_toolbar = new CameraSetupToolbar(QStringLiteral("Discover Cameras"), this);
        connect(m_toolbar->setCancelAction(QStringLiteral("Done")), &QPushButton::clicked, this,
                &OnvifDiscoveryView::dismissRequested);
        m_search = m_toolbar->addSearchField(QStringLiteral("Camera name or address"));
        CameraSetupTextField::style(m_search);
        m_searchAgain = m_toolbar->addPrimaryAction(QStringLiteral("Search Again"), QStringLiteral("arrow.clockwise"));
        layout->addWidget(m_toolbar);
        auto* page = new CameraSetupPage(QStringLiteral("Find your cameras."),
                                         QStringLiteral("Choose a camera to fill in its address. You can enter its "
                                                        "username and password next."),
                                         QStringLiteral("dot.radiowaves.left.and.right"), this);
        m_body->setSpacing(CameraSetupPage::kContentSpacing);
        page->contentLayout()->addLayout(m_body);
        layout->addWidget(page, 1);
    }
    // The filter applies as it is typed: Return in it adds nothing.
    SectionKeys::install(*m_search, nullptr);
    m_search->setObjectName(QStringLiteral("onvif.search"));
    m_searchAgain->setObjectName(QStringLiteral("onvif.searchAgain"));
    connect(m_searchAgain, &QPushButton::clicked, this, &OnvifDiscoveryView::searchAgain);
    m_searching.setSingleShot(true);
    m_searching.setInterval(kSearchingMs);
    connect(&m_searching, &QTimer::timeout, this, [this] {
        updateSearchAgain();
        rebuild();
    });
    connect(m_search, &QLineEdit::textChanged, this, &OnvifDiscoveryView::rebuild);
    if (m_discovery) {
        connect(m_discovery, &OnvifDiscoveryStore::camerasChanged, this, &OnvifDiscoveryView::rebuild);
        connect(m_discovery, &OnvifDiscoveryStore::isRunningChanged, this, [this] {
            // Discovery that does not run (no usable network) searches nothing.
            if (!m_discovery->isRunning())
                m_searching.stop();
            updateSearchAgain();
            rebuild();
        });
        connect(m_discovery, &OnvifDiscoveryStore::lastErrorChanged, this, [this] {
            updateSearchAgain();
            rebuild();
        });
    }
    if (m_catalog)
        connect(m_catalog, &CameraCatalog::camerasChanged, this, &OnvifDiscoveryView::rebuild);
    rebuild();
}

QList<DiscoveredOnvifCamera> OnvifDiscoveryView::visibleCameras(const QList<DiscoveredOnvifCamera>& cameras,
                                                                const QString& searchText)
{
    QList<DiscoveredOnvifCamera> visible;
    for (const auto& camera : cameras) {
        if (searchText.isEmpty() || localizedStandardContains(camera.name, searchText)
            || localizedStandardContains(camera.address(), searchText))
            visible.append(camera);
    }
    std::stable_sort(visible.begin(), visible.end(),
                     [](const auto& a, const auto& b) { return localizedStandardCompare(a.name, b.name) < 0; });
    return visible;
}

QString OnvifDiscoveryView::detailText(const DiscoveredOnvifCamera& camera, const CameraCatalog* catalog)
{
    const QString address = camera.address();
    const qsizetype count = catalog ? catalog->onvifCameras(camera.serviceURL.toString(), camera.deviceIdentity).size() : 0;
    if (count == 0)
        return address;
    return address + kSeparator + QString::number(count) + (count == 1 ? QStringLiteral(" camera") : QStringLiteral(" cameras"))
           + QStringLiteral(" added");
}

QString OnvifDiscoveryView::countText(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" camera discovered") : QStringLiteral(" cameras discovered"));
}

QString OnvifDiscoveryView::searchText() const
{
    return m_search->text();
}

void OnvifDiscoveryView::setSearchText(const QString& text)
{
    m_search->setText(text);
}

void OnvifDiscoveryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Every showing asks for discovery; the store ignores it while it runs. Its first probe is
    // awaited as a search, which ends: the store keeps listening, but a search that found nothing
    // says so.
    if (!event->spontaneous() && m_discovery) {
        m_discovery->start();
        m_searching.start();
        updateSearchAgain();
        rebuild();
    }
}

QWidget* OnvifDiscoveryView::emptyState()
{
    QWidget* container = m_embedded ? new QWidget : new LibraryCardSurface;
    container->setObjectName(QStringLiteral("onvif.empty"));
    container->setMinimumHeight(kEmptyStateMinimumHeight);
    auto* stack = new QVBoxLayout(container);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(16);
    stack->addStretch(1);
    const bool running = isSearching();
    if (running) {
        stack->addWidget(busyIndicator(32), 0, Qt::AlignHCenter);
    } else {
        auto* symbol = new CameraSetupIconTile(QStringLiteral("dot.radiowaves.left.and.right"), 56, 0, 48);
        symbol->setColors(Appearance::shared().foreground(Foreground::secondary), QColor(Qt::transparent));
        stack->addWidget(symbol, 0, Qt::AlignHCenter);
    }
    auto* title = new DesignLabel(running ? QStringLiteral("Searching") : QStringLiteral("No Cameras Found"), TextStyle::title3);
    title->setTextStyle(TextStyle::title3, QFont::DemiBold);
    title->setObjectName(QStringLiteral("onvif.emptyTitle"));
    title->setAlignment(Qt::AlignHCenter);
    stack->addWidget(title);
    if (m_discovery && m_discovery->lastError()) {
        auto* error = new DesignLabel(*m_discovery->lastError(), TextStyle::caption);
        error->setObjectName(QStringLiteral("onvif.emptyError"));
        error->setForeground(Foreground::secondary);
        error->setWrapping(true);
        error->setAlignment(Qt::AlignHCenter);
        error->setContentsMargins(16, 0, 16, 0);
        stack->addWidget(error);
    } else if (!running) {
        // The toolbar's "Search Again" is the one way on.
        auto* hint = new DesignLabel(QStringLiteral("No ONVIF camera answered on this network. Check that the camera "
                                                    "is on and connected, then search again."),
                                     TextStyle::caption);
        hint->setObjectName(QStringLiteral("onvif.emptyHint"));
        hint->setForeground(Foreground::secondary);
        hint->setWrapping(true);
        hint->setAlignment(Qt::AlignHCenter);
        hint->setContentsMargins(16, 0, 16, 0);
        stack->addWidget(hint);
    }
    stack->addStretch(1);
    return container;
}

bool OnvifDiscoveryView::isSearching() const
{
    // Discovery keeps listening while it runs; a search is the wait for a probe's answers, and a
    // discovery that could not start is not searching.
    return m_searching.isActive() && !(m_discovery && m_discovery->lastError());
}

void OnvifDiscoveryView::searchAgain()
{
    if (!m_discovery)
        return;
    m_discovery->probe();
    m_searching.start();
    updateSearchAgain();
    // The press may come from the empty state's own button, which the rebuild replaces.
    QMetaObject::invokeMethod(this, &OnvifDiscoveryView::rebuild, Qt::QueuedConnection);
}

void OnvifDiscoveryView::updateSearchAgain()
{
    const bool searching = isSearching();
    m_searchAgain->setText(searching ? QStringLiteral("Searching\u2026") : QStringLiteral("Search Again"));
    // Pressed from the keyboard, it keeps the focus while it searches, as Scan does.
    setEnabledKeepingFocus(*m_searchAgain, !searching);
}

void OnvifDiscoveryView::rebuild()
{
    while (QLayoutItem* item = m_body->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QList<DiscoveredOnvifCamera> cameras = m_discovery ? m_discovery->cameras() : QList<DiscoveredOnvifCamera>();
    const bool running = isSearching();

    auto* countLine = new QWidget;
    countLine->setObjectName(QStringLiteral("onvif.countLine"));
    auto* countLayout = new QHBoxLayout(countLine);
    countLayout->setContentsMargins(0, 0, 0, 0);
    auto* count = new CameraSetupLabel(QStringLiteral("network"), countText(cameras.size()), TextStyle::subheadline);
    count->setForeground(Foreground::secondary);
    count->label()->setObjectName(QStringLiteral("onvif.count"));
    countLayout->addWidget(count, 1);
    if (running)
        countLayout->addWidget(busyIndicator(14), 0, Qt::AlignVCenter);
    m_body->addWidget(countLine);

    if (cameras.isEmpty()) {
        m_state = QStringLiteral("empty");
        m_body->addWidget(emptyState());
        return;
    }
    const QList<DiscoveredOnvifCamera> visible = visibleCameras(cameras, m_search->text());
    if (visible.isEmpty()) {
        m_state = QStringLiteral("noMatch");
        auto* placeholder = new QWidget;
        placeholder->setObjectName(QStringLiteral("onvif.noMatch"));
        auto* stack = new QVBoxLayout(placeholder);
        stack->setContentsMargins(20, 20, 20, 20);
        stack->setSpacing(8);
        auto* symbol = new SymbolView(QStringLiteral("magnifyingglass"), TextStyle::title);
        symbol->setForeground(Foreground::secondary);
        stack->addWidget(symbol, 0, Qt::AlignHCenter);
        auto* title = new DesignLabel(QStringLiteral("No Results for \u201C") + m_search->text() + QStringLiteral("\u201D"),
                                      TextStyle::title3);
        title->setTextStyle(TextStyle::title3, QFont::DemiBold);
        title->setAlignment(Qt::AlignHCenter);
        title->setWrapping(true);
        stack->addWidget(title);
        auto* hint = new DesignLabel(QStringLiteral("Check the spelling or try a new search."), TextStyle::subheadline);
        hint->setForeground(Foreground::secondary);
        hint->setAlignment(Qt::AlignHCenter);
        stack->addWidget(hint);
        m_body->addWidget(placeholder);
        return;
    }
    m_state = QStringLiteral("list");
    const QString lastID = visible.last().id;
    for (const DiscoveredOnvifCamera& camera : visible) {
        auto* row = new CameraDiscoveryRow(camera.name, detailText(camera, m_catalog), QStringLiteral("video"), false);
        row->setObjectName(QStringLiteral("onvif.camera"));
        connect(row, &QAbstractButton::clicked, this, [this, camera] {
            if (m_onAdd)
                m_onAdd(camera);
        });
        if (m_embedded) {
            m_body->addWidget(row);
            if (camera.id != lastID) {
                auto* divider = new QFrame;
                divider->setObjectName(QStringLiteral("onvif.divider"));
                divider->setFrameShape(QFrame::HLine);
                divider->setFrameShadow(QFrame::Plain);
                divider->setFixedHeight(1);
                divider->setStyleSheet(QStringLiteral("color: palette(mid);"));
                m_body->addWidget(divider);
            }
        } else {
            auto* card = new LibraryCardSurface;
            card->setObjectName(QStringLiteral("onvif.card"));
            auto* cardLayout = new QVBoxLayout(card);
            cardLayout->setContentsMargins(18, 18, 18, 18);
            cardLayout->addWidget(row);
            m_body->addWidget(card);
        }
    }
}

QList<CameraDiscoveryRow*> OnvifDiscoveryView::rows() const
{
    QList<CameraDiscoveryRow*> rows;
    for (int i = 0; i < m_body->count(); ++i) {
        QWidget* widget = m_body->itemAt(i)->widget();
        if (!widget)
            continue;
        if (auto* row = qobject_cast<CameraDiscoveryRow*>(widget))
            rows.append(row);
        else if (auto* inner = widget->findChild<CameraDiscoveryRow*>())
            rows.append(inner);
    }
    return rows;
}

QString OnvifDiscoveryView::countLine() const
{
    for (int i = 0; i < m_body->count(); ++i)
        if (QWidget* widget = m_body->itemAt(i)->widget())
            if (auto* label = widget->findChild<QLabel*>(QStringLiteral("onvif.count")))
                return label->text();
    return {};
}

QString OnvifDiscoveryView::state() const
{
    return m_state;
}

QString OnvifDiscoveryView::emptyTitle() const
{
    for (int i = 0; i < m_body->count(); ++i)
        if (QWidget* widget = m_body->itemAt(i)->widget())
            if (auto* label = widget->findChild<QLabel*>(QStringLiteral("onvif.emptyTitle")))
                return label->text();
    return {};
}

QString OnvifDiscoveryView::emptyError() const
{
    for (int i = 0; i < m_body->count(); ++i)
        if (QWidget* widget = m_body->itemAt(i)->widget())
            if (auto* label = widget->findChild<QLabel*>(QStringLiteral("onvif.emptyError")))
                return label->text();
    return {};
}

int OnvifDiscoveryView::dividerCount() const
{
    int count = 0;
    for (int i = 0; i < m_body->count(); ++i)
        if (QWidget* widget = m_body->itemAt(i)->widget(); widget && widget->objectName() == QStringLiteral("onvif.divider"))
            ++count;
    return count;
}

} // namespace orlentis
