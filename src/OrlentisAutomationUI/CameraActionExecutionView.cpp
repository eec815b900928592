#include "OrlentisAutomationUI/CameraActionExecutionView.h"
#include "OrlentisDesign/ElidedLabel.h"

#include "OrlentisAutomation/AutomationSummaries.h"
#include "OrlentisAutomation/ExecutionOutputs.h"
#include "OrlentisAutomation/ExecutionStatusPresentation.h"
#include "OrlentisAutomation/AutomationWorkspaceModel.h"
#include "OrlentisAutomationUI/AutomationWidgets.h"

#include "CameraSupport/TypedName.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/DialogKeys.h"
#include "OrlentisDesign/SymbolView.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspaceIcon.h"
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
#include <QPointer>
#include <QUrl>

namespace orlentis {

namespace {

QWidget* iconLabel(const QString& symbol, DesignLabel* label)
{
    auto* widget = new QWidget;
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* glyph = new SymbolView(symbol, TextStyle::subheadline);
    glyph->setForeground(Foreground::secondary);
    row->addWidget(glyph);
    label->setForeground(Foreground::secondary);
    row->addWidget(label);
    return widget;
}

// Asks the file manager to show the file selected; without one, opens its folder.
void revealInFiles(const QString& path, std::function<void(CameraActionExecutionView::Reveal)> done)
{
    using Reveal = CameraActionExecutionView::Reveal;
    const auto openFolder = [path, done] {
        const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
        done(opened ? Reveal::folderOpened : Reveal::failed);
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, openFolder, done] {
        if (watcher->isError())
            openFolder();
        else
            done(Reveal::selected);
        watcher->deleteLater();
    });
}

} // namespace

CameraActionExecutionView::Desktop CameraActionExecutionView::Desktop::standard()
{
    return Desktop{
        .open = [](const QUrl& file) { return QDesktopServices::openUrl(file); },
        .reveal = &revealInFiles,
        .copy =
            [](const QString& text) {
                QClipboard* clipboard = QGuiApplication::clipboard();
                clipboard->setText(text);
                return clipboard->text() == text;
            },
    };
}

CameraActionExecutionView::CameraActionExecutionView(CameraActionExecution execution, QList<CameraRecord> cameras,
                                                     QList<CameraActionDevice> devices, std::function<void()> onBack,
                                                     QStringList captureRoots, Desktop desktop, QWidget* parent)
    : WorkspacePage(AutomationWorkspaceModel::kPageMaxWidth, parent)
    , m_execution(std::move(execution))
    , m_captureRoots(std::move(captureRoots))
    , m_desktop(std::move(desktop))
{
    setObjectName(QStringLiteral("automation.execution"));
    const auto status = ExecutionStatusPresentation::of(m_execution.status);
    m_header = new WorkspacePageHeader(TypedName::display(m_execution.actionName),
                                       automation::runDateText(m_execution.createdAt), status.symbol, std::move(onBack),
                                       QStringLiteral("Back"));
    addWidget(m_header);
    // Escape goes Back, as on every page whose way out is Back.
    DialogKeys::install(*this, nullptr, m_header->backButton());

    auto* panel = new WorkspacePanel(QString());
    panel->setObjectName(QStringLiteral("automation.execution.panel"));
    m_pill = new WorkspacePill(status.title, status.symbol, statusColor(status.tint));
    m_pill->setObjectName(QStringLiteral("automation.execution.status"));
    panel->addWidget(m_pill, Qt::AlignLeft);
    m_message = new DesignLabel(QString(), TextStyle::title3);
    m_message->setObjectName(QStringLiteral("automation.execution.message"));
    m_message->setWrapping(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    panel->addWidget(m_message);
    auto* places = new QWidget;
    auto* placesRow = new QHBoxLayout(places);
    placesRow->setContentsMargins(0, 0, 0, 0);
    placesRow->setSpacing(24);
    m_camera = new DesignLabel(QString(), TextStyle::subheadline);
    m_camera->setObjectName(QStringLiteral("automation.execution.camera"));
    placesRow->addWidget(iconLabel(QStringLiteral("video"), m_camera));
    m_device = new DesignLabel(QString(), TextStyle::subheadline);
    m_device->setObjectName(QStringLiteral("automation.execution.device"));
    placesRow->addWidget(iconLabel(QStringLiteral("desktopcomputer"), m_device));
    placesRow->addStretch(1);
    panel->addWidget(places);
    auto* outputs = new QWidget;
    m_outputs = new QVBoxLayout(outputs);
    m_outputs->setContentsMargins(0, 0, 0, 0);
    m_outputs->setSpacing(14);
    panel->addWidget(outputs);
    addWidget(panel);

    update(m_execution, std::move(cameras), std::move(devices));
}

void CameraActionExecutionView::update(CameraActionExecution execution, QList<CameraRecord> cameras,
                                       QList<CameraActionDevice> devices)
{
    m_execution = std::move(execution);
    const auto status = ExecutionStatusPresentation::of(m_execution.status);
    m_header->titleLabel()->setText(TypedName::display(m_execution.actionName));
    m_header->subtitleLabel()->setText(automation::runDateText(m_execution.createdAt));
    m_header->icon()->setSymbol(status.symbol);
    m_header->updateGeometry();
    m_pill->setTitle(status.title);
    m_pill->setSymbol(status.symbol);
    m_pill->setTint(statusColor(status.tint));
    m_message->setText(m_execution.message);
    m_message->setVisible(!m_execution.message.isEmpty());
    m_camera->setText(automation::cameraName(cameras, m_execution.cameraID));
    m_device->setText(automation::deviceName(devices, m_execution.deviceID));

    // Rows are kept by the output's text, in the run's order; a row whose file is gone goes.
    QHash<QString, OutputRow> kept;
    for (const ExecutionOutput& output : executionOutputs(m_execution.outputURLs, m_captureRoots)) {
        if (kept.contains(output.text))
            continue;
        OutputRow row = m_rows.contains(output.text) ? m_rows.take(output.text) : makeOutputRow(output.localPath);
        m_outputs->removeWidget(row.row);
        m_outputs->addWidget(row.row);
        kept.insert(output.text, row);
    }
    for (const OutputRow& gone : std::as_const(m_rows)) {
        m_outputs->removeWidget(gone.row);
        gone.row->hide();
        gone.row->deleteLater();
    }
    m_rows = std::move(kept);
}

CameraActionExecutionView::OutputRow CameraActionExecutionView::makeOutputRow(const QString& path)
{
    OutputRow made;
    made.row = new QWidget;
    made.row->setObjectName(QStringLiteral("automation.execution.output"));
    auto* column = new QVBoxLayout(made.row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    column->addLayout(buttons);
    made.status = new DesignLabel(QString(), TextStyle::footnote);
    made.status->setObjectName(QStringLiteral("automation.execution.outputStatus"));
    made.status->setForeground(Foreground::secondary);
    made.status->setWrapping(true);
    made.status->hide();
    column->addWidget(made.status);

    // Each button checks the file first: it may have gone since the page was drawn.
    const QPointer<DesignLabel> status = made.status;
    const auto present = [path, status] {
        if (QFileInfo(path).isFile())
            return true;
        say(status, kMissingText);
        return false;
    };
    auto* open = new WorkspaceButton(QStringLiteral("Open saved capture"), WorkspaceButtonRole::prominent);
    open->setObjectName(QStringLiteral("automation.execution.open"));
    open->setSymbol(QStringLiteral("square.and.arrow.up"));
    setPlainToolTip(*open, path);
    connect(open, &QAbstractButton::clicked, this, [this, path, status, present] {
        if (!present())
            return;
        say(status, m_desktop.open(QUrl::fromLocalFile(path)) ? QString() : kOpenFailedText);
    });
    buttons->addWidget(open);
    auto* show = new WorkspaceButton(QStringLiteral("Show in Files"), WorkspaceButtonRole::standard);
    show->setObjectName(QStringLiteral("automation.execution.showInFiles"));
    connect(show, &QAbstractButton::clicked, this, [this, path, status, present] {
        if (!present())
            return;
        m_desktop.reveal(path, [status](Reveal reveal) {
            switch (reveal) {
            case Reveal::selected:
                return say(status, kShownText);
            case Reveal::folderOpened:
                return say(status, kFolderOpenedText);
            case Reveal::failed:
                return say(status, kShowFailedText);
            }
        });
    });
    buttons->addWidget(show);
    auto* copy = new WorkspaceButton(QStringLiteral("Copy Path"), WorkspaceButtonRole::standard);
    copy->setObjectName(QStringLiteral("automation.execution.copyPath"));
    connect(copy, &QAbstractButton::clicked, this, [this, path, status, present] {
        if (!present())
            return;
        say(status, m_desktop.copy(path) ? kCopiedText : kCopyFailedText);
    });
    buttons->addWidget(copy);
    buttons->addStretch(1);
    return made;
}

void CameraActionExecutionView::say(DesignLabel* status, const QString& text)
{
    // The answer may come after the page has gone (the file manager answers over D-Bus).
    if (!status)
        return;
    status->setText(text);
    status->setAccessibleName(text);
    status->setVisible(!text.isEmpty());
}

} // namespace orlentis
