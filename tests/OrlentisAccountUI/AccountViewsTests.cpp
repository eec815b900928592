#include "OrlentisAccountUI/AccountSettingsView.h"
#include "OrlentisAccountUI/DeviceViews.h"
#include "OrlentisAccountUI/OurAppsSettingsView.h"

#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/SettingsButtonRow.h"
#include "OrlentisDesign/SettingsNotice.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspacePill.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "Platform/DefaultsDatabase.h"
#include "Support/FakeServiceServer.h"
#include "Support/FileSizeLimit.h"
#include "Support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

using namespace orlentis;
using orlentis::test::FakeAnswer;
using orlentis::test::FakeServiceServer;
using orlentis::test::waitUntil;

namespace {

const QString kThisID = QString(43, u'D');
const StoredAccount kDana{.accountID = "ACCOUNT-0001", .token = "TOKEN", .appleUserID = "U1",
                          .email = "dana@example.com", .name = "Dana Whitfield"};

DeviceInventory inventory()
{
    return DeviceInventory{.asOf = "2026-12-14T12:00:00Z",
                           .devices = {{.id = kThisID, .name = "Desk", .platform = "Linux", .model = "m"},
                                       {.id = QString(43, u'P'), .name = "<b>Dana's iPhone</b>", .platform = "iPhone",
                                        .model = "m", .lastSeenAt = "2026-12-13T12:00:00Z"}}};
}

class AccountViewsTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = DefaultsDatabase::open(orlentis::test::temporaryHome() + QStringLiteral("/defaults.sqlite"));
        ASSERT_TRUE(opened);
        defaults = *opened;
        model = makeModel(false);
        server.setFallback(FakeAnswer::json(500, "{}"));
    }

    // `network`: whether the model talks to the fake service at all.
    std::unique_ptr<AccountModel> makeModel(bool network) const
    {
        BackendConfiguration configuration = BackendConfiguration::production();
        configuration.nimbra.baseURL = server.baseURL();
        return std::make_unique<AccountModel>(AccountModel::Services{
            .client = BackendClient(configuration, nimbra::ClientIdentity{.bundleID = "com.tessmor.Orlentis",
                                                                          .version = "1.2", .build = "7",
                                                                          .channel = {"direct"}}),
            .store = std::make_shared<InMemoryAccountStore>(),
            .defaults = defaults,
            .device = DeviceDescription{.id = kThisID, .model = "Linux", .osVersion = "12", .locale = "en_US",
                                        .name = "Desk"},
            .systemDeviceName = QStringLiteral("frontdesk"),
            .networkEnabled = network,
        });
    }

    int requestsTo(const QByteArray& path) const
    {
        return int(std::count_if(server.requests().cbegin(), server.requests().cend(),
                                 [&](const auto& request) { return request.target == "/orlentis/v1/" + path; }));
    }

    std::unique_ptr<AccountSettingsView> show()
    {
        auto view = std::make_unique<AccountSettingsView>(*model);
        view->resize(760, 900);
        view->show();
        QCoreApplication::processEvents();
        view->renderNow();
        return view;
    }

    // The view applies the model now; widgets it replaced are gone and new ones shown.
    static void settle(AccountSettingsView& view)
    {
        view.renderNow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    static bool shown(QWidget* widget) { return widget && widget->isVisible(); }

    FakeServiceServer server;
    std::shared_ptr<DefaultsDatabase> defaults;
    std::unique_ptr<AccountModel> model;
};

} // namespace

TEST(DeviceText, SymbolsDatesInitialsAndDetails)
{
    using namespace deviceText;
    for (const auto& [platform, symbol] : QList<std::pair<QString, QString>>{{"Mac", "laptopcomputer"},
                                                                             {"iPhone", "iphone"},
                                                                             {"iPad", "ipad"},
                                                                             {"Apple TV", "appletv"},
                                                                             {"Apple Vision Pro", "visionpro"},
                                                                             {"mac", "display"},
                                                                             {"Linux", "display"}})
        EXPECT_EQ(deviceSymbol(platform), symbol) << platform.toStdString();

    const nimbra::Date now = nimbra::Date::fromSecondsSince1970(1'800'000'000);
    for (const auto& [offset, text] : QList<std::pair<double, QString>>{{0, "now"},
                                                                       {-0.5, "now"},
                                                                       {-1, "1 second ago"},
                                                                       {-59, "59 seconds ago"},
                                                                       {-60, "1 minute ago"},
                                                                       {-3 * 3600, "3 hours ago"},
                                                                       {-86'400, "yesterday"},
                                                                       {-3 * 86'400, "3 days ago"},
                                                                       {-7 * 86'400, "last week"},
                                                                       {-15 * 86'400, "2 weeks ago"},
                                                                       {-40 * 86'400, "last month"},
                                                                       {-100 * 86'400, "3 months ago"},
                                                                       {-400 * 86'400, "last year"},
                                                                       {-800 * 86'400, "2 years ago"},
                                                                       {86'400, "tomorrow"},
                                                                       {2 * 3600, "in 2 hours"}})
        EXPECT_EQ(relativeDate(now.addingSeconds(offset), now), text) << offset;

    for (const auto& [name, initials] : QList<std::pair<QString, std::optional<QString>>>{
             {"Dana Whitfield", "DW"},
             {"dana", "D"},
             {"Anna Maria de la Cruz", "AC"},
             {"", std::nullopt},
             {"  ", std::nullopt},
             {"42 !", std::nullopt},
             {"Émile Zola", "ÉZ"}})
        EXPECT_EQ(avatarInitials(name), initials) << name.toStdString();

    const DeviceInventory::Device seen{.id = "X", .name = "n", .platform = "iPad", .lastSeenAt = "2026-12-13T12:00:00Z"};
    const DeviceInventory::Device unseen{.id = "X", .name = "n", .platform = "iPad", .lastSeenAt = "soon"};
    const nimbra::Date later = *seen.lastSeenDate();
    EXPECT_EQ(rowDetail(seen, true, later), "This device");
    EXPECT_EQ(rowDetail(seen, false, later.addingSeconds(86'400)), "Seen yesterday");
    EXPECT_EQ(rowDetail(unseen, false, later), "iPad");
    EXPECT_EQ(pageSubtitle(seen, true, later), "iPad · This device");
    EXPECT_EQ(pageSubtitle(seen, false, later.addingSeconds(120)), "iPad · Seen 2 minutes ago");
}

TEST_F(AccountViewsTests, EachAccountStateShowsItsSections)
{
    struct Case {
        const char* name;
        std::optional<StoredAccount> account;
        QString title;
        bool signIn, signOut, expiredLine, devices, deletion;
        QString pill;
    };
    StoredAccount expired = kDana;
    expired.token.clear();
    StoredAccount unnamed = kDana;
    unnamed.name.clear();
    unnamed.email.clear();
    const QList<Case> cases{
        {"signed out", std::nullopt, "Sign in to Orlentis", true, false, false, false, false, {}},
        {"expired", expired, "Dana Whitfield", true, true, true, false, false, "Session expired"},
        {"signed in", kDana, "Dana Whitfield", false, true, false, true, true, "Signed in with Apple"},
        {"no name or e-mail", unnamed, "Signed in with Apple", false, true, false, true, true, "Signed in with Apple"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->persist(c.account);
        auto view = show();
        auto* title = view->findChild<DesignLabel*>(QStringLiteral("accountTitle"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), c.title);
        EXPECT_EQ(title->textFormat(), Qt::PlainText);
        EXPECT_EQ(shown(view->signInButton()), c.signIn);
        EXPECT_EQ(shown(view->signOutButton()), c.signOut);
        EXPECT_EQ(shown(view->devicesPanel()), c.devices);
        EXPECT_EQ(shown(view->deletePanel()), c.deletion);
        EXPECT_TRUE(shown(view->nameEditor()));
        const auto lines = view->findChildren<DesignLabel*>();
        EXPECT_EQ(std::any_of(lines.begin(), lines.end(),
                              [](DesignLabel* l) {
                                  return l->isVisible() && l->text() == u"Sign in again to manage your account.";
                              }),
                  c.expiredLine);
        auto* pill = view->findChild<WorkspacePill*>(QStringLiteral("accountPill"));
        EXPECT_EQ(shown(pill) ? pill->title() : QString(), c.pill);
        auto* subtitle = view->findChild<DesignLabel*>(QStringLiteral("accountSubtitle"));
        EXPECT_EQ(shown(subtitle), !c.account || c.account->name == kDana.name);
    }
}

TEST_F(AccountViewsTests, TheDeviceListShowsLoadingFailureAndRows)
{
    model->persist(kDana);
    auto view = show();
    // No inventory, no failure: loading.
    EXPECT_TRUE(view->devicesPanel()->findChild<ProgressSpinner*>());
    EXPECT_EQ(view->devicesNotice(), nullptr);

    QCoro::waitFor(model->loadInventory()); // the service answers 500
    settle(*view);
    auto* notice = qobject_cast<SettingsNotice*>(view->devicesNotice());
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->titleLabel()->text(), "Couldn't load devices");
    EXPECT_FALSE(view->devicesPanel()->findChild<ProgressSpinner*>());

    model->adoptInventory(inventory(), kDana.token);
    settle(*view);
    notice = qobject_cast<SettingsNotice*>(view->devicesNotice());
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->titleLabel()->text(), "Couldn't refresh devices");
    QList<QString> rows;
    for (auto* row : view->findChildren<SettingsButtonRow*>(QStringLiteral("deviceRow"))) {
        if (row->isVisible())
            rows << row->accessibleName();
    }
    // In the inventory's order; a device's name is shown as it is, never as markup.
    EXPECT_EQ(rows, (QList<QString>{"Desk", "<b>Dana's iPhone</b>"}));
    for (auto* label : view->devicesPanel()->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
}

TEST_F(AccountViewsTests, DevicePagesForThisOtherAndARemovedDevice)
{
    model->persist(kDana);
    model->adoptInventory(inventory(), kDana.token);
    auto view = show();
    const auto header = [&] {
        auto* found = view->devicePage()->findChild<WorkspacePageHeader*>();
        return found ? found->titleLabel()->text() : QString();
    };

    view->openDevice(kThisID);
    EXPECT_EQ(header(), "Desk");
    EXPECT_FALSE(view->devicePage()->removeButton());
    EXPECT_TRUE(view->devicePage()->findChild<DeviceNameEditor*>());

    view->openDevice(QString(43, u'P'));
    EXPECT_EQ(header(), "<b>Dana's iPhone</b>");
    ASSERT_TRUE(view->devicePage()->removeButton());
    EXPECT_TRUE(view->devicePage()->removeButton()->isEnabled());
    view->devicePage()->removeButton()->click();
    ASSERT_TRUE(view->devicePage()->confirmation());
    EXPECT_EQ(view->devicePage()->confirmation()->defaultButton()->text(), "Cancel");
    view->devicePage()->confirmation()->reject();

    // Removed elsewhere: the open page says so and offers the way back.
    DeviceInventory fewer = inventory();
    fewer.asOf = "2026-12-14T13:00:00Z";
    fewer.devices.removeLast();
    model->adoptInventory(fewer, kDana.token);
    ASSERT_TRUE(waitUntil([&] { return header() == u"Device Removed"; }));
    view->closeDevice();
    EXPECT_FALSE(view->openDeviceID());
    EXPECT_TRUE(view->accountPage()->isVisible());
}

TEST_F(AccountViewsTests, TheNameEditorOffersSaveOnlyForANewValidName)
{
    auto view = show();
    DeviceNameEditor* editor = view->nameEditor();
    EXPECT_EQ(editor->field()->placeholderText(), "frontdesk");
    EXPECT_FALSE(editor->saveButton()->isVisible());

    editor->field()->setText(QStringLiteral("Reception"));
    EXPECT_TRUE(editor->saveButton()->isVisible());
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    editor->save();
    ASSERT_TRUE(waitUntil([&] { return model->customDeviceName() == u"Reception"; }));
    EXPECT_FALSE(editor->saveButton()->isVisible());

    editor->field()->setText(QStringLiteral("  Reception  ")); // the same name once trimmed
    EXPECT_FALSE(editor->saveButton()->isVisible());

    editor->field()->setText(QStringLiteral("Front\u0007desk"));
    EXPECT_TRUE(editor->saveButton()->isVisible());
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    EXPECT_FALSE(editor->messageLabel()->text().isEmpty());

    // A name applied elsewhere replaces what is being typed.
    QCoro::waitFor(model->renameThisDevice(QStringLiteral("Lobby")));
    EXPECT_EQ(editor->field()->text(), "Lobby");
}

// A name whose save failed is said, and the stored name stays this computer's name.
TEST_F(AccountViewsTests, ANameThatCouldNotBeSavedIsSaid)
{
    auto view = show();
    DeviceNameEditor* editor = view->nameEditor();
    editor->field()->setText(QStringLiteral("Reception"));
    {
        const orlentis::test::FileSizeLimit full;
        editor->save();
    }
    ASSERT_TRUE(waitUntil([&] { return model->notice().has_value(); }));
    EXPECT_EQ(model->notice()->title.toStdString(), "Name Not Saved");
    EXPECT_EQ(model->notice()->text.toStdString(),
              "This computer's name could not be saved: the settings file cannot grow past the file size limit set for Orlentis (ulimit -f).");
    EXPECT_EQ(model->customDeviceName(), QString());
}

TEST_F(AccountViewsTests, TheNameEditorKeepsATypedNameWhenTheFieldOrThePageIsLeft)
{
    auto view = show();
    DeviceNameEditor* editor = view->nameEditor();
    QLineEdit* field = editor->field();
    const auto sendFocus = [&](QEvent::Type type) {
        QFocusEvent event(type, Qt::TabFocusReason);
        QApplication::sendEvent(field, &event);
    };
    struct Case {
        const char* what;
        QString typed;
        std::function<void()> leave;
        QString kept;
    };
    const Case cases[] = {
        {"Tab to the next control", QStringLiteral("Reception"), [&] { sendFocus(QEvent::FocusOut); }, QStringLiteral("Reception")},
        {"another page", QStringLiteral("Lobby"), [&] { view->hide(); }, QStringLiteral("Lobby")},
        // A refused name stays in the field with its sentence and is not kept.
        {"a refused name", QStringLiteral("Front\u2028desk"), [&] { sendFocus(QEvent::FocusOut); }, QStringLiteral("Lobby")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->show();
        sendFocus(QEvent::FocusIn);
        field->selectAll();
        // A line separator cannot be typed as a key: it arrives pasted.
        if (c.typed.contains(u'\u2028'))
            field->insert(c.typed);
        else
            QTest::keyClicks(field, c.typed);
        c.leave();
        EXPECT_TRUE(waitUntil([&] { return model->customDeviceName() == c.kept; }));
        EXPECT_TRUE(waitUntil([&] { return model->activity() == AccountModel::Activity::idle; }));
    }
    EXPECT_EQ(editor->messageLabel()->text(), QStringLiteral("Remove tabs, line breaks, and other control characters."));
}

// The settings workspace deletes the page it leaves: a name that could not be kept comes back
// with the page, with its sentence, instead of going without a word.
TEST_F(AccountViewsTests, ANameThatCannotBeKeptWaitsWithItsSentenceForThePagesNextVisit)
{
    const QString controls = QStringLiteral("Remove tabs, line breaks, and other control characters.");
    const QString refused = QStringLiteral("Front\u2028desk");
    auto view = show();
    view->nameEditor()->field()->setText(refused);
    view->hide();
    view.reset();
    EXPECT_EQ(model->customDeviceName(), QString());

    view = show();
    DeviceNameEditor* editor = view->nameEditor();
    EXPECT_EQ(editor->field()->text(), refused);
    EXPECT_EQ(editor->messageLabel()->text(), controls);
    EXPECT_TRUE(editor->messageLabel()->isVisible());
    EXPECT_TRUE(editor->saveButton()->isVisible());
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    EXPECT_EQ(editor->saveButton()->toolTip(), controls);
    EXPECT_EQ(editor->saveButton()->accessibleDescription(), controls);

    // Corrected, it is kept as the page goes, and the next visit shows the name in use.
    editor->field()->setText(QStringLiteral("Lobby"));
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    EXPECT_EQ(editor->saveButton()->toolTip(), QString());
    EXPECT_EQ(editor->saveButton()->accessibleDescription(), QString());
    view->hide();
    view.reset();
    ASSERT_TRUE(waitUntil([&] { return model->customDeviceName() == u"Lobby"; }));
    ASSERT_TRUE(waitUntil([&] { return model->activity() == AccountModel::Activity::idle; }));
    view = show();
    EXPECT_EQ(view->nameEditor()->field()->text(), QStringLiteral("Lobby"));
    EXPECT_EQ(model->unsavedDeviceName(), std::nullopt);
}

// A name typed while the account is busy waits, Save saying why, and comes back with the page.
TEST_F(AccountViewsTests, ANameTypedWhileTheAccountIsBusyWaitsForThePagesNextVisit)
{
    model = makeModel(true);
    model->persist(kDana);
    // The account service takes the first rename and never answers: the account stays busy.
    server.setHandler([](const orlentis::test::CapturedRequest& request) {
        return request.target.endsWith("devices/rename") ? FakeAnswer{.stall = true} : FakeAnswer::json(500, "{}");
    });
    auto view = show();
    DeviceNameEditor* editor = view->nameEditor();
    editor->field()->setText(QStringLiteral("Lobby"));
    editor->save();
    ASSERT_TRUE(waitUntil([&] { return model->activity() == AccountModel::Activity::editingDevice; }));
    editor->field()->setText(QStringLiteral("Hall"));
    EXPECT_TRUE(editor->saveButton()->isVisible());
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    EXPECT_EQ(editor->saveButton()->toolTip(), DeviceNameEditor::kBusy);
    EXPECT_EQ(editor->saveButton()->accessibleDescription(), DeviceNameEditor::kBusy);
    view->hide();
    view.reset();
    EXPECT_EQ(model->customDeviceName(), QStringLiteral("Lobby"));

    view = show();
    editor = view->nameEditor();
    EXPECT_EQ(editor->field()->text(), QStringLiteral("Hall"));
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    EXPECT_EQ(editor->saveButton()->toolTip(), DeviceNameEditor::kBusy);
}

TEST_F(AccountViewsTests, TheOverlayNamesTheActionAndTheAlertShowsAndClearsTheNotice)
{
    EXPECT_EQ(AccountActivityOverlay::text(AccountModel::Activity::idle), "");
    EXPECT_EQ(AccountActivityOverlay::text(AccountModel::Activity::signingIn), "Signing in…");
    EXPECT_EQ(AccountActivityOverlay::text(AccountModel::Activity::editingDevice), "Updating device…");
    EXPECT_EQ(AccountActivityOverlay::text(AccountModel::Activity::deleting), "Deleting account…");

    model->setNotice(AccountModel::Notice{"Sign In Failed", "<i>not markup</i>"});
    auto view = show();
    EXPECT_FALSE(view->overlay()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return view->noticeAlert() && view->noticeAlert()->isVisible(); }));
    EXPECT_EQ(view->noticeAlert()->text(), "Sign In Failed");
    EXPECT_EQ(view->noticeAlert()->textFormat(), Qt::PlainText);
    auto* informative = view->noticeAlert()->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_TRUE(informative);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    view->noticeAlert()->buttons().value(0)->click();
    ASSERT_TRUE(waitUntil([&] { return !model->notice(); }));

    // Delete Account… only asks; Cancel is the default and starts nothing.
    model->persist(kDana);
    view->renderNow();
    view->confirmDelete();
    ASSERT_TRUE(view->deleteConfirmation());
    EXPECT_EQ(view->deleteConfirmation()->defaultButton()->text(), "Cancel");
    view->deleteConfirmation()->reject();
    EXPECT_TRUE(model->account());
    EXPECT_TRUE(server.requests().isEmpty());
}

// The page's Refresh command, from F5, Ctrl+R or its button: a check-in, then the device list
// loads again whatever the check-in answered; a press while one runs starts nothing more.
TEST_F(AccountViewsTests, TheRefreshCommandChecksInAndReloadsTheDevices)
{
    model = makeModel(true);
    model->persist(kDana);
    auto view = show();
    ASSERT_TRUE(waitUntil([&] { return requestsTo("licenses") == 1; })) << "showing the page loads the devices";
    ASSERT_TRUE(waitUntil([&] { return view->refreshAction()->isEnabled(); }));
    ASSERT_TRUE(view->accountPage()->findChildren<WorkspaceButton*>().contains(view->refreshButton()));
    EXPECT_EQ(view->refreshAction()->shortcuts(),
              (QList<QKeySequence>{QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}));

    const int checkIns = requestsTo("devices/check-in");
    view->refreshAction()->trigger();
    EXPECT_FALSE(view->refreshButton()->isEnabled()) << "running";
    view->refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return requestsTo("licenses") == 2; }));
    EXPECT_EQ(requestsTo("devices/check-in"), checkIns + 1);
    ASSERT_TRUE(waitUntil([&] { return view->refreshButton()->isEnabled(); }));

    view->refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return requestsTo("licenses") == 3; }));
    EXPECT_EQ(requestsTo("devices/check-in"), checkIns + 2);
}

TEST(OurAppsSettingsView, MarginsAndContentWidth)
{
    for (const auto& [width, margin, content] :
         QList<std::tuple<int, int, int>>{{500, 20, 460}, {1200, 32, 820}, {30, 20, 0}, {600, 32, 536}}) {
        EXPECT_EQ(OurAppsSettingsView::sideMargin(width), margin) << width;
        EXPECT_EQ(OurAppsSettingsView::contentWidth(width), content) << width;
    }
    EXPECT_NE(OurAppsSettingsView::background(true), OurAppsSettingsView::background(false));
}
