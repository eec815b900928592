#include "OrlentisAccountUI/AccountModel.h"
#include "OrlentisAccountUI/DeviceViews.h"
#include "OrlentisAccountUI/EnterpriseAdministration.h"
#include "OrlentisAccountUI/EnterpriseDeviceControls.h"
#include "OrlentisAccountUI/EnterpriseDeviceRow.h"
#include "OrlentisAccountUI/FleetListView.h"

#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/SettingsNotice.h"
#include "OrlentisDesign/SettingsRowLabel.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "Platform/DefaultsDatabase.h"
#include "OrlentisDesign/WidgetRetirement.h"
#include "Support/ControlCrawler.h"
#include "Support/FakeAccountService.h"
#include "Support/TestEnvironment.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequence>
#include <QMessageBox>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace orlentis;
using orlentis::test::CapturedRequest;
using orlentis::test::FakeAccountService;
using orlentis::test::waitUntil;

namespace {

const QString kThisID = QString(43, u'D');
const QString kOrganization = QStringLiteral("ORG-1");

QString isoText(const nimbra::Date& date)
{
    return QDateTime::fromSecsSinceEpoch(qint64(date.secondsSince1970()), Qt::UTC).toString(Qt::ISODate);
}

class FleetViewsTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = DefaultsDatabase::open(orlentis::test::temporaryHome() + QStringLiteral("/fleet-defaults.sqlite"));
        ASSERT_TRUE(opened);
        service.sessionToken = QStringLiteral("SESSION1");
        auto store = std::make_shared<InMemoryAccountStore>();
        ASSERT_TRUE(store->save(StoredAccount{.accountID = "ACCOUNT-0001", .token = "SESSION1", .appleUserID = "U1", .name = "Pat"}));
        BackendConfiguration configuration = BackendConfiguration::production();
        configuration.nimbra.baseURL = service.baseURL();
        model = std::make_unique<AccountModel>(AccountModel::Services{
            .client = BackendClient(configuration, nimbra::ClientIdentity{.bundleID = "com.tessmor.Orlentis", .version = "1.2",
                                                                          .build = "7", .channel = {"direct"}}),
            .store = store,
            .defaults = *opened,
            .device = DeviceDescription{.id = kThisID, .model = "Linux", .osVersion = "12", .locale = "en_US", .name = "Desk"},
            .systemDeviceName = QStringLiteral("Desk"),
            .openURL = [](const QUrl&) { return true; },
        });
    }

    void serveFleet(int count)
    {
        service.fleet = FakeAccountService::fleetOf(count);
        model->enterprise().setOrganizationID(kOrganization);
    }

    QList<CapturedRequest> fleetRequests() const
    {
        QList<CapturedRequest> found;
        for (const auto& request : service.server.requests()) {
            if (request.target.contains("/licenses?"))
                found.append(request);
        }
        return found;
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    static QStringList rowNames(const FleetListView& view)
    {
        QStringList names;
        for (QWidget* row : view.rows())
            names << row->findChild<EnterpriseDeviceRow*>()->label()->titleLabel()->text();
        return names;
    }

    FakeAccountService service;
    std::unique_ptr<AccountModel> model;
};

} // namespace

TEST(EnterpriseDeviceRowText, DetailLineReadsStateSeenAndSerialInOrder)
{
    const nimbra::Date now = nimbra::Date::fromSecondsSince1970(1'800'000'000);
    const auto ago = [&](double hours) { return isoText(now.addingSeconds(-hours * 3600)); };
    struct Case {
        const char* name;
        DeviceInventory::Device device;
        bool isThisDevice;
        QString line;
    };
    const QList<Case> cases{
        {"this device, padded healthy state",
         {.model = "Mac mini", .lastSeenAt = ago(1), .serial = "C02X1", .deploymentState = "  playing \n", .statusAt = ago(0.5)},
         true, "This device · Mac mini · playing · Seen 1 hour ago · C02X1"},
        {"no state", {.model = "Mac mini", .lastSeenAt = ago(3)}, false, "Mac mini · Unknown · Seen 3 hours ago"},
        {"healthy, report 49 h old", {.model = "m", .lastSeenAt = "never", .deploymentState = "Online", .statusAt = ago(49)}, false,
         "m · Unknown"},
        {"healthy, report 47 h old", {.model = "m", .lastSeenAt = "never", .deploymentState = "Online", .statusAt = ago(47)}, false,
         "m · Online"},
        {"a failure stays however old", {.model = "m", .lastSeenAt = ago(24 * 20), .deploymentState = "failed: disk", .statusAt = ago(24 * 20)},
         false, "m · failed: disk · Seen 2 weeks ago"},
        {"unreadable report falls back to last seen", {.model = "m", .lastSeenAt = ago(2), .deploymentState = "ok", .statusAt = "soon"},
         false, "m · ok · Seen 2 hours ago"},
        {"neither date reads", {.model = "m", .lastSeenAt = "x", .deploymentState = "ok", .statusAt = "y"}, false, "m · Unknown"},
        {"empty serial and model", {.model = "", .lastSeenAt = "x", .serial = ""}, false, " · Unknown"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EnterpriseDeviceRow::detailLine(c.device, c.isThisDevice, now).toStdString(), c.line.toStdString()) << c.name;
}

TEST_F(FleetViewsTests, EmptyLoadingAndFailedListsEachSayTheirState)
{
    serveFleet(0);
    FleetListView view(*model, {});
    view.resize(520, 400);
    view.show();
    settle();
    // Nothing of the selected organization loaded yet: neither rows nor "No devices yet.".
    EXPECT_FALSE(view.emptyLabel()->isVisible());

    QCoro::waitFor(model->enterprise().reloadEnterpriseFleet(kOrganization));
    settle();
    EXPECT_TRUE(view.emptyLabel()->isVisible());
    EXPECT_TRUE(view.rows().isEmpty());
    EXPECT_FALSE(view.failureNotice()->isVisible());
    EXPECT_TRUE(view.exportButton()->isEnabled());
    int exports = 0;
    QObject::connect(&view, &FleetListView::exportRequested, [&] { ++exports; });
    view.exportButton()->click();
    EXPECT_EQ(exports, 1);
    view.setWorking(true);
    EXPECT_FALSE(view.exportButton()->isEnabled());
    view.setWorking(false);

    // While the first page loads: only the export button.
    service.fleet = FakeAccountService::fleetOf(2);
    service.fleetDripMs = 2;
    auto loading = model->enterprise().reloadEnterpriseFleet(kOrganization);
    settle();
    EXPECT_FALSE(view.emptyLabel()->isVisible());
    EXPECT_TRUE(view.rows().isEmpty());
    EXPECT_FALSE(view.failureNotice()->isVisible());
    QCoro::waitFor(std::move(loading));
    settle();
    EXPECT_EQ(rowNames(view), (QStringList{"=SUM(A1)", "a,\"b\""}));

    // A failed refresh of an empty list: the notice and no empty text; Try Again brings the rows.
    service.fleetDripMs = 0;
    service.fleetFails = true;
    QCoro::waitFor(model->enterprise().reloadEnterpriseFleet(kOrganization));
    settle();
    EXPECT_TRUE(view.failureNotice()->isVisible());
    EXPECT_EQ(view.failureNotice()->titleLabel()->text(), QStringLiteral("Couldn't refresh devices"));
    EXPECT_FALSE(view.emptyLabel()->isVisible());
    EXPECT_TRUE(view.rows().isEmpty());

    service.fleetFails = false;
    view.retryButton()->click();
    EXPECT_TRUE(model->enterprise().devices().isEmpty()); // emptied before the first page is asked for again
    ASSERT_TRUE(waitUntil([&] { return model->enterprise().devices().size() == 2; }));
    settle();
    EXPECT_EQ(view.rows().size(), 2);
    EXPECT_FALSE(view.failureNotice()->isVisible());

    // An account action under way disables the export.
    auto signingIn = model->startWebSignIn();
    ASSERT_TRUE(waitUntil([&] { return model->waitingForBrowser(); }));
    settle();
    EXPECT_NE(model->activity(), AccountModel::Activity::idle);
    EXPECT_FALSE(view.exportButton()->isEnabled());
    model->cancelSignIn();
    QCoro::waitFor(std::move(signingIn));
    settle();
    EXPECT_TRUE(view.exportButton()->isEnabled());
}

TEST_F(FleetViewsTests, ScrollingToTheEndLoadsEachPageOnceAndTheExportHoldsEveryRow)
{
    serveFleet(250);
    QScrollArea area;
    auto* view = new FleetListView(*model, {});
    area.setWidget(view);
    area.setWidgetResizable(true);
    area.resize(520, 300);
    area.show();
    QCoro::waitFor(model->enterprise().reloadEnterpriseFleet(kOrganization));
    settle();
    ASSERT_EQ(view->rows().size(), 100);
    EXPECT_EQ(fleetRequests().size(), 1); // the last row is out of view

    // Repainting the last row while its page is on its way asks for nothing more.
    for (int page = 2; page <= 3; ++page) {
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
        ASSERT_TRUE(waitUntil([&] { return fleetRequests().size() == page; }));
        view->rows().last()->repaint();
        ASSERT_TRUE(waitUntil([&] { return !model->enterprise().fleetLoading(); }));
        settle();
        EXPECT_EQ(fleetRequests().size(), page);
    }
    ASSERT_EQ(view->rows().size(), 250);
    EXPECT_EQ(QUrlQuery(QString::fromLatin1(fleetRequests()[1].target.mid(fleetRequests()[1].target.indexOf('?') + 1)))
                  .queryItemValue("deviceCursor", QUrl::FullyDecoded),
              QStringLiteral("a+b/c=100"));
    // The end in view with no further page: no request.
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    view->rows().last()->repaint();
    settle();
    EXPECT_EQ(fleetRequests().size(), 3);

    // The section answers the export button by writing the file; Python reads every row shown.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("orlentis-fleet.csv"));
    bool exported = false;
    QObject::connect(view, &FleetListView::exportRequested, [&] {
        exported = QCoro::waitFor(model->enterprise().exportEnterpriseFleet(kOrganization, path));
    });
    view->exportButton()->click();
    ASSERT_TRUE(exported);
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import csv,json,sys; rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8'))); "
                                                       "print(json.dumps(rows))"),
                  path});
    ASSERT_TRUE(python.waitForFinished(60'000));
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    ASSERT_EQ(rows.size(), 251);
    EXPECT_EQ(rows[0].toArray().toVariantList(),
              (QVariantList{"name", "model", "lastSeen", "serial", "deploymentState"}));
    QStringList written;
    for (qsizetype i = 1; i < rows.size(); ++i)
        written << rows[i].toArray().first().toString();
    QStringList shown = rowNames(*view);
    shown[0] = u'\'' + shown[0]; // a formula-like name is written with a leading apostrophe
    EXPECT_EQ(written.join(u'|').toStdString(), shown.join(u'|').toStdString());
}

TEST_F(FleetViewsTests, AFailureAfterSomePagesKeepsTheirRowsAndMarksThisDevice)
{
    serveFleet(5);
    service.fleet[3].insert("id", kThisID);
    service.fleetPageSize = 2;
    QCoro::waitFor(model->enterprise().reloadEnterpriseFleet(kOrganization));
    QCoro::waitFor(model->enterprise().appendEnterpriseFleet(kOrganization, model->enterprise().deviceCursor()));
    ASSERT_EQ(model->enterprise().devices().size(), 4);
    // The third page fails once the end of the list shows.
    service.fleetFails = true;
    QScrollArea area;
    auto* view = new FleetListView(*model, {});
    area.setWidget(view);
    area.setWidgetResizable(true);
    area.resize(520, 900);
    area.show();
    ASSERT_TRUE(waitUntil([&] { return model->enterprise().fleetFailed(); }));
    settle();
    EXPECT_EQ(view->rows().size(), 4);
    EXPECT_TRUE(view->failureNotice()->isVisible());
    EXPECT_GT(view->failureNotice()->y(), view->rows().last()->mapTo(view, QPoint()).y());
    QStringList marked;
    for (QWidget* row : view->rows()) {
        if (row->accessibleName().contains(QStringLiteral("This device")))
            marked << row->property("deviceID").toString();
    }
    EXPECT_EQ(marked, QStringList{kThisID});

    QString opened;
    FleetListView list(*model, [&](const QString& id) { opened = id; });
    static_cast<QAbstractButton*>(list.rows()[1])->click();
    settle();
    EXPECT_EQ(opened, QStringLiteral("FLEET-0001"));
}

TEST_F(FleetViewsTests, UnregisterAsksWithThePlainNameAndOnlyForAnUnblockedDevice)
{
    serveFleet(3);
    service.fleet[1].insert("name", "R&D Mac");
    QCoro::waitFor(model->enterprise().reloadEnterpriseFleet(kOrganization));
    const auto device = model->enterprise().devices()[1];

    DeviceDetailView page(*model, device.id, true, {});
    auto* controls = page.findChild<EnterpriseDeviceControls*>();
    ASSERT_TRUE(controls);
    auto* button = controls->unregisterButton();
    EXPECT_EQ(button->title(), QStringLiteral("Unregister…"));
    EXPECT_FALSE(button->isHidden());
    EXPECT_TRUE(button->isEnabled());

    // No organization selected when the choice is made: nothing is sent.
    button->click();
    QMessageBox* alert = controls->confirmation();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("Unregister R&D Mac?"));
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    auto* action = alert->findChild<QAbstractButton*>(QStringLiteral("confirmUnregister"));
    EXPECT_EQ(action->text(), QStringLiteral("Unregister R&&D Mac"));
    EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty());
    model->enterprise().setOrganizationID(std::nullopt);
    action->click();
    settle();
    EXPECT_TRUE(service.unregisteredDevices.isEmpty());

    model->enterprise().setOrganizationID(kOrganization);
    button->click();
    controls->confirmation()->findChild<QAbstractButton*>(QStringLiteral("confirmUnregister"))->click();
    ASSERT_TRUE(waitUntil([&] { return !service.unregisteredDevices.isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return model->enterprise().devices()[1].blocked == true; }));
    settle();
    EXPECT_EQ(service.unregisteredDevices, QStringList{device.id});
    EXPECT_TRUE(button->isHidden());

    // Blocked devices, unregistered or replaced, offer nothing; an account action disables the button.
    for (const QString& reason : {QStringLiteral("replaced-device"), QStringLiteral("unregister")}) {
        auto blocked = model->enterprise().devices()[0];
        blocked.blocked = true;
        blocked.blockReason = reason;
        EnterpriseDeviceControls none(*model, blocked, false);
        model->enterprise().markFleetDevice(blocked.id, true, reason);
        settle();
        EXPECT_TRUE(none.unregisterButton()->isHidden()) << reason.toStdString();
        model->enterprise().markFleetDevice(blocked.id, false, std::nullopt);
    }
    EnterpriseDeviceControls open(*model, model->enterprise().devices()[2], false);
    auto signingIn = model->startWebSignIn();
    ASSERT_TRUE(waitUntil([&] { return model->waitingForBrowser(); }));
    settle();
    EXPECT_FALSE(open.unregisterButton()->isEnabled());
    model->cancelSignIn();
    QCoro::waitFor(std::move(signingIn));
}

// A person going through the list and a device's page: opening a device replaces the list, and
// the page's back replaces the page, each from inside a click.
TEST_F(FleetViewsTests, EveryControlOfTheListAndADevicePageCanBeUsed)
{
    serveFleet(4);
    QCoro::waitFor(model->enterprise().reloadEnterpriseFleet(kOrganization));
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    QPointer<QWidget> shown;
    std::function<void()> showList;
    const auto showDevice = [&](const QString& id) {
        retireWidget(shown);
        shown = new DeviceDetailView(*model, id, true, [&] { showList(); });
        column->addWidget(shown);
    };
    showList = [&] {
        retireWidget(shown);
        shown = new FleetListView(*model, showDevice);
        column->addWidget(shown);
    };
    showList();
    host.resize(720, 700);
    host.show();

    // Opening a device and going back leave the view in hand: last, so the rest is used first.
    test::ControlCrawler::Options options;
    options.leaves = [](const QWidget& control) {
        return control.objectName() == u"fleetDeviceRow" || control.objectName() == u"backButton";
    };
    test::ControlCrawler crawler(QStringLiteral("fleet"), options);
    const auto report = crawler.crawl(host);
    EXPECT_TRUE(report.findings.isEmpty()) << report.findings.join(u'\n').toStdString();
    const QString reached = report.reached.join(u'\n');
    for (const char* control : {"exportFleetCSV", "fleetDeviceRow", "unregisterDevice", "backButton"})
        EXPECT_TRUE(reached.contains(QLatin1String(control))) << control << "\n" << reached.toStdString();
}
