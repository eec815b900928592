#include "OrlentisSettings/CapturesSettingsView.h"

#include "CameraCapture/PhotoCaptureLibrary.h"
#include "CameraSupport/TypedName.h"
#include "Models/LocalizedFormatting.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/PageFocus.h"
#include "OrlentisDesign/SettingsNotice.h"
#include "OrlentisDesign/SettingsRowLabel.h"
#include "OrlentisDesign/SettingsRows.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspaceEmptyState.h"
#include "OrlentisDesign/WorkspacePage.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisDesign/WorkspacePanel.h"

#include <QDesktopServices>
#include <QDir>
#include <QScopeGuard>
#include <QShowEvent>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace orlentis {

namespace {

// The page does not wait for these; their outcome shows through the library.
QCoro::Task<void> reloadDetached(QPointer<PhotoCaptureLibrary> library)
{
    if (library)
        co_await library->reload();
}

QCoro::Task<void> retryAllDetached(QPointer<PhotoCaptureLibrary> library)
{
    if (library)
        co_await library->retryAll();
}

QCoro::Task<void> saveDetached(QPointer<PhotoCaptureLibrary> library, CaptureAsset asset)
{
    if (library)
        co_await library->save(std::move(asset));
}

} // namespace

CaptureRow::CaptureRow(const CaptureAsset& asset, bool saving, std::function<void()> save, QWidget* parent)
    : ArrangedWidget(parent)
{
    setObjectName(QStringLiteral("captures.row"));
    const bool photo = asset.kind == CaptureAsset::Kind::photo;
    m_label = new SettingsRowLabel(TypedName::display(asset.cameraName), detail(asset),
                                   photo ? QStringLiteral("photo") : QStringLiteral("video"), LibraryPalette::accent(),
                                   SettingsRowRole::none, this);
    const QString folder = PhotoCaptureLibrary::picturesFolderName();
    m_button = new WorkspaceButton(QStringLiteral("Save to ") + folder, WorkspaceButtonRole::standard, this);
    m_button->setObjectName(QStringLiteral("captures.save"));
    m_button->setAccessibleName(QStringLiteral("Save ") + TypedName::display(asset.cameraName) + QStringLiteral(" to ")
                                + folder);
    m_button->setEnabled(!saving);
    connect(m_button, &QAbstractButton::clicked, this, [save = std::move(save)] { save(); });
}

QString CaptureRow::detail(const CaptureAsset& asset)
{
    const QString when = localizedDateTimeText(asset.createdAt, DateTimeStyle::dateTime);
    const QString kind = asset.kind == CaptureAsset::Kind::photo ? QStringLiteral("Snapshot") : QStringLiteral("Recording");
    return kind + QStringLiteral(" \u00B7 ") + when;
}

int CaptureRow::idealWidth() const
{
    return m_label->idealWidth() + kAcrossSpacing + preferredSize(m_button).width();
}

int CaptureRow::minimumWidth() const
{
    return preferredSize(m_button).width();
}

bool CaptureRow::isStacked() const
{
    return width() < idealWidth();
}

int CaptureRow::arrange(int width, bool apply) const
{
    const QSize button = preferredSize(m_button);
    if (width >= idealWidth()) {
        const int labelWidth = width - kAcrossSpacing - button.width();
        const int labelHeight = heightOf(m_label, labelWidth);
        const int height = std::max(labelHeight, button.height());
        if (apply) {
            m_label->setGeometry(0, (height - labelHeight) / 2, labelWidth, labelHeight);
            m_button->setGeometry(width - button.width(), (height - button.height()) / 2, button.width(), button.height());
        }
        return height;
    }
    const int labelHeight = heightOf(m_label, width);
    if (apply) {
        m_label->setGeometry(0, 0, width, labelHeight);
        m_button->setGeometry(0, labelHeight + kStackedSpacing, std::min(width, button.width()), button.height());
    }
    return labelHeight + kStackedSpacing + button.height();
}

CapturesSettingsView::CapturesSettingsView(PhotoCaptureLibrary& library, OpenURL openURL, QWidget* parent)
    : QWidget(parent)
    , m_library(&library)
    , m_openURL(std::move(openURL))
{
    setObjectName(QStringLiteral("settings.captures"));
    if (!m_openURL)
        m_openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new WorkspacePage(820);
    layout->addWidget(m_page);
    connect(&library, &PhotoCaptureLibrary::changed, this, &CapturesSettingsView::scheduleRender);
    render();
}

void CapturesSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        reloadDetached(m_library);
}

void CapturesSettingsView::openPicturesFolder()
{
    const QString folder = PhotoCaptureLibrary::picturesFolder();
    // The album is the user's own folder: made with the usual permissions, like Pictures itself.
    QDir().mkpath(folder);
    m_openURL(QUrl::fromLocalFile(folder));
}

QList<CaptureRow*> CapturesSettingsView::rows() const
{
    return findChildren<CaptureRow*>();
}

void CapturesSettingsView::scheduleRender()
{
    // Coalesced, and never inside a button's own click: the render replaces the buttons.
    m_render.schedule();
}

void CapturesSettingsView::render()
{
    // The rows go with the button pressed in them: the view holds the keyboard focus meanwhile and
    // hands it to the new page's first control, never to the window's next one.
    const bool carriesFocus = PageFocus::isWithin(this);
    PageFocus::hold(this, m_page);
    for (const auto& widget : std::as_const(m_rendered)) {
        if (!widget)
            continue;
        m_page->contentLayout()->removeWidget(widget);
        widget->hide();
        widget->deleteLater();
    }
    m_rendered.clear();
    if (!m_library)
        return;
    const auto add = [this](QWidget* widget) {
        m_rendered.append(widget);
        m_page->addWidget(widget);
    };
    const auto entering = qScopeGuard([this, carriesFocus] {
        if (carriesFocus)
            PageFocus::enter(m_page);
    });
    const bool saving = m_library->savingCount() > 0;
    const auto& pending = m_library->pending();
    QPointer<PhotoCaptureLibrary> library(m_library);

    QWidget* actions = nullptr;
    if (!pending.empty()) {
        auto* retryAll = new WorkspaceButton(QStringLiteral("Retry All"), WorkspaceButtonRole::prominent);
        retryAll->setObjectName(QStringLiteral("captures.retryAll"));
        retryAll->setSymbol(QStringLiteral("arrow.clockwise"));
        retryAll->setControlSize(ControlSize::large);
        retryAll->setEnabled(!saving);
        connect(retryAll, &QAbstractButton::clicked, this, [library] { retryAllDetached(library); });
        actions = retryAll;
    }
    // The folder named as it is: the files are in the album inside Pictures, not in Pictures.
    const QString folder = PhotoCaptureLibrary::picturesFolderName();
    add(new WorkspacePageHeader(QStringLiteral("Captures"),
                                QStringLiteral("Snapshots and recordings go to ") + folder
                                    + QStringLiteral(". Any that could not be copied there wait here."),
                                QStringLiteral("photo.on.rectangle"), {}, QStringLiteral("Back"), actions));

    if (const auto& message = m_library->message()) {
        auto* notice = new SettingsNotice(*message, std::nullopt, QStringLiteral("info.circle.fill"),
                                          LibraryPalette::accent());
        notice->setObjectName(QStringLiteral("captures.message"));
        add(notice);
    }

    if (pending.empty()) {
        auto* empty = new WorkspaceEmptyState(
            QStringLiteral("Nothing waiting"),
            QStringLiteral("Snapshots and recordings you save go straight to ") + folder
                + QStringLiteral(". If one can't be copied there, it waits here so you can try again."),
            QStringLiteral("checkmark.circle"));
        empty->setObjectName(QStringLiteral("captures.empty"));
        add(empty);
        return;
    }
    auto* panel = new WorkspacePanel(QStringLiteral("Waiting for ") + folder,
                                     QStringLiteral("Make sure ") + folder
                                         + QStringLiteral(" has room and can be written to, then retry."));
    panel->setObjectName(QStringLiteral("captures.pending"));
    auto* rows = new SettingsRows(0);
    for (const CaptureAsset& asset : pending) {
        rows->addRow(settingsRowPadding(new CaptureRow(asset, saving, [library, asset] { saveDetached(library, asset); })));
    }
    panel->addWidget(rows);
    auto* open = new WorkspaceButton(QStringLiteral("Open ") + folder, WorkspaceButtonRole::link);
    open->setObjectName(QStringLiteral("captures.openPictures"));
    open->setSymbol(QStringLiteral("folder"));
    open->setTitleWeight(QFont::DemiBold);
    connect(open, &QAbstractButton::clicked, this, [this] { openPicturesFolder(); });
    panel->addWidget(open, Qt::AlignLeft);
    add(panel);
}

} // namespace orlentis
