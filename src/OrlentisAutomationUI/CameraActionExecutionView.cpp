#include "OrlentisAutomationUI/CameraActionExecutionView.h"

#include "OrlentisAutomation/AutomationSummaries.h"
#include "OrlentisAutomation/ExecutionOutputs.h"
#include "OrlentisAutomation/ExecutionStatusPresentation.h"
#include "OrlentisAutomation/AutomationWorkspaceModel.h"
#include "OrlentisAutomationUI/AutomationWidgets.h"

#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/SymbolView.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisDesign/WorkspacePanel.h"
#include "OrlentisDesign/WorkspacePill.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QUrl>

namespace orlentis {

namespace {

QWidget* iconLabel(const QString& symbol, const QString& text, const QString& name)
{
    auto* widget = new QWidget;
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* glyph = new SymbolView(symbol, TextStyle::subheadline);
    glyph->setForeground(Foreground::secondary);
    row->addWidget(glyph);
    auto* label = new DesignLabel(text, TextStyle::subheadline);
    label->setObjectName(name);
    label->setForeground(Foreground::secondary);
    row->addWidget(label);
    return widget;
}

// Asks the file manager to show the file selected; without one, opens its folder.
void showInFiles(const QString& path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 3000),
                                                QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, path] {
        if (watcher->isError())
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
        watcher->deleteLater();
    });
}

} // namespace

CameraActionExecutionView::CameraActionExecutionView(CameraActionExecution execution, QList<CameraRecord> cameras,
                                                     QList<CameraActionDevice> devices, std::function<void()> onBack,
                                                     QStringList captureRoots, QWidget* parent)
    : WorkspacePage(AutomationWorkspaceModel::kPageMaxWidth, parent)
    , m_execution(std::move(execution))
{
    setObjectName(QStringLiteral("automation.execution"));
    const auto status = ExecutionStatusPresentation::of(m_execution.status);
    addWidget(new WorkspacePageHeader(m_execution.actionName, automation::runDateText(m_execution.createdAt),
                                      status.symbol, std::move(onBack), QStringLiteral("Back")));

    auto* panel = new WorkspacePanel(QString());
    panel->setObjectName(QStringLiteral("automation.execution.panel"));
    auto* pill = new WorkspacePill(status.title, status.symbol, statusColor(status.tint));
    pill->setObjectName(QStringLiteral("automation.execution.status"));
    panel->addWidget(pill, Qt::AlignLeft);
    if (!m_execution.message.isEmpty()) {
        auto* message = new DesignLabel(m_execution.message, TextStyle::title3);
        message->setObjectName(QStringLiteral("automation.execution.message"));
        message->setWrapping(true);
        message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        panel->addWidget(message);
    }
    auto* places = new QWidget;
    auto* placesRow = new QHBoxLayout(places);
    placesRow->setContentsMargins(0, 0, 0, 0);
    placesRow->setSpacing(24);
    placesRow->addWidget(iconLabel(QStringLiteral("video"), automation::cameraName(cameras, m_execution.cameraID),
                                   QStringLiteral("automation.execution.camera")));
    placesRow->addWidget(iconLabel(QStringLiteral("desktopcomputer"),
                                   automation::deviceName(devices, m_execution.deviceID),
                                   QStringLiteral("automation.execution.device")));
    placesRow->addStretch(1);
    panel->addWidget(places);

    for (const ExecutionOutput& output : executionOutputs(m_execution.outputURLs, captureRoots)) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("automation.execution.output"));
        auto* buttons = new QHBoxLayout(row);
        buttons->setContentsMargins(0, 0, 0, 0);
        buttons->setSpacing(10);
        auto* open = new WorkspaceButton(QStringLiteral("Open saved capture"), WorkspaceButtonRole::prominent);
        open->setObjectName(QStringLiteral("automation.execution.open"));
        open->setSymbol(QStringLiteral("square.and.arrow.up"));
        open->setToolTip(output.localPath.toHtmlEscaped());
        connect(open, &QAbstractButton::clicked, open,
                [path = output.localPath] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
        buttons->addWidget(open);
        auto* show = new WorkspaceButton(QStringLiteral("Show in Files"), WorkspaceButtonRole::standard);
        show->setObjectName(QStringLiteral("automation.execution.showInFiles"));
        connect(show, &QAbstractButton::clicked, show, [path = output.localPath] { showInFiles(path); });
        buttons->addWidget(show);
        auto* copy = new WorkspaceButton(QStringLiteral("Copy Path"), WorkspaceButtonRole::standard);
        copy->setObjectName(QStringLiteral("automation.execution.copyPath"));
        connect(copy, &QAbstractButton::clicked, copy,
                [path = output.localPath] { QGuiApplication::clipboard()->setText(path); });
        buttons->addWidget(copy);
        buttons->addStretch(1);
        panel->addWidget(row);
    }
    addWidget(panel);
}

} // namespace orlentis
