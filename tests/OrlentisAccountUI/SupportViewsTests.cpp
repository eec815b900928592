#include "OrlentisAccountUI/DiagnosticsPanel.h"
#include "OrlentisAccountUI/SendSupportModel.h"
#include "OrlentisAccountUI/SendSupportView.h"
#include "OrlentisAccountUI/SupportSettingsView.h"

#include "CameraSupport/FileLogWriter.h"
#include "NimbraCore/NimbraError.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/SettingsToggleRow.h"
#include "Platform/DefaultsDatabase.h"
#include "Support/SettingsFileConditions.h"
#include "Support/TestEnvironment.h"
#include "OrlentisDesign/ToggleSwitch.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/SettingsRowLabel.h"

#include <QAbstractButton>
#include <QCoro/QCoroTimer>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLabel>
#include <QTest>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace orlentis;
using nimbra::Date;
using orlentis::test::waitUntil;

namespace {

struct Fixture {
    std::optional<StoredAccount> account;
    bool logging = false;
    QString logFolder;
    std::optional<QString> failWith;
    QStringList archivesSeen;
    int submissions = 0;
    bool holdSubmission = false;
    bool releaseSubmission = false;
};

QByteArray logLine(Date date, const QByteArray& message)
{
    return "[INFO] [test] " + FileLogWriter::logTimestamp(date, QTimeZone::utc()).toUtf8() + " " + message + "\n";
}

SupportHost makeHost(Fixture& fixture, std::shared_ptr<DefaultsDatabase> defaults)
{
    SupportHost host;
    host.account = [&fixture] { return fixture.account; };
    host.supportReport = [] { return QStringLiteral("Device ID: DEVICE\nAccount: not signed in"); };
    host.submitDiagnostics = [&fixture](QString archive, QString, QString) -> QCoro::Task<SupportHost::Submission> {
        ++fixture.submissions;
        fixture.archivesSeen.append(archive);
        while (fixture.holdSubmission && !fixture.releaseSubmission)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        if (fixture.failWith)
            co_return std::unexpected(nimbra::NimbraError::status(503).errorDescription());
        co_return nimbra::DiagnosticReceipt{.id = QStringLiteral("T1"), .reference = QStringLiteral("SUP-4821-KQ"),
                                            .receivedAt = QStringLiteral("2026-12-14T03:00:00Z")};
    };
    host.acceptsDiagnostics = [] { return true; };
    host.identity = nimbra::ClientIdentity{.bundleID = QStringLiteral("com.tessmor.Orlentis"),
                                           .version = QStringLiteral("1.4.2"),
                                           .build = QStringLiteral("812"),
                                           .channel = nimbra::DistributionChannel::direct()};
    host.defaults = std::move(defaults);
    host.logs = [&fixture] { return SupportArchive::Logs::inFolder(fixture.logFolder); };
    host.isFileLoggingEnabled = [&fixture] { return fixture.logging; };
    host.setFileLoggingEnabled = [&fixture](bool on) -> std::expected<void, QString> {
        fixture.logging = on;
        return {};
    };
    return host;
}

class SupportViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        defaults = *DefaultsDatabase::open(orlentis::test::temporaryHome() + QStringLiteral("/defaults.sqlite"));
        fixture.logFolder = orlentis::test::temporaryHome() + QStringLiteral("/logs");
        QDir().mkpath(fixture.logFolder);
    }

    void writeLog(const QByteArray& bytes)
    {
        QFile file(fixture.logFolder + QStringLiteral("/orlentis-2026-12-14.log"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write(bytes);
    }

    Fixture fixture;
    std::shared_ptr<DefaultsDatabase> defaults;
};

void grab(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("ORLENTIS_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Appearance::shared().setColorSchemeOverride(scheme);
        QApplication::setPalette(Appearance::standardPalette(scheme));
        QApplication::processEvents();
        for (const int ratio : {1, 2}) {
            QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            widget->render(&image);
            image.save(QStringLiteral("%1/%2-%3@%4x.png")
                           .arg(folder, name, scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"))
                           .arg(ratio));
        }
    }
    Appearance::shared().setColorSchemeOverride(std::nullopt);
}

} // namespace

TEST_F(SupportViewsTest, SendNeedsADescriptionAndAValidOrEmptyAddress)
{
    SendSupportModel model(makeHost(fixture, defaults));
    EXPECT_FALSE(model.canSend());
    model.setDescription(QStringLiteral("  \n\t "));
    EXPECT_FALSE(model.canSend());
    model.setDescription(QStringLiteral("The stream froze."));
    EXPECT_TRUE(model.canSend());
    model.setEmail(QStringLiteral("pat@"));
    EXPECT_FALSE(model.canSend());
    EXPECT_TRUE(model.showsEmailWarning());
    model.setEmail(QStringLiteral("  pat@example.com "));
    EXPECT_TRUE(model.canSend());
    // The address is kept for the next form.
    SendSupportModel next(makeHost(fixture, defaults));
    EXPECT_EQ(next.email(), QStringLiteral("  pat@example.com "));
    EXPECT_TRUE(next.description().isEmpty());
}

// An address that could not be remembered stays in the field (this report is sent with it), and
// the form says under it why the next one will not offer it; a later saved address clears that.
TEST_F(SupportViewsTest, AReplyAddressThatCouldNotBeSavedStaysTypedAndSaysWhy)
{
    test::fillToLimit(*defaults);
    SendSupportView form(makeHost(fixture, defaults), [] {});
    form.resize(760, 1100);
    form.show();
    auto* field = form.findChild<QLineEdit*>(QStringLiteral("replyEmail"));
    auto* note = form.findChild<QLabel*>(QStringLiteral("replyEmailSaveNote"));
    ASSERT_TRUE(field);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("pat@example.com"));
    EXPECT_EQ(field->text(), QStringLiteral("pat@example.com"));
    EXPECT_EQ(form.model()->email(), QStringLiteral("pat@example.com"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("The reply email could not be saved: the disk is full."));
    EXPECT_TRUE(SendSupportModel(makeHost(fixture, defaults)).email().isEmpty());
    grab(&form, QStringLiteral("send-logs-email-not-saved"));

    defaults->limitPageCount(1 << 30);
    QTest::keyClick(field, Qt::Key_M);
    EXPECT_FALSE(note->isVisible());
    EXPECT_EQ(SendSupportModel(makeHost(fixture, defaults)).email(), QStringLiteral("pat@example.comm"));
}

TEST_F(SupportViewsTest, CutsALongDescriptionAndCountsFromTheThreshold)
{
    SendSupportModel model(makeHost(fixture, defaults));
    model.setDescription(QString(3200, u'a'));
    EXPECT_FALSE(model.counterText().has_value());
    model.setDescription(QString(3201, u'a'));
    EXPECT_EQ(model.counterText(), QStringLiteral("3,201 / 4,000"));
    model.setDescription(QString(3999, u'a') + QStringLiteral("\U0001F600"));
    EXPECT_EQ(model.description().size(), 3999);
}

TEST_F(SupportViewsTest, DescribesThePreviewOfTheSavedLogs)
{
    const Date now = Date::now();
    SendSupportModel model(makeHost(fixture, defaults));
    model.refreshPreview();
    ASSERT_TRUE(waitUntil([&] { return model.previewState() == SendSupportModel::PreviewState::ready; }));
    EXPECT_TRUE(model.logsSubtitle().startsWith(QStringLiteral("No saved log entries in this timeframe")));
    fixture.logging = true;
    EXPECT_TRUE(model.logsSubtitle().startsWith(QStringLiteral("No log entries in this timeframe yet.")));

    writeLog(logLine(now.addingSeconds(-10), "one"));
    model.refreshPreview();
    ASSERT_TRUE(waitUntil([&] { return model.previewState() == SendSupportModel::PreviewState::ready; }));
    EXPECT_EQ(model.logsSubtitle(), QStringLiteral("1 entry (50 bytes) and a device report are included. Logs can "
                                                   "contain camera addresses. Passwords and camera media are never "
                                                   "included."));
    // Two changes in a row: only the newest read is shown.
    writeLog(logLine(now.addingSeconds(-7000), "two hours ago"));
    model.setTimeframe(LogTimeframe::allSaved);
    model.setTimeframe(LogTimeframe::last4Hours);
    // No "checking" check here: a read that finishes before it is awaited completes at once.
    ASSERT_TRUE(waitUntil([&] { return model.previewState() == SendSupportModel::PreviewState::ready; }));
    EXPECT_EQ(model.previewSummary().entryCount, 2);

    EXPECT_EQ(SendSupportModel::byteCountText(SupportArchive::maximumLogBytes), QStringLiteral("8.4 MB"));
    EXPECT_EQ(SendSupportModel::byteCountText(680), QStringLiteral("680 bytes"));
    EXPECT_EQ(SendSupportModel::byteCountText(1'200'000), QStringLiteral("1.2 MB"));
}

TEST_F(SupportViewsTest, NamesTheAccountAndFillsTheReplyAddressFromIt)
{
    SendSupportModel model(makeHost(fixture, defaults));
    EXPECT_EQ(model.accountValue(), QStringLiteral("Not signed in"));
    EXPECT_TRUE(model.replySubtitle().startsWith(QStringLiteral("The report is not linked")));
    StoredAccount account;
    account.accountID = QStringLiteral("A1");
    account.token = QStringLiteral("T");
    account.email = QStringLiteral("pat@example.com");
    fixture.account = account;
    EXPECT_EQ(model.accountValue(), QStringLiteral("pat@example.com"));
    model.prefillEmail();
    EXPECT_EQ(model.email(), QStringLiteral("pat@example.com"));
    fixture.account->token.clear();
    EXPECT_EQ(model.accountValue(), QStringLiteral("Session expired"));
    EXPECT_EQ(model.replySubtitle(), QStringLiteral("Sign in again on the Account page to link reports to your account."));
}

TEST_F(SupportViewsTest, SendsAndRemovesTheArchiveWhateverTheOutcome)
{
    writeLog(logLine(Date::now().addingSeconds(-5), "open rtsp://u:p@cam/live"));
    for (const bool fails : {true, false}) {
        fixture.failWith = fails ? std::optional<QString>(QStringLiteral("x")) : std::nullopt;
        SendSupportModel model(makeHost(fixture, defaults));
        model.setDescription(QStringLiteral("It froze."));
        model.send();
        EXPECT_EQ(model.sendState(), SendSupportModel::SendState::sending);
        ASSERT_TRUE(waitUntil([&] { return !model.isSending(); }));
        ASSERT_FALSE(fixture.archivesSeen.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(fixture.archivesSeen.last()).absolutePath()));
        if (fails) {
            EXPECT_EQ(model.sendState(), SendSupportModel::SendState::failed);
            EXPECT_EQ(model.failure(), QStringLiteral("The service is not available right now. Try again later."));
        } else {
            EXPECT_EQ(model.sendState(), SendSupportModel::SendState::sent);
            EXPECT_EQ(model.receiptReference(), QStringLiteral("SUP-4821-KQ"));
            EXPECT_FALSE(model.canSend());
        }
    }
}

TEST_F(SupportViewsTest, DiagnosticsStatusTexts)
{
    EXPECT_EQ(DiagnosticsPanel::statusText(false, std::nullopt, 0),
              QStringLiteral("Turn this on, reproduce the problem, then send the logs. Logging turns off by itself "
                             "after 24 hours."));
    EXPECT_EQ(DiagnosticsPanel::statusText(false, std::nullopt, 1'200'000),
              QStringLiteral("Logging is off. 1.2 MB saved from earlier, kept for 2 days."));
    EXPECT_EQ(DiagnosticsPanel::statusText(true, std::nullopt, 1'200'000),
              QStringLiteral("Logging is off. 1.2 MB saved from earlier, kept for 2 days."));
    const QString on = DiagnosticsPanel::statusText(true, Date::now(), 1'200'000);
    EXPECT_TRUE(on.startsWith(QStringLiteral("Saving logs until ")));
    EXPECT_TRUE(on.endsWith(QStringLiteral(", when logging turns off by itself. 1.2 MB saved.")));
    EXPECT_EQ(DiagnosticsPanel::channelTitle(nimbra::DistributionChannel::direct()), QStringLiteral("Direct Download"));
    EXPECT_EQ(DiagnosticsPanel::channelTitle({QStringLiteral("beta")}), QStringLiteral("Unknown"));
}

// Switched on with the disk full, the switch goes back to what is stored and says why in a
// person's words, through the shared file log writer over a real settings file.
TEST_F(SupportViewsTest, ASwitchThatCouldNotBeSavedReturnsToItsStoredStateWithTheReason)
{
    test::fillToLimit(*defaults);
    FileLogWriter writer(defaults, nimbra::WallClock::system());
    SupportHost host = makeHost(fixture, defaults);
    host.isFileLoggingEnabled = [&writer] { return writer.isEnabled(); };
    host.setFileLoggingEnabled = [&writer](bool on) { return writer.setEnabled(on); };
    DiagnosticsPanel panel(host, [] {});
    panel.resize(640, 200);
    panel.show();
    panel.toggleRow()->toggle()->click();
    EXPECT_FALSE(panel.toggleRow()->isOn());
    EXPECT_FALSE(writer.isEnabled());
    ASSERT_TRUE(panel.toggleRow()->label()->detailLabel());
    EXPECT_EQ(panel.toggleRow()->label()->detailLabel()->text(), QStringLiteral("Logging could not be turned on: the disk is full."));
    grab(&panel, QStringLiteral("diagnostics-switch-refused"));

    defaults->limitPageCount(1 << 30);
    panel.toggleRow()->toggle()->click();
    EXPECT_TRUE(panel.toggleRow()->isOn());
    EXPECT_TRUE(writer.isEnabled());
    EXPECT_NE(panel.toggleRow()->label()->detailLabel()->text(), QStringLiteral("Logging could not be turned on: the disk is full."))
        << "the reason goes once the switch was saved";
}

TEST_F(SupportViewsTest, PaneOpensAndClosesTheFormAndShowsEveryState)
{
    writeLog(logLine(Date::now().addingSeconds(-5), "open rtsp://u:p@cam/live"));
    SupportSettingsView pane(makeHost(fixture, defaults));
    pane.resize(760, 900);
    pane.show();
    ASSERT_TRUE(waitUntil([&] {
        auto* panel = pane.findChild<DiagnosticsPanel*>();
        return panel && panel->savedBytes().has_value();
    }));
    grab(&pane, QStringLiteral("support-pane"));

    auto* row = pane.findChild<QAbstractButton*>(QStringLiteral("sendLogsRow"));
    ASSERT_NE(row, nullptr);
    row->click();
    ASSERT_TRUE(pane.isSendingLogs());
    SendSupportView* form = pane.sendSupportView();
    ASSERT_NE(form, nullptr);
    form->resize(760, 1100);
    auto* editor = form->findChild<QPlainTextEdit*>(QStringLiteral("descriptionEditor"));
    editor->setPlainText(QStringLiteral("The front door camera freezes after about a minute, then shows a grey tile."));
    ASSERT_TRUE(waitUntil([&] { return form->model()->previewState() == SendSupportModel::PreviewState::ready; }));
    grab(form, QStringLiteral("send-logs-editing"));

    fixture.holdSubmission = true;
    fixture.failWith = QStringLiteral("x");
    form->model()->send();
    ASSERT_TRUE(waitUntil([&] { return fixture.submissions == 1; }));
    grab(form, QStringLiteral("send-logs-sending"));
    fixture.releaseSubmission = true;
    ASSERT_TRUE(waitUntil([&] { return !form->model()->isSending(); }));
    grab(form, QStringLiteral("send-logs-failed"));

    fixture.holdSubmission = false;
    fixture.failWith.reset();
    form->model()->send();
    ASSERT_TRUE(waitUntil([&] { return form->model()->receiptReference().has_value(); }));
    grab(form, QStringLiteral("send-logs-sent"));
    EXPECT_FALSE(editor->isEnabled());

    auto* done = form->findChild<QAbstractButton*>(QStringLiteral("doneButton"));
    ASSERT_NE(done, nullptr);
    done->click();
    EXPECT_FALSE(pane.isSendingLogs());
    ASSERT_TRUE(waitUntil([&] { return pane.sendSupportView() == nullptr; }));
}

// The form's keys: Tab leaves the description as it leaves every field, Return in the reply
// field sends while Send is on and does nothing while it is off, Escape goes back to Support.
TEST_F(SupportViewsTest, TheFormsKeysSendFromTheReplyFieldAndGoBackOnEscape)
{
    int closed = 0;
    SendSupportView view(makeHost(fixture, defaults), [&] { ++closed; });
    view.resize(720, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.activateWindow();
    auto* description = view.findChild<QPlainTextEdit*>(QStringLiteral("descriptionEditor"));
    auto* email = view.findChild<QLineEdit*>(QStringLiteral("replyEmail"));
    ASSERT_TRUE(description && email);

    description->setFocus();
    QTest::keyClick(description, Qt::Key_Tab);
    EXPECT_FALSE(description->toPlainText().contains(u'\t'));
    EXPECT_FALSE(description->hasFocus());

    // Send is off without a description: Return sends nothing.
    email->setFocus();
    QTest::keyClick(email, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(fixture.archivesSeen.isEmpty());

    description->setPlainText(QStringLiteral("The stream froze."));
    QTest::keyClick(email, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !fixture.archivesSeen.isEmpty(); })) << "Return did not send";
    EXPECT_EQ(closed, 0);

    // Escape from a field goes back, as the header's Support button does.
    auto* again = new SendSupportView(makeHost(fixture, defaults), [&] { ++closed; });
    again->show();
    auto* field = again->findChild<QPlainTextEdit*>(QStringLiteral("descriptionEditor"));
    ASSERT_TRUE(field);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
    delete again;
}
