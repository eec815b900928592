#include "OrlentisLANSync/LANSyncSettingsView.h"

#include "Models/LocalizedFormatting.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SettingsButtonRow.h"
#include "OrlentisDesign/SettingsNotice.h"
#include "OrlentisDesign/SettingsRows.h"
#include "OrlentisDesign/SettingsValueRow.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspacePage.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisDesign/WorkspacePanel.h"
#include "OrlentisLANSync/LANSyncCoordinator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace orlentis {

namespace {

constexpr qsizetype kPeerTextLimit = 300;

QString shortTime(const nimbra::Date& date)
{
    return localizedDateTimeText(date, DateTimeStyle::time);
}

QString abbreviatedDateTime(const nimbra::Date& date)
{
    return localizedDateTimeText(date, DateTimeStyle::dateTime);
}

// The design kit's symbol for a device's freedesktop icon name.
QString deviceSymbol(const QString& iconName)
{
    if (iconName == u"computer")
        return QStringLiteral("desktopcomputer");
    if (iconName == u"phone")
        return QStringLiteral("iphone");
    if (iconName == u"input-tablet")
        return QStringLiteral("ipad");
    return QStringLiteral("display");
}

QWidget* buttonRow(const QList<QWidget*>& buttons)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget* button : buttons)
        layout->addWidget(button);
    return row;
}

// Runs the restore without the page waiting for it; its outcome shows through the coordinator.
QCoro::Task<void> restoreDetached(QPointer<LANSyncCoordinator> coordinator)
{
    if (coordinator)
        co_await coordinator->restorePrevious();
}

} // namespace

LANSyncSettingsView::LANSyncSettingsView(LANSyncCoordinator& coordinator, QWidget* parent)
    : QWidget(parent)
    , m_coordinator(coordinator)
{
    setObjectName(QStringLiteral("lanSyncSettingsView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new WorkspacePage(820);
    m_page->setObjectName(QStringLiteral("lanSyncPage"));
    layout->addWidget(m_page);

    const auto schedule = [this] { scheduleRender(); };
    for (auto signal : {&LANSyncCoordinator::deviceChanged, &LANSyncCoordinator::previousChanged,
                        &LANSyncCoordinator::fingerprintChanged, &LANSyncCoordinator::storedOriginChanged,
                        &LANSyncCoordinator::lastErrorChanged, &LANSyncCoordinator::runningChanged})
        connect(&m_coordinator, signal, this, schedule);
    connect(&m_coordinator.browser(), &LANSyncBrowser::peersChanged, this, schedule);
    connect(&m_coordinator.browser(), &LANSyncBrowser::lastErrorChanged, this, schedule);
    connect(&m_coordinator.browser(), &LANSyncBrowser::identifierClashChanged, this, schedule);
    connect(&m_coordinator.pusher(), &LANSyncPusher::phaseChanged, this, schedule);
    for (auto signal : {&LANSyncReceiver::listeningChanged, &LANSyncReceiver::lastReceiptChanged,
                        &LANSyncReceiver::lastErrorChanged})
        connect(&m_coordinator.receiver(), signal, this, schedule);
    render();
}

QColor LANSyncSettingsView::colorOf(Tint tint)
{
    const Appearance& appearance = Appearance::shared();
    switch (tint) {
    case Tint::green: return appearance.systemGreen();
    case Tint::orange: return appearance.systemOrange();
    case Tint::red: return appearance.systemRed();
    case Tint::accent: break;
    }
    return LibraryPalette::accent();
}

QString LANSyncSettingsView::peerText(const QString& text)
{
    return text.size() > kPeerTextLimit ? text.left(kPeerTextLimit) : text;
}

std::optional<LANSyncSettingsView::Notice> LANSyncSettingsView::sendNotice(const LANSyncPusher::Phase& phase,
                                                                          LANSyncPusher* pusher)
{
    using Kind = LANSyncPusher::Phase::Kind;
    if (phase.kind == Kind::idle)
        return std::nullopt;
    const QString name = peerText(phase.peer ? phase.peer->name : QString());
    QPointer<LANSyncPusher> target(pusher);
    const Button cancel{QStringLiteral("Cancel"), [target] {
                            if (target)
                                target->cancel();
                        }};
    const Button done{QStringLiteral("Done"), [target] {
                          if (target)
                              target->reset();
                      }};
    const auto peerMessage = [&](const QString& fallback) {
        return phase.message && !phase.message->isEmpty() ? peerText(*phase.message) : fallback;
    };
    switch (phase.kind) {
    case Kind::idle:
        break;
    case Kind::connecting:
        return Notice{QStringLiteral("Connecting to ") + name, std::nullopt, QStringLiteral("arrow.up.circle"),
                      Tint::accent, {cancel}};
    case Kind::confirming:
        // The sender confirms the code too before anything leaves this device.
        return Notice{QStringLiteral("Check the code with ") + name,
                      QStringLiteral("Both devices show the code ") + phase.code
                          + QStringLiteral(". If the codes match, press Codes Match, then confirm on ") + name
                          + QStringLiteral("."),
                      QStringLiteral("checkmark.shield"), Tint::accent,
                      {Button{QStringLiteral("Codes Match"),
                              [target] {
                                  if (target)
                                      target->confirmCode();
                              }},
                       cancel}};
    case Kind::waiting:
        return Notice{QStringLiteral("Waiting for ") + name,
                      QStringLiteral("Confirm on ") + name + QStringLiteral(". Both devices show the code ")
                          + phase.code + QStringLiteral("."),
                      QStringLiteral("hourglass"), Tint::accent, {cancel}};
    case Kind::failed:
        return Notice{QStringLiteral("Couldn't send to ") + name,
                      phase.message ? std::optional(peerText(*phase.message)) : std::nullopt,
                      QStringLiteral("exclamationmark.triangle.fill"), Tint::red, {done}};
    case Kind::finished:
        switch (phase.outcome) {
        case LANSyncOutcome::accepted:
            return Notice{QStringLiteral("Sent to ") + name,
                          name + QStringLiteral(" replaced its configuration with this device's."),
                          QStringLiteral("checkmark.circle.fill"), Tint::green, {done}};
        case LANSyncOutcome::declined:
            return Notice{name + QStringLiteral(" declined"),
                          peerMessage(QStringLiteral("Nothing changed on ") + name + QStringLiteral(".")),
                          QStringLiteral("hand.raised.fill"), Tint::orange, {done}};
        case LANSyncOutcome::busy:
            return Notice{name + QStringLiteral(" is busy"),
                          peerMessage(QStringLiteral("It is showing another device's offer. Try again in a moment.")),
                          QStringLiteral("hourglass"), Tint::orange, {done}};
        case LANSyncOutcome::incompatible:
            return Notice{name + QStringLiteral(" couldn't read the configuration"),
                          peerMessage(QStringLiteral("Update Orlentis on both devices, then try again.")),
                          QStringLiteral("exclamationmark.triangle.fill"), Tint::orange, {done}};
        case LANSyncOutcome::failed:
            return Notice{name + QStringLiteral(" couldn't apply the configuration"),
                          peerMessage(QStringLiteral("Nothing changed on ") + name + QStringLiteral(".")),
                          QStringLiteral("exclamationmark.triangle.fill"), Tint::red, {done}};
        }
        break;
    }
    return std::nullopt;
}

std::optional<QString> LANSyncSettingsView::discoveryError(const std::optional<QString>& receiverError,
                                                           const std::optional<QString>& browserError)
{
    // Avahi's own sentences ("LAN Sync needs the Avahi daemon. …") already say what to do.
    if (receiverError)
        return peerText(*receiverError);
    if (browserError)
        return peerText(*browserError);
    return std::nullopt;
}

QString LANSyncSettingsView::receivingText(bool listening, bool receiverFailed, bool running)
{
    if (listening)
        return QStringLiteral("Ready");
    if (receiverFailed)
        return QStringLiteral("Not available");
    if (running)
        return QStringLiteral("Starting");
    return QStringLiteral("Off");
}

bool LANSyncSettingsView::isSending() const
{
    return m_coordinator.pusher().phase().isActive();
}

void LANSyncSettingsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        scheduleRender(); // tints follow the colour scheme
}

void LANSyncSettingsView::scheduleRender()
{
    // Coalesced, and never from inside a button's own click: the render replaces the buttons.
    m_render.schedule();
}

QWidget* LANSyncSettingsView::makeNotice(const Notice& notice, const QString& name) const
{
    QList<QWidget*> buttons;
    for (const Button& button : notice.buttons) {
        auto* widget = new WorkspaceButton(button.title, WorkspaceButtonRole::standard);
        widget->setObjectName(name + QLatin1Char('.') + button.title);
        connect(widget, &QAbstractButton::clicked, widget, button.action);
        buttons.append(widget);
    }
    auto* widget = new SettingsNotice(notice.title, notice.message, notice.symbol, colorOf(notice.tint),
                                      buttons.isEmpty() ? nullptr : buttonRow(buttons));
    widget->setObjectName(name);
    return widget;
}

QWidget* LANSyncSettingsView::makePeers()
{
    auto* panel = new WorkspacePanel(
        QStringLiteral("Nearby Devices"),
        QStringLiteral("Devices running Orlentis on this network. Choose one to send this device's configuration to it."));
    panel->setObjectName(QStringLiteral("nearbyDevices"));
    const QList<LANSyncPeer>& peers = m_coordinator.browser().peers();
    if (peers.isEmpty() && m_coordinator.browser().lastError()) {
        // Nothing is being looked for: no spinner beside the failure above.
        auto* text = new DesignLabel(QStringLiteral("Not looking for devices. Fix the problem above, then choose Try Again."),
                                     TextStyle::subheadline);
        text->setForeground(Foreground::secondary);
        text->setWrapping(true);
        text->setObjectName(QStringLiteral("notLookingForDevices"));
        panel->addWidget(settingsRowPadding(text));
        return panel;
    }
    if (const auto& clash = m_coordinator.browser().identifierClash()) {
        // A copied computer is found by nobody it was copied from, and finds none of them: say so
        // rather than look for ever.
        auto* text = new DesignLabel(
            QStringLiteral("Another device, “%1”, uses this device's identifier, so the two cannot find each other. A "
                           "computer copied from another keeps its machine identifier: give one of them a new one.")
                .arg(peerText(*clash)),
            TextStyle::subheadline);
        text->setForeground(Foreground::secondary);
        text->setWrapping(true);
        text->setObjectName(QStringLiteral("identifierClash"));
        panel->addWidget(settingsRowPadding(text));
        if (peers.isEmpty())
            return panel;
    }
    if (peers.isEmpty()) {
        auto* line = new QWidget;
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        auto* progress = new QProgressBar;
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(48, 8);
        auto* text = new DesignLabel(
            QStringLiteral("Looking for devices. Open Orlentis on the other device and keep it in front."),
            TextStyle::subheadline);
        text->setForeground(Foreground::secondary);
        text->setWrapping(true);
        text->setObjectName(QStringLiteral("lookingForDevices"));
        layout->addWidget(progress, 0, Qt::AlignVCenter);
        layout->addWidget(text, 1, Qt::AlignVCenter);
        panel->addWidget(settingsRowPadding(line));
        return panel;
    }
    auto* rows = new SettingsRows;
    const bool sending = isSending();
    for (const LANSyncPeer& peer : peers) {
        QString detail = peer.kind();
        if (const auto same = m_coordinator.hasSameConfiguration(peer))
            detail += *same ? QStringLiteral(" \u00B7 Same configuration") : QStringLiteral(" \u00B7 Different configuration");
        QPointer<LANSyncCoordinator> coordinator(&m_coordinator);
        auto* row = new SettingsButtonRow(peerText(peer.name), detail, deviceSymbol(peer.symbol()), LibraryPalette::accent(),
                                          SettingsRowRole::none, QStringLiteral("Send"), SettingsRowAccessory::none,
                                          [coordinator, peer] {
                                              if (coordinator)
                                                  coordinator->push(peer);
                                          });
        row->setObjectName(QStringLiteral("peer.") + peer.id);
        row->setAccessibleName(QStringLiteral("Send to ") + peerText(peer.name));
        row->setEnabled(!sending);
        rows->addRow(row);
    }
    panel->addWidget(rows);
    return panel;
}

QWidget* LANSyncSettingsView::makeConfiguration()
{
    auto* panel = new WorkspacePanel(QStringLiteral("This Configuration"),
                                     QStringLiteral("Devices with the same configuration show the same three words."));
    panel->setObjectName(QStringLiteral("thisConfiguration"));
    auto* rows = new SettingsRows;
    const auto& fingerprint = m_coordinator.fingerprint();
    auto* words = new SettingsValueRow(QStringLiteral("Configuration"), std::nullopt,
                                       fingerprint ? fingerprint->description() : QStringLiteral("Reading"),
                                       QStringLiteral("tag"), LibraryPalette::accent());
    words->setObjectName(QStringLiteral("configurationWords"));
    rows->addRow(words);
    if (const auto origin = m_coordinator.origin()) {
        const bool changed = m_coordinator.changedSinceReceived().value_or(false);
        auto* received = new SettingsValueRow(
            QStringLiteral("Received from ") + peerText(origin->senderName),
            changed ? std::optional(QStringLiteral("Changed on this device since")) : std::nullopt,
            abbreviatedDateTime(origin->receivedAt),
            changed ? QStringLiteral("pencil.circle") : QStringLiteral("arrow.down.circle"), LibraryPalette::accent());
        received->setObjectName(QStringLiteral("receivedFrom"));
        rows->addRow(received);
    }
    panel->addWidget(rows);
    return panel;
}

QWidget* LANSyncSettingsView::makeDevice()
{
    auto* panel = new WorkspacePanel(QStringLiteral("This Device"),
                                     QStringLiteral("How other devices see this one. Its name is set in Account."));
    panel->setObjectName(QStringLiteral("thisDevice"));
    auto* rows = new SettingsRows;
    const LANSyncDevice& device = m_coordinator.device();
    rows->addRow(new SettingsValueRow(QStringLiteral("Name"), std::nullopt, device.name, deviceSymbol(device.symbol()),
                                      LibraryPalette::accent()));
    const LANSyncReceiver& receiver = m_coordinator.receiver();
    auto* receiving = new SettingsValueRow(
        QStringLiteral("Receiving"), std::nullopt,
        receivingText(receiver.isListening(), receiver.lastError().has_value(), m_coordinator.isRunning()),
        QStringLiteral("dot.radiowaves.left.and.right"), LibraryPalette::accent());
    receiving->setObjectName(QStringLiteral("receiving"));
    rows->addRow(receiving);
    panel->addWidget(rows);
    return panel;
}

QString LANSyncSettingsView::whatIsSentText()
{
    // Every kind the configuration carries is named, with the secrets that go with them.
    return QStringLiteral("Cameras and their passwords, groups, folders, UniFi Protect systems and Rhombus "
                          "organizations with their passwords and API keys, and automations: everything in this "
                          "device's library. The other device replaces its own with them. Nothing is sent until the "
                          "code matches on both devices and the other device accepts, and the other device's "
                          "account, playback preferences, learned events and history stay as they are.");
}

QWidget* LANSyncSettingsView::makeWhatIsSent() const
{
    auto* panel = new WorkspacePanel(QStringLiteral("What Is Sent"));
    // The configuration, passwords included, leaves only after both people compared the code.
    auto* text = new DesignLabel(whatIsSentText(), TextStyle::subheadline);
    text->setForeground(Foreground::secondary);
    text->setWrapping(true);
    panel->addWidget(text);
    return panel;
}

QWidget* LANSyncSettingsView::makePrevious()
{
    const auto& previous = m_coordinator.previous();
    if (!previous || !m_coordinator.canRestore())
        return nullptr;
    auto* panel = new WorkspacePanel(QStringLiteral("Previous Configuration"),
                                     QStringLiteral("Kept when ") + peerText(previous->replacedBy)
                                         + QStringLiteral(" replaced this device's configuration on ")
                                         + abbreviatedDateTime(previous->replacedAt) + QStringLiteral("."));
    panel->setObjectName(QStringLiteral("previousConfiguration"));
    auto* rows = new SettingsRows;
    auto* restore = new SettingsButtonRow(QStringLiteral("Restore Previous Configuration"),
                                          previous->snapshot.summary().description(),
                                          QStringLiteral("clock.arrow.circlepath"), LibraryPalette::accent(),
                                          SettingsRowRole::none, std::nullopt, SettingsRowAccessory::none,
                                          [this] { confirmRestore(); });
    restore->setObjectName(QStringLiteral("restorePrevious"));
    restore->setEnabled(!isSending());
    rows->addRow(restore);
    panel->addWidget(rows);
    return panel;
}

void LANSyncSettingsView::confirmRestore()
{
    if (m_confirmingRestore)
        return;
    m_confirmingRestore = true;
    QMessageBox* box = DesignAlert::create(
        *this, QStringLiteral("restore-alert"), QStringLiteral("Restore the previous configuration?"),
        QStringLiteral("Everything on this device goes back to how it was before the last sync. "
                       "What is on this device now is kept in its place, so you can switch back."));
    auto* restore = box->addButton(QStringLiteral("Restore"), QMessageBox::DestructiveRole);
    auto* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, restore] {
        m_confirmingRestore = false;
        if (box->clickedButton() == restore)
            restoreDetached(QPointer<LANSyncCoordinator>(&m_coordinator));
    });
    DesignAlert::style(*box);
    box->open();
}

void LANSyncSettingsView::render()
{
    for (const auto& widget : std::as_const(m_rendered)) {
        if (!widget)
            continue;
        m_page->contentLayout()->removeWidget(widget);
        widget->hide();
        widget->deleteLater();
    }
    m_rendered.clear();
    const auto add = [this](QWidget* widget) {
        if (!widget)
            return;
        m_rendered.append(widget);
        m_page->addWidget(widget);
    };

    const bool sending = isSending();
    auto* refresh = new WorkspaceButton(QStringLiteral("Refresh"), WorkspaceButtonRole::standard);
    refresh->setObjectName(QStringLiteral("lanSync.refresh"));
    refresh->setSymbol(QStringLiteral("arrow.clockwise"));
    refresh->setControlSize(ControlSize::large);
    refresh->setEnabled(!sending);
    QPointer<LANSyncCoordinator> coordinator(&m_coordinator);
    connect(refresh, &QAbstractButton::clicked, this, [coordinator] {
        if (coordinator)
            coordinator->restart();
    });
    add(new WorkspacePageHeader(QStringLiteral("LAN Sync"),
                                QStringLiteral("Send this device's configuration to another device running Orlentis on "
                                               "this network. The other device confirms before anything changes."),
                                QStringLiteral("arrow.triangle.2.circlepath"), {}, QStringLiteral("Back"), refresh));

    if (const auto notice = sendNotice(m_coordinator.pusher().phase(), &m_coordinator.pusher()))
        add(makeNotice(*notice, QStringLiteral("sendNotice")));
    if (const auto& receipt = m_coordinator.receiver().lastReceipt()) {
        add(makeNotice(Notice{QStringLiteral("Received from ") + peerText(receipt->sender.name),
                              receipt->summary.description()
                                  + QStringLiteral(" replaced this device's configuration at ")
                                  + shortTime(receipt->appliedAt) + QStringLiteral("."),
                              QStringLiteral("checkmark.circle.fill"), Tint::green, {}},
                       QStringLiteral("receiptNotice")));
    }
    if (const auto& error = m_coordinator.lastError()) {
        add(makeNotice(Notice{QStringLiteral("Something went wrong"), peerText(*error),
                              QStringLiteral("exclamationmark.triangle.fill"), Tint::red, {}},
                       QStringLiteral("errorNotice")));
    }
    if (const auto error = discoveryError(m_coordinator.receiver().lastError(), m_coordinator.browser().lastError())) {
        // The heading says what a person loses; the message names the service that failed.
        const QString title = m_coordinator.browser().lastError() ? QStringLiteral("LAN Sync cannot find devices")
                                                                  : QStringLiteral("Other devices cannot find this one");
        add(makeNotice(Notice{title, *error,
                              QStringLiteral("exclamationmark.triangle.fill"), Tint::red,
                              {Button{QStringLiteral("Try Again"),
                                      [coordinator] {
                                          if (coordinator)
                                              coordinator->restart();
                                      }}}},
                       QStringLiteral("discoveryNotice")));
    }
    add(makePeers());
    add(makeConfiguration());
    add(makeDevice());
    add(makeWhatIsSent());
    add(makePrevious());
}

} // namespace orlentis
