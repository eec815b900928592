#include "OrlentisManaged/ManagedViewerView.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/FocusKeeping.h"
#include "OrlentisDesign/SettingsNotice.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisManaged/ManagedConfigurationController.h"
#include "OrlentisPlayback/CameraGroupPlaybackView.h"

#include <QGridLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>


namespace orlentis {

namespace {

// The group playback view as the managed mosaic: it plays from its first showing and stops as it
// goes. No close action: the viewer cannot be closed from the mosaic.
class GroupMosaic : public QWidget {
public:
    GroupMosaic(const CameraGroupRecord& group, const QList<CameraRecord>& cameras, CameraGroupCatalog* groupCatalog,
                CameraCatalog* cameraCatalog, UniFiProtectSystemCatalog* uniFiSystemCatalog, QWidget* parent)
        : QWidget(parent)
        , m_view(new CameraGroupPlaybackView(group, cameras, groupCatalog, cameraCatalog, uniFiSystemCatalog, {}, this))
    {
        // The room's display shows its whole group: a tile never takes the screen for one camera.
        m_view->setStaysInGroup(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view);
    }
    ~GroupMosaic() override { m_view->disappear(); }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        m_view->appear();
    }

private:
    CameraGroupPlaybackView* m_view;
};

} // namespace

// Status screen.

ManagedStatusView::ManagedStatusView(ManagedConfigurationController& managed, QWidget* parent)
    : QWidget(parent)
    , m_managed(managed)
    , m_title(new DesignLabel(QString(), TextStyle::title2))
    , m_message(new DesignLabel(QString(), TextStyle::body))
    , m_progress(new DesignLabel(QString(), TextStyle::body))
    , m_details(new QGridLayout)
    , m_retry(new WorkspaceButton(tr("Retry"), WorkspaceButtonRole::standard))
{
    setObjectName(QStringLiteral("managedStatus"));
    setAutoFillBackground(true);
    m_title->setObjectName(QStringLiteral("managedStatusTitle"));
    m_title->setTextStyle(TextStyle::title2, QFont::DemiBold);
    m_title->setHeading(true);
    m_title->setWrapping(true);
    m_message->setObjectName(QStringLiteral("managedStatusMessage"));
    m_message->setWrapping(true);
    m_progress->setObjectName(QStringLiteral("managedStatusProgress"));
    m_progress->setForeground(Foreground::secondary);
    m_progress->setWrapping(true);
    m_retry->setObjectName(QStringLiteral("managedStatusRetry"));
    m_retry->setAccessibleName(tr("Retry"));
    connect(m_retry, &QAbstractButton::clicked, this, [this] {
        if (!isOffKeepingFocus(m_retry))
            m_managed.retry();
    });

    m_details->setHorizontalSpacing(12);
    m_details->setVerticalSpacing(8);
    m_details->setColumnStretch(1, 1);
    for (int row = 0; row < 4; ++row) {
        auto* label = new DesignLabel(QString(), TextStyle::body);
        label->setForeground(Foreground::secondary);
        auto* value = new QLabel;
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        value->setObjectName(QStringLiteral("managedStatusValue%1").arg(row));
        value->setWordWrap(true);
        label->setBuddy(value);
        m_details->addWidget(label, row, 0, Qt::AlignLeading | Qt::AlignTop);
        m_details->addWidget(value, row, 1);
        m_rows.append({label, value});
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(kSpacing);
    layout->addWidget(m_title);
    layout->addWidget(m_message);
    layout->addLayout(m_details);
    layout->addWidget(m_retry, 0, Qt::AlignLeading);
    // Below Retry, so that the line a press brings never moves the button under the pointer.
    layout->addWidget(m_progress);
    layout->addStretch(1);
    update();
}

void ManagedStatusView::setRow(int row, const QString& label, const std::optional<QString>& value)
{
    auto [labelWidget, valueWidget] = m_rows[row];
    labelWidget->setVisible(value.has_value());
    valueWidget->setVisible(value.has_value());
    labelWidget->setText(label);
    valueWidget->setText(value.value_or(QString()));
    // A screen reader reads the value itself (the sentence of the last status above all); the
    // caption labels it, by relation and as its description.
    valueWidget->setAccessibleDescription(label);
}

void ManagedStatusView::update()
{
    m_title->setText(m_managed.roomName().isEmpty() ? QStringLiteral("Managed display") : m_managed.roomName());
    const bool groupProblem = m_managed.groupMissing() || m_managed.groupEmpty();
    m_message->setText(groupProblem ? QStringLiteral("This device's group is not in the configuration.") : QString());
    m_message->setVisible(groupProblem);
    // A fetch can wait on a silent server for a while: say that one is under way.
    const auto& fetching = m_managed.fetchingFrom();
    m_progress->setText(fetching ? QStringLiteral("Fetching the configuration from %1\u2026").arg(*fetching) : QString());
    m_progress->setVisible(fetching.has_value());
    const auto orElse = [](const QString& value, const QString& placeholder) {
        return value.isEmpty() ? placeholder : value;
    };
    setRow(0, QStringLiteral("Device"), orElse(m_managed.deviceID(), QStringLiteral("Unavailable")));
    setRow(1, QStringLiteral("Organization"), orElse(m_managed.organizationName(), QStringLiteral("Not enrolled")));
    setRow(2, QStringLiteral("Version"), orElse(m_managed.appVersion(), QStringLiteral("Unknown")));
    // A sentence that says what to fix, never the bare result code.
    setRow(3, QStringLiteral("Last status"), m_managed.lastResultSentence());
    // Off while a fetch is under way too: a press would only open another connection. A Retry
    // pressed from the keyboard keeps the focus meanwhile, so the next Space after a failed fetch
    // retries again rather than landing on whatever came next.
    setEnabledKeepingFocus(*m_retry, m_managed.canRetry());
}

QString ManagedStatusView::title() const { return m_title->text(); }

QString ManagedStatusView::message() const { return m_message->isVisibleTo(this) ? m_message->text() : QString(); }

QString ManagedStatusView::progress() const
{
    return m_progress->isVisibleTo(this) ? m_progress->text() : QString();
}

QStringList ManagedStatusView::details() const
{
    QStringList rows;
    for (const auto& [label, value] : m_rows) {
        if (value->isVisibleTo(this))
            rows.append(label->text() + QStringLiteral(": ") + value->text());
    }
    return rows;
}

// Viewer.

ManagedViewerView::ManagedViewerView(ManagedConfigurationController& managed, CameraGroupCatalog& groupCatalog,
                                     CameraCatalog& cameraCatalog, UniFiProtectSystemCatalog* uniFiSystemCatalog,
                                     MosaicFactory makeMosaic, QWidget* parent)
    : QWidget(parent)
    , m_managed(managed)
    , m_groups(groupCatalog)
    , m_cameras(cameraCatalog)
    , m_uniFiSystems(uniFiSystemCatalog)
    , m_makeMosaic(std::move(makeMosaic))
    , m_noticeHolder(new QWidget)
    , m_notice(new SettingsNotice(QStringLiteral("The new managed file was refused"), QString(),
                                  QStringLiteral("exclamationmark.triangle.fill"), Appearance::shared().systemOrange()))
    , m_stack(new QStackedLayout)
    , m_status(new ManagedStatusView(managed))
{
    setObjectName(QStringLiteral("managedViewer"));
    // Above the picture, not over it: the room still sees every camera, and whoever looks after
    // the display reads why its new file did not take.
    m_notice->setObjectName(QStringLiteral("managedRefusalNotice"));
    m_notice->messageLabel()->setTextFormat(Qt::PlainText);
    auto* holder = new QVBoxLayout(m_noticeHolder);
    holder->setContentsMargins(12, 12, 12, 0);
    holder->addWidget(m_notice);
    m_noticeHolder->hide();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_noticeHolder);
    column->addLayout(m_stack, 1);
    if (!m_makeMosaic) {
        m_makeMosaic = [this](const CameraGroupRecord& group, const QList<CameraRecord>& cameras, QWidget* parent) {
            return makeGroupMosaic(group, cameras, &m_groups, &m_cameras, m_uniFiSystems, parent);
        };
    }
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_status);
    connect(&m_managed, &ManagedConfigurationController::changed, this, &ManagedViewerView::evaluate);
    connect(&m_groups, &CameraGroupCatalog::groupsChanged, this, &ManagedViewerView::evaluate);
    connect(&m_cameras, &CameraCatalog::camerasChanged, this, &ManagedViewerView::evaluate);
    evaluate();
}

QString ManagedViewerView::refusalNotice() const
{
    return m_noticeHolder->isVisibleTo(this) ? m_notice->messageLabel()->text() : QString();
}

bool ManagedViewerView::showsStatus() const
{
    return m_stack->currentWidget() == m_status;
}

void ManagedViewerView::dropMosaic()
{
    m_playbackID.reset();
    if (m_mosaic) {
        m_stack->removeWidget(m_mosaic);
        // Deleted now: its playback stops as it leaves the screen.
        delete m_mosaic.data();
    }
}

void ManagedViewerView::updateNotice()
{
    // The status screen says the same in its last status; over the mosaic, nothing else would.
    const auto notice = m_mosaic && m_stack->currentWidget() == m_mosaic ? m_managed.refusedFileNotice() : std::nullopt;
    if (notice && m_notice->messageLabel()->text() != *notice)
        m_notice->messageLabel()->setText(*notice);
    m_notice->setAccessibleName(m_notice->titleLabel()->text());
    m_notice->setAccessibleDescription(notice.value_or(QString()));
    m_noticeHolder->setVisible(notice.has_value());
}

void ManagedViewerView::evaluate()
{
    evaluateContent();
    updateNotice();
}

void ManagedViewerView::evaluateContent()
{
    m_status->update();
    const auto groupID = m_managed.selectedGroupID();
    const auto group = groupID && !m_managed.showsManagedStatus() ? m_groups.group(*groupID) : std::nullopt;
    if (!group) {
        dropMosaic();
        m_stack->setCurrentWidget(m_status);
        return;
    }
    const ManagedViewerPlaybackID identity{m_managed.playbackToken(), group->id};
    if (m_mosaic && m_playbackID == identity) {
        m_stack->setCurrentWidget(m_mosaic);
        return;
    }
    dropMosaic();
    QWidget* mosaic = m_makeMosaic(*group, m_cameras.cameras(), this);
    mosaic->setObjectName(QStringLiteral("managedMosaic"));
    m_mosaic = mosaic;
    m_playbackID = identity;
    m_stack->addWidget(mosaic);
    m_stack->setCurrentWidget(mosaic);
}

QWidget* ManagedViewerView::makeGroupMosaic(const CameraGroupRecord& group, const QList<CameraRecord>& cameras,
                                            CameraGroupCatalog* groupCatalog, CameraCatalog* cameraCatalog,
                                            UniFiProtectSystemCatalog* uniFiSystemCatalog, QWidget* parent)
{
    return new GroupMosaic(group, cameras, groupCatalog, cameraCatalog, uniFiSystemCatalog, parent);
}

} // namespace orlentis
