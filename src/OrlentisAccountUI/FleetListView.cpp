#include "OrlentisAccountUI/FleetListView.h"

#include "OrlentisAccountUI/AccountModel.h"
#include "OrlentisAccountUI/EnterpriseAdministration.h"
#include "OrlentisAccountUI/EnterpriseDeviceRow.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/SettingsNotice.h"
#include "OrlentisDesign/SettingsRowButton.h"
#include "OrlentisDesign/SettingsRows.h"
#include "OrlentisDesign/WidgetRetirement.h"
#include "OrlentisDesign/WorkspaceButton.h"

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace orlentis {

namespace {

// The devices the list shows: the model's fleet when it is the selected organization's; another
// organization's list (left from before a switch) is never shown under this one.
const QList<DeviceInventory::Device>* shownDevices(const AccountModel& model)
{
    const auto& enterprise = model.enterprise();
    if (!enterprise.organizationID() || enterprise.fleetOrganizationID() != enterprise.organizationID())
        return nullptr;
    return &enterprise.devices();
}

QString rowKey(const DeviceInventory::Device& device, bool isThisDevice)
{
    return QStringList{device.id, device.name, device.platform, device.model, device.lastSeenAt,
                       device.serial.value_or(QString()), device.deploymentState.value_or(QString()),
                       device.statusAt.value_or(QString()), isThisDevice ? u"this"_qs : QString()}
        .join(u'\x1f');
}

QCoro::Task<void> appendDetached(QPointer<AccountModel> model, QString organizationID)
{
    // The cursor is read when the task runs: a page that arrived meanwhile has moved it on.
    if (!model)
        co_return;
    const auto cursor = model->enterprise().deviceCursor();
    if (!cursor)
        co_return;
    co_await model->enterprise().appendEnterpriseFleet(std::move(organizationID), *cursor);
}

QCoro::Task<void> reloadDetached(QPointer<AccountModel> model, QString organizationID, bool reloadInventory)
{
    if (!model)
        co_return;
    auto fleet = model->enterprise().reloadEnterpriseFleet(organizationID);
    if (reloadInventory)
        co_await model->loadInventory();
    co_await std::move(fleet);
}

} // namespace

FleetListView::FleetListView(AccountModel& model, std::function<void(const QString&)> onOpenDevice, QWidget* parent)
    : QWidget(parent), m_model(&model), m_onOpenDevice(std::move(onOpenDevice))
{
    setObjectName(QStringLiteral("fleetList"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);

    m_empty = new DesignLabel(QStringLiteral("No devices yet."), TextStyle::subheadline, this);
    m_empty->setObjectName(QStringLiteral("fleetEmpty"));
    m_empty->setForeground(Foreground::secondary);
    m_rowsHolder = new QWidget(this);
    m_rowsHolder->setProperty("orlentisOutset", true);
    m_rowsLayout = new QVBoxLayout(m_rowsHolder);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_retry = new WorkspaceButton(QStringLiteral("Try Again"), WorkspaceButtonRole::standard);
    m_retry->setObjectName(QStringLiteral("fleetRetry"));
    m_notice = new SettingsNotice(QStringLiteral("Couldn't refresh devices"), std::nullopt,
                                  QStringLiteral("exclamationmark.triangle.fill"), Appearance::shared().systemOrange(),
                                  m_retry, this);
    m_notice->setObjectName(QStringLiteral("fleetFailure"));
    m_export = new WorkspaceButton(QStringLiteral("Export Fleet CSV"), WorkspaceButtonRole::standard, this);
    m_export->setObjectName(QStringLiteral("exportFleetCSV"));

    m_layout->addWidget(m_empty);
    m_layout->addWidget(m_rowsHolder);
    m_layout->addWidget(m_notice);
    m_layout->addWidget(m_export, 0, Qt::AlignLeading);

    connect(m_retry, &QPushButton::clicked, this, [this] { retry(); });
    connect(m_export, &QPushButton::clicked, this, &FleetListView::exportRequested);
    // Rows are replaced from the event loop, never inside the handler of a row being clicked.
    connect(&model, &AccountModel::changed, this, [this] { scheduleRefresh(); });
    connect(&model.enterprise(), &EnterpriseAdministration::changed, this, [this] { scheduleRefresh(); });
    refresh();
}

void FleetListView::setWorking(bool working)
{
    m_working = working;
    refresh();
}

QList<QWidget*> FleetListView::rows() const
{
    QList<QWidget*> found;
    if (!m_rows)
        return found;
    for (auto* row : m_rows->findChildren<SettingsRowButton*>(Qt::FindDirectChildrenOnly))
        found.append(row);
    return found;
}

void FleetListView::scheduleRefresh()
{
    m_refresh.schedule();
}

void FleetListView::refresh()
{
    if (!m_model)
        return;
    const auto& enterprise = m_model->enterprise();
    const auto* devices = shownDevices(*m_model);
    const bool failed = enterprise.fleetFailed() || m_model->lastInventoryFailed();
    const bool loading = !devices || enterprise.fleetLoading();
    m_empty->setVisible((!devices || devices->isEmpty()) && !loading && !failed);
    m_notice->setVisible(failed);
    m_retry->setEnabled(enterprise.organizationID().has_value());
    m_export->setEnabled(!m_working && m_model->activity() == AccountModel::Activity::idle);
    renderRows();
}

void FleetListView::renderRows()
{
    const auto* devices = shownDevices(*m_model);
    const QList<DeviceInventory::Device> none;
    const auto& list = devices ? *devices : none;
    const auto& thisDevice = m_model->device();
    QStringList keys;
    keys.reserve(list.size());
    for (const auto& device : list)
        keys << rowKey(device, thisDevice && thisDevice->id == device.id);
    if (keys == m_rowKeys && m_rows)
        return;

    // A further page only adds rows: the ones on screen (and the one under the pointer) stay.
    qsizetype first = 0;
    if (m_rows && keys.size() >= m_rowKeys.size() && std::equal(m_rowKeys.begin(), m_rowKeys.end(), keys.begin())) {
        first = m_rowKeys.size();
    } else {
        if (m_rows)
            retireWidget(m_rows);
        m_rows = new SettingsRows;
        m_rows->setObjectName(QStringLiteral("fleetRows"));
        m_rowsLayout->addWidget(m_rows);
    }
    m_rowKeys = keys;
    const nimbra::Date now = nimbra::Date::now();
    for (qsizetype index = first; index < list.size(); ++index) {
        const auto& device = list[index];
        const bool isThisDevice = thisDevice && thisDevice->id == device.id;
        auto* row = new SettingsRowButton(new EnterpriseDeviceRow(device, isThisDevice));
        row->setObjectName(QStringLiteral("fleetDeviceRow"));
        row->setProperty("deviceID", device.id);
        row->setAccessibleName(EnterpriseDeviceRow::accessibleText(device, isThisDevice, now));
        const QString id = device.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] {
            // The section may replace this list when a device opens: let the click finish first.
            QTimer::singleShot(0, this, [this, id] {
                if (m_onOpenDevice)
                    m_onOpenDevice(id);
            });
        });
        row->installEventFilter(this);
        m_rows->addRow(row);
    }
    m_rowsHolder->setVisible(!list.isEmpty());
    m_rows->updateGeometry();
    updateGeometry();
}

// A row is painted only where it shows on screen, so the last row's first paint is the moment
// the end of the list comes into view.
bool FleetListView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        const QString id = watched->property("deviceID").toString();
        if (!id.isEmpty())
            lastRowInView(id);
    }
    return QWidget::eventFilter(watched, event);
}

void FleetListView::lastRowInView(const QString& deviceID)
{
    if (!m_model)
        return;
    const auto* devices = shownDevices(*m_model);
    if (!devices || devices->isEmpty() || devices->last().id != deviceID)
        return;
    const auto& cursor = m_model->enterprise().deviceCursor();
    const auto organizationID = m_model->enterprise().organizationID();
    if (!cursor || !organizationID)
        return;
    const std::pair<QString, QString> asked{deviceID, *cursor};
    if (m_pageAsked == asked)
        return;
    m_pageAsked = asked;
    QTimer::singleShot(0, this, [model = m_model, organization = *organizationID] { appendDetached(model, organization); });
}

// The account's own device list failing shows the same notice; trying again reloads it too, so
// the notice can go.
void FleetListView::retry()
{
    if (!m_model)
        return;
    const auto organizationID = m_model->enterprise().organizationID();
    if (!organizationID)
        return;
    m_pageAsked.reset();
    reloadDetached(m_model, *organizationID, m_model->lastInventoryFailed());
}

} // namespace orlentis
