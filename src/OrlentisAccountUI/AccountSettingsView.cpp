#include "OrlentisAccountUI/AccountSettingsView.h"

#include "OrlentisAccountUI/DeviceViews.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SettingsButtonRow.h"
#include "OrlentisDesign/SettingsNotice.h"
#include "OrlentisDesign/SettingsRows.h"
#include "OrlentisDesign/SymbolIcon.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspaceFocusAction.h"
#include "OrlentisDesign/WorkspacePage.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisDesign/WorkspacePanel.h"
#include "OrlentisDesign/WorkspacePill.h"

#include <QAction>
#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>

namespace orlentis {

namespace {

constexpr int kIdentityStackWidth = 440; // below this the account actions go under the identity

QCoro::Task<void> runDetached(QPointer<AccountModel> model, std::function<QCoro::Task<void>(AccountModel&)> action)
{
    if (model)
        co_await action(*model);
}

void start(AccountModel& model, std::function<QCoro::Task<void>(AccountModel&)> action)
{
    runDetached(QPointer<AccountModel>(&model), std::move(action));
}

// A message box whose title and message stay plain text: the message may quote the service. The
// caller adds its buttons and then styles it (`DesignAlert::style`).
QMessageBox* plainAlert(QWidget* parent, const QString& name, const QString& title, const QString& message)
{
    auto* alert = new QMessageBox(parent);
    alert->setObjectName(name);
    alert->setWindowTitle(title);
    alert->setTextFormat(Qt::PlainText);
    alert->setText(title);
    alert->setInformativeText(message);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    return alert;
}

} // namespace

// MARK: Sign-in button

AppleSignInButton::AppleSignInButton(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("signInWithApple"));
    setText(QStringLiteral("Sign in with Apple"));
    setFixedSize(220, 36);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

void AppleSignInButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = Appearance::shared().isDark();
    const QColor fill = dark ? Qt::white : Qt::black;
    const QColor ink = dark ? Qt::black : Qt::white;
    painter.setOpacity(isEnabled() ? (isDown() ? 0.8 : 1.0) : 0.4);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 6, 6);
    QFont font = Appearance::font(TextStyle::body, this->font(), QFont::Medium);
    font.setPixelSize(15);
    painter.setFont(font);
    const int textWidth = Appearance::textWidth(font, text());
    const qreal glyph = 16;
    const qreal gap = 6;
    const qreal total = glyph + gap + textWidth;
    const qreal left = (width() - total) / 2;
    SymbolIcon::paint(painter, QRectF(left, (height() - glyph) / 2 - 1, glyph, glyph), QStringLiteral("applelogo"),
                      ink);
    painter.setPen(ink);
    painter.drawText(QRectF(left + glyph + gap, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
    if (hasFocus()) {
        painter.setOpacity(1);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(LibraryPalette::accent(), 2));
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
    }
}

// MARK: Activity overlay

AccountActivityOverlay::AccountActivityOverlay(AccountModel& model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("accountActivityOverlay"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 10, 18, 10);
    layout->setSpacing(10);
    m_spinner = new ProgressSpinner(16);
    m_label = new DesignLabel(QString(), TextStyle::callout);
    m_label->setTextStyle(TextStyle::callout, QFont::Medium);
    m_cancel = new WorkspaceButton(QStringLiteral("Cancel"), WorkspaceButtonRole::standard);
    m_cancel->setObjectName(QStringLiteral("cancelSignIn"));
    m_cancel->setControlSize(ControlSize::small);
    layout->addWidget(m_spinner);
    layout->addWidget(m_label);
    layout->addWidget(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_model.cancelSignIn(); });
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 31));
    setGraphicsEffect(shadow);
    connect(&m_model, &AccountModel::changed, this, [this] { refresh(); });
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
    refresh();
}

QString AccountActivityOverlay::text(AccountModel::Activity activity)
{
    switch (activity) {
    case AccountModel::Activity::idle: return {};
    case AccountModel::Activity::signingIn: return QStringLiteral("Signing in…");
    case AccountModel::Activity::signingOut: return QStringLiteral("Signing out…");
    case AccountModel::Activity::deleting: return QStringLiteral("Deleting account…");
    case AccountModel::Activity::editingDevice: return QStringLiteral("Updating device…");
    }
    return {};
}

void AccountActivityOverlay::refresh()
{
    const AccountModel::Activity activity = m_model.activity();
    m_label->setText(text(activity));
    m_cancel->setVisible(m_model.waitingForBrowser());
    setAccessibleName(text(activity));
    setVisible(activity != AccountModel::Activity::idle);
    place();
}

void AccountActivityOverlay::place()
{
    if (!parentWidget())
        return;
    adjustSize();
    const QSize size = sizeHint();
    resize(size);
    move((parentWidget()->width() - size.width()) / 2, parentWidget()->height() - size.height() - 20);
    raise();
}

void AccountActivityOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const auto scheme = Appearance::shared().colorScheme();
    QColor fill = LibraryPalette::surface(scheme);
    fill.setAlphaF(0.96f);
    painter.setPen(QPen(Appearance::shared().foreground(Foreground::quaternary), 1));
    painter.setBrush(fill);
    painter.drawPath(ContinuousShape::capsule(box));
}

// MARK: Pane

AccountSettingsView::AccountSettingsView(AccountModel& model, EnterpriseAccountSection::Inputs organization, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_organizationInputs(std::move(organization))
{
    m_organizationInputs.onOpenDevice = [this](const QString& deviceID) { openDevice(deviceID); };
    if (!m_organizationInputs.makeFleetList)
        m_organizationInputs.makeFleetList = EnterpriseAccountSection::fleetList();
    setObjectName(QStringLiteral("accountSettingsView"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_page = new WorkspacePage(kMaxWidth);
    m_page->setObjectName(QStringLiteral("accountPage"));
    m_stack->addWidget(m_page);

    // The page's Refresh command: F5 or Ctrl+R while the page shows, and its button in the header.
    m_refreshAction = new QAction(QStringLiteral("Refresh"), this);
    m_refreshAction->setObjectName(QStringLiteral("accountRefresh"));
    m_refreshAction->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
    m_refreshAction->setShortcutContext(Qt::WindowShortcut);
    addAction(m_refreshAction);
    connect(m_refreshAction, &QAction::triggered, this, &AccountSettingsView::runRefreshAction);
    m_refreshButton = new WorkspaceButton(QStringLiteral("Refresh"), WorkspaceButtonRole::standard);
    m_refreshButton->setObjectName(QStringLiteral("accountRefreshButton"));
    m_refreshButton->setSymbol(QStringLiteral("arrow.clockwise"));
    m_refreshButton->setControlSize(ControlSize::large);
    m_refreshButton->setToolTip(QStringLiteral("Refresh (F5)"));
    connect(m_refreshButton, &QAbstractButton::clicked, m_refreshAction, &QAction::trigger);
    m_page->addWidget(new WorkspacePageHeader(QStringLiteral("Account"),
                                              QStringLiteral("Your Orlentis account on this computer."),
                                              QStringLiteral("person.crop.circle"), {}, QStringLiteral("Back"),
                                              m_refreshButton));

    // The account panel: identity, sign-in, connectivity.
    m_accountPanel = new WorkspacePanel(QString());
    m_accountPanel->setObjectName(QStringLiteral("accountPanel"));
    auto* identity = new QWidget;
    m_identityLayout = new QBoxLayout(QBoxLayout::LeftToRight, identity);
    m_identityLayout->setContentsMargins(0, 0, 0, 0);
    m_identityLayout->setSpacing(20);
    auto* who = new QWidget;
    auto* whoLayout = new QHBoxLayout(who);
    whoLayout->setContentsMargins(0, 0, 0, 0);
    whoLayout->setSpacing(16);
    m_avatar = new AccountAvatar(QString(), false, 60);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new DesignLabel(QString(), TextStyle::title3);
    m_title->setObjectName(QStringLiteral("accountTitle"));
    m_title->setTextStyle(TextStyle::title3, QFont::DemiBold);
    m_subtitle = new DesignLabel(QString(), TextStyle::subheadline);
    m_subtitle->setObjectName(QStringLiteral("accountSubtitle"));
    m_subtitle->setForeground(Foreground::secondary);
    m_subtitle->setWrapping(true);
    m_pill = new WorkspacePill(QString(), QString(), Appearance::shared().foreground(Foreground::secondary));
    m_pill->setObjectName(QStringLiteral("accountPill"));
    texts->addStretch(1);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addSpacing(4);
    texts->addWidget(m_pill, 0, Qt::AlignLeft);
    texts->addStretch(1);
    whoLayout->addWidget(m_avatar, 0, Qt::AlignVCenter);
    whoLayout->addLayout(texts, 1);
    m_signOut = new WorkspaceButton(QStringLiteral("Sign Out"), WorkspaceButtonRole::standard);
    m_signOut->setObjectName(QStringLiteral("signOut"));
    m_signOut->setSymbol(QStringLiteral("rectangle.portrait.and.arrow.right"));
    connect(m_signOut, &QPushButton::clicked, this,
            [this] { start(m_model, [](AccountModel& model) { return model.signOut(); }); });
    m_identityLayout->addWidget(who, 1);
    m_identityLayout->addWidget(m_signOut, 0, Qt::AlignVCenter | Qt::AlignLeft);
    m_accountPanel->addWidget(identity);

    m_signInBlock = new QWidget;
    auto* signInLayout = new QVBoxLayout(m_signInBlock);
    signInLayout->setContentsMargins(0, 0, 0, 0);
    signInLayout->setSpacing(12);
    m_expiredText = new DesignLabel(QStringLiteral("Sign in again to manage your account."), TextStyle::subheadline);
    m_expiredText->setForeground(Foreground::secondary);
    m_signIn = new AppleSignInButton;
    connect(m_signIn, &QAbstractButton::clicked, this,
            [this] { start(m_model, [](AccountModel& model) { return model.startWebSignIn(); }); });
    signInLayout->addWidget(m_expiredText);
    signInLayout->addWidget(m_signIn, 0, Qt::AlignLeft);
    m_accountPanel->addWidget(m_signInBlock);

    auto* connectivityActions = new QWidget;
    auto* actionsLayout = new QHBoxLayout(connectivityActions);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    m_connectivitySpinner = new ProgressSpinner(16);
    m_connectivityRetry = new WorkspaceButton(QStringLiteral("Try Again"), WorkspaceButtonRole::standard);
    m_connectivityRetry->setObjectName(QStringLiteral("connectivityRetry"));
    connect(m_connectivityRetry, &QPushButton::clicked, this, [this] { startRefresh(); });
    actionsLayout->addWidget(m_connectivitySpinner);
    actionsLayout->addWidget(m_connectivityRetry);
    m_connectivity = new SettingsNotice(QStringLiteral("Can't connect"), QStringLiteral("Check your internet connection."),
                                        QStringLiteral("wifi.exclamationmark"), Appearance::shared().systemOrange(),
                                        connectivityActions);
    m_connectivity->setObjectName(QStringLiteral("connectivityNotice"));
    m_accountPanel->addWidget(m_connectivity);
    m_page->addWidget(m_accountPanel);

    // This computer's name.
    auto* namePanel = new WorkspacePanel(
        QStringLiteral("This Computer"),
        QStringLiteral("How this computer appears in your account and on your other devices. Leave the name empty to "
                       "use “")
            + m_model.systemDeviceName() + QStringLiteral("”."));
    namePanel->setObjectName(QStringLiteral("namePanel"));
    m_nameEditor = new DeviceNameEditor(m_model);
    namePanel->addWidget(m_nameEditor);
    m_page->addWidget(namePanel);

    m_devicesPanel = new WorkspacePanel(QStringLiteral("Devices"));
    m_devicesPanel->setObjectName(QStringLiteral("devicesPanel"));
    auto* devicesBody = new QWidget;
    m_devicesLayout = new QVBoxLayout(devicesBody);
    m_devicesLayout->setContentsMargins(0, 0, 0, 0);
    m_devicesLayout->setSpacing(12);
    m_devicesPanel->addWidget(devicesBody);
    m_page->addWidget(m_devicesPanel);

    m_deletePanel = new WorkspacePanel(QString());
    m_deletePanel->setObjectName(QStringLiteral("deletePanel"));
    auto* deleteRow = new SettingsButtonRow(QStringLiteral("Delete Account…"), std::nullopt, QStringLiteral("trash"),
                                            LibraryPalette::accent(), SettingsRowRole::destructive, std::nullopt,
                                            SettingsRowAccessory::none, [this] { confirmDelete(); });
    deleteRow->setObjectName(QStringLiteral("deleteAccount"));
    m_deleteRow = deleteRow;
    m_deletePanel->addWidget(deleteRow);
    m_page->addWidget(m_deletePanel);

    m_overlay = new AccountActivityOverlay(m_model, this);

    connect(&m_model, &AccountModel::changed, this, [this] { scheduleRender(); });
    connect(&Appearance::shared(), &Appearance::changed, this, [this] { scheduleRender(); });
    render();
}

QWidget* AccountSettingsView::devicesPanel() const { return m_devicesPanel; }
QWidget* AccountSettingsView::deletePanel() const { return m_deletePanel; }
QWidget* AccountSettingsView::connectivityNotice() const { return m_connectivity; }
QWidget* AccountSettingsView::devicesNotice() const { return m_devicesNotice.data(); }

void AccountSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    scheduleRender(); // a notice held already is shown at once
    // Within a minute of the last check-in the model skips it and only loads the devices.
    start(m_model, [](AccountModel& model) { return model.refreshAccountSettings(); });
}

void AccountSettingsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
}

void AccountSettingsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int column = WorkspacePage::columnWidthFor(width(), kMaxWidth);
    m_identityLayout->setDirection(column < kIdentityStackWidth ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_identityLayout->setSpacing(column < kIdentityStackWidth ? 18 : 20);
    m_overlay->place();
}

void AccountSettingsView::openDevice(const QString& deviceID)
{
    m_openDeviceID = deviceID;
    render();
    WorkspaceFocusAction::of(this)();
}

void AccountSettingsView::closeDevice()
{
    m_openDeviceID.reset();
    render();
    WorkspaceFocusAction::of(this)();
}

void AccountSettingsView::startRefresh()
{
    QPointer<AccountSettingsView> self(this);
    [](QPointer<AccountSettingsView> view) -> QCoro::Task<void> {
        if (view)
            co_await view->refresh();
    }(self);
}

void AccountSettingsView::runRefreshAction()
{
    // The command waits for both steps, so a second press while they run starts nothing more.
    if (m_refreshing)
        return;
    setRefreshing(true);
    [](QPointer<AccountSettingsView> view) -> QCoro::Task<void> {
        co_await view->refresh();
        if (view)
            view->setRefreshing(false);
    }(QPointer<AccountSettingsView>(this));
}

void AccountSettingsView::setRefreshing(bool refreshing)
{
    m_refreshing = refreshing;
    m_refreshAction->setEnabled(!refreshing);
    m_refreshButton->setEnabled(!refreshing);
}

QCoro::Task<void> AccountSettingsView::refresh()
{
    QPointer<AccountModel> model(&m_model);
    co_await model->checkIn(QStringLiteral("manual refresh"));
    if (model)
        co_await model->loadInventory();
}

void AccountSettingsView::confirmDelete()
{
    if (m_model.activity() != AccountModel::Activity::idle || m_deleteConfirmation)
        return;
    auto* alert = plainAlert(this, QStringLiteral("deleteAccountConfirmation"),
                             QStringLiteral("Delete your Orlentis account?"),
                             QStringLiteral("All of your devices are signed out. Your cameras stay on this computer."));
    auto* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    auto* remove = alert->addButton(QStringLiteral("Delete Account"), QMessageBox::DestructiveRole);
    alert->setDefaultButton(cancel);
    DesignAlert::style(*alert);
    connect(alert, &QMessageBox::finished, this, [this, alert, remove] {
        if (alert->clickedButton() == remove)
            start(m_model, [](AccountModel& model) { return model.deleteAccount(); });
    });
    m_deleteConfirmation = alert;
    alert->open();
}

void AccountSettingsView::scheduleRender()
{
    m_render.schedule();
}

void AccountSettingsView::render()
{
    const bool idle = m_model.activity() == AccountModel::Activity::idle;
    const bool signedIn = m_model.isSignedIn();

    if (m_openDeviceID) {
        if (!m_devicePage || m_devicePage->deviceID() != *m_openDeviceID) {
            if (m_devicePage) {
                m_devicePage->hide();
                m_devicePage->deleteLater();
            }
            m_devicePage = new DeviceDetailView(m_model, *m_openDeviceID, m_showsCorporateFleet, [this] { closeDevice(); });
            m_stack->addWidget(m_devicePage);
        }
        m_stack->setCurrentWidget(m_devicePage);
    } else {
        m_stack->setCurrentWidget(m_page);
        if (m_devicePage) {
            m_devicePage->hide();
            m_devicePage->deleteLater();
            m_devicePage = nullptr;
        }
    }

    renderIdentity();
    m_signInBlock->setVisible(!signedIn);
    m_expiredText->setVisible(m_model.sessionExpired());
    const bool configured = !m_model.status() || m_model.status()->accountConfigured;
    m_signIn->setEnabled(idle && configured);
    m_signOut->setVisible(m_model.account().has_value());
    m_signOut->setEnabled(idle);
    m_connectivity->setVisible(m_model.lastCheckInFailed());
    m_connectivitySpinner->setVisible(m_model.hasPendingCheckIn());
    m_connectivityRetry->setVisible(!m_model.hasPendingCheckIn());
    m_connectivityRetry->setEnabled(idle);
    renderOrganization();
    m_devicesPanel->setVisible(signedIn && !m_showsCorporateFleet);
    m_deletePanel->setVisible(signedIn);
    m_deleteRow->setEnabled(idle);
    renderDevices();
    renderNotice();
    m_overlay->place();
}

void AccountSettingsView::renderOrganization()
{
    // The section comes and goes with the session, right under the account panel.
    if (m_model.isSignedIn()) {
        if (!m_organizationSection) {
            m_organizationSection = new EnterpriseAccountSection(m_model, m_organizationInputs, m_page);
            connect(m_organizationSection, &EnterpriseAccountSection::showsCorporateFleetChanged, this, [this](bool shows) {
                m_showsCorporateFleet = shows;
                scheduleRender();
            });
            QVBoxLayout* column = m_page->contentLayout();
            column->insertWidget(column->indexOf(m_accountPanel) + 1, m_organizationSection);
        }
        return;
    }
    m_showsCorporateFleet = false;
    if (m_organizationSection) {
        m_organizationSection->hide();
        m_organizationSection->deleteLater();
        m_organizationSection = nullptr;
    }
}

void AccountSettingsView::renderIdentity()
{
    const auto& account = m_model.account();
    if (!account) {
        m_avatar->setName(QString(), false);
        m_title->setText(QStringLiteral("Sign in to Orlentis"));
        m_subtitle->setText(QStringLiteral("Sign in with Apple to use your Orlentis account."));
        m_subtitle->setWrapping(true);
        m_subtitle->setVisible(true);
        m_pill->setVisible(false);
        return;
    }
    const bool expired = account->token.isEmpty();
    m_avatar->setName(account->name, expired);
    m_title->setText(!account->name.isEmpty()    ? account->name
                     : !account->email.isEmpty() ? account->email
                                                 : QStringLiteral("Signed in with Apple"));
    const bool both = !account->name.isEmpty() && !account->email.isEmpty();
    m_subtitle->setVisible(both);
    m_subtitle->setWrapping(false);
    m_subtitle->setText(both ? account->email : QString());
    m_pill->setVisible(true);
    if (expired) {
        m_pill->setTitle(QStringLiteral("Session expired"));
        m_pill->setSymbol(QStringLiteral("exclamationmark.triangle.fill"));
        m_pill->setTint(Appearance::shared().systemOrange());
    } else {
        m_pill->setTitle(QStringLiteral("Signed in with Apple"));
        m_pill->setSymbol(QStringLiteral("applelogo"));
        m_pill->setTint(Appearance::shared().foreground(Foreground::secondary));
    }
}

void AccountSettingsView::renderDevices()
{
    const bool idle = m_model.activity() == AccountModel::Activity::idle;
    const auto& inventory = m_model.inventory();
    const bool failed = m_model.lastInventoryFailed();
    if (m_devicesRetry)
        m_devicesRetry->setEnabled(idle && !m_model.hasPendingCheckIn());

    QStringList keyParts{failed ? u"failed"_qs : u"ok"_qs, inventory ? u"held"_qs : u"none"_qs,
                         m_model.device() ? m_model.device()->id : QString()};
    if (inventory) {
        for (const auto& device : inventory->devices)
            keyParts << device.id << device.name << device.platform << device.lastSeenAt;
    }
    const QString key = keyParts.join(u'\n');
    if (key == m_devicesKey && (m_devicesContent || m_devicesNotice || (inventory && inventory->devices.isEmpty())))
        return;
    m_devicesKey = key;
    for (QWidget* old : {m_devicesContent.data(), static_cast<QWidget*>(m_devicesNotice.data())}) {
        if (old) {
            old->hide();
            old->deleteLater();
        }
    }
    m_devicesContent = nullptr;
    m_devicesNotice = nullptr;

    if (inventory && !inventory->devices.isEmpty()) {
        auto* rows = new SettingsRows;
        const std::optional<QString> thisID =
            m_model.device() ? std::optional<QString>(m_model.device()->id) : std::nullopt;
        for (const auto& device : inventory->devices) {
            const QString id = device.id;
            rows->addRow(makeDeviceRow(device, thisID && *thisID == id, [this, id] { openDevice(id); }));
        }
        m_devicesContent = rows;
        m_devicesLayout->addWidget(rows);
    } else if (!inventory && !failed) {
        auto* spinner = new ProgressSpinner(20);
        auto* holder = new QWidget;
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 8, 0, 8);
        line->addStretch(1);
        line->addWidget(spinner);
        line->addStretch(1);
        m_devicesContent = holder;
        m_devicesLayout->addWidget(holder);
    }
    if (failed) {
        auto* retry = new WorkspaceButton(QStringLiteral("Try Again"), WorkspaceButtonRole::standard);
        retry->setObjectName(QStringLiteral("devicesRetry"));
        retry->setEnabled(idle && !m_model.hasPendingCheckIn());
        connect(retry, &QPushButton::clicked, this, [this] { startRefresh(); });
        m_devicesRetry = retry;
        auto* notice = new SettingsNotice(inventory ? QStringLiteral("Couldn't refresh devices")
                                                    : QStringLiteral("Couldn't load devices"),
                                          std::nullopt, QStringLiteral("exclamationmark.triangle.fill"),
                                          Appearance::shared().systemOrange(), retry);
        notice->setObjectName(QStringLiteral("devicesNotice"));
        m_devicesNotice = notice;
        m_devicesLayout->addWidget(notice);
    }
}

void AccountSettingsView::renderNotice()
{
    const auto& notice = m_model.notice();
    if (!notice) {
        if (m_noticeAlert) {
            // Cleared elsewhere: the alert goes, outside of its own handlers.
            QPointer<QMessageBox> alert = m_noticeAlert;
            m_noticeAlert = nullptr;
            QTimer::singleShot(0, alert, [alert] {
                if (alert)
                    alert->close();
            });
        }
        return;
    }
    if (m_noticeAlert) {
        m_noticeAlert->setWindowTitle(notice->title);
        m_noticeAlert->setText(notice->title);
        m_noticeAlert->setInformativeText(notice->text);
        DesignAlert::style(*m_noticeAlert);
        return;
    }
    if (!isVisible())
        return;
    auto* alert = plainAlert(this, QStringLiteral("accountNoticeAlert"), notice->title, notice->text);
    alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    DesignAlert::style(*alert);
    connect(alert, &QMessageBox::finished, this, [this, alert] {
        if (m_noticeAlert == alert)
            m_noticeAlert = nullptr;
        m_model.setNotice(std::nullopt);
    });
    m_noticeAlert = alert;
    alert->open();
}

} // namespace orlentis
