#include "OrlentisAccountUI/SupportSettingsView.h"

#include "OrlentisAccountUI/DiagnosticsPanel.h"
#include "OrlentisAccountUI/SendSupportView.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/PageFocus.h"
#include "OrlentisDesign/SettingsButtonRow.h"
#include "OrlentisDesign/SettingsRows.h"
#include "OrlentisDesign/SettingsValueRow.h"
#include "OrlentisDesign/WorkspacePage.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisDesign/WorkspacePanel.h"

#include <QDesktopServices>
#include <QUrl>
#include <QVBoxLayout>

namespace orlentis {

SupportSettingsView::SupportSettingsView(SupportHost host, QWidget* parent) : QWidget(parent), m_host(std::move(host))
{
    setObjectName(QStringLiteral("supportSettingsView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_content = makePane();
    layout->addWidget(m_content);
}

SendSupportView* SupportSettingsView::sendSupportView() const { return qobject_cast<SendSupportView*>(m_content.data()); }

void SupportSettingsView::showSendLogs(bool show)
{
    m_sendingLogs = show;
    QWidget* next = show ? static_cast<QWidget*>(new SendSupportView(m_host, [this] { showSendLogs(false); }))
                         : makePane();
    // The pane that goes holds the focus: hidden with it, Qt would hand it to the toolbar, where the
    // page's Return and Escape are not seen. This view keeps it until the next pane takes it.
    // The window's own focus widget counts: after the form's "Discard unsaved changes?" the window
    // is active again only once the window system says so.
    const QWidget* windowFocus = window()->focusWidget();
    const bool carriesFocus
        = m_content && (PageFocus::isWithin(m_content) || (windowFocus && m_content->isAncestorOf(windowFocus)));
    if (carriesFocus)
        PageFocus::hold(this, m_content);
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater(); // the form may be closing from its own button
    }
    m_content = next;
    layout()->addWidget(next);
    next->show();
    if (!carriesFocus)
        return;
    // The form opens on its first field; back on the pane, the row that opened the form.
    QWidget* sendRow = show ? nullptr : next->findChild<QWidget*>(QStringLiteral("sendLogsRow"));
    if (sendRow)
        sendRow->setFocus(Qt::OtherFocusReason);
    else
        PageFocus::enter(next);
}

QWidget* SupportSettingsView::makePane()
{
    auto* page = new WorkspacePage(820);
    page->setObjectName(QStringLiteral("supportPane"));
    page->addWidget(new WorkspacePageHeader(
        QStringLiteral("Support"),
        QStringLiteral("Get help with Orlentis, and send diagnostics when something isn't working."),
        QStringLiteral("lifepreserver")));
    page->addWidget(new DiagnosticsPanel(m_host, [this] { showSendLogs(true); }));

    const QString address = QString::fromUtf16(kSupportAddress);
    auto* contact = new WorkspacePanel(QStringLiteral("Contact"));
    auto* contactRows = new SettingsRows;
    auto* mail = new SettingsButtonRow(QStringLiteral("Email Support"), std::nullopt, QStringLiteral("envelope"),
                                       LibraryPalette::accent(), SettingsRowRole::none, address,
                                       SettingsRowAccessory::external,
                                       [address] { QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + address)); });
    mail->setObjectName(QStringLiteral("emailSupportRow"));
    contactRows->addRow(mail);
    contact->addWidget(contactRows);
    page->addWidget(contact);

    auto* about = new WorkspacePanel(QStringLiteral("About"));
    auto* aboutRows = new SettingsRows;
    aboutRows->addRow(new SettingsValueRow(QStringLiteral("Version"), std::nullopt,
                                           m_host.identity.version + QStringLiteral(" (") + m_host.identity.build
                                               + u')',
                                           QStringLiteral("number"), LibraryPalette::accent()));
    aboutRows->addRow(new SettingsValueRow(QStringLiteral("Channel"), std::nullopt,
                                           DiagnosticsPanel::channelTitle(m_host.identity.channel),
                                           QStringLiteral("shippingbox"), LibraryPalette::accent()));
    about->addWidget(aboutRows);
    page->addWidget(about);
    return page;
}

} // namespace orlentis
