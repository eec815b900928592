#include "AutomationUITestSupport.h"

#include "OrlentisAutomationUI/CameraActionHistoryRows.h"

#include "OrlentisDesign/WorkspaceSectionBar.h"
#include "OrlentisDesign/WorkspaceSidebar.h"
#include "Support/ControlCrawler.h"

#include <QAbstractButton>
#include <QTest>

using namespace orlentis;
using namespace orlentis::test;

namespace {

class AutomationWorkspaceCrawlTest : public AutomationWorkspaceFixture {};

// What takes the crawl away from the page it is on: used after the page's other controls.
bool leavesThePage(const QWidget& control)
{
    return control.objectName() == QLatin1String("backButton")
           || control.objectName() == QLatin1String("automation.createAutomation");
}

CameraActionExecution execution(const QString& name, const QUuid& cameraID, double createdAt,
                                CameraActionExecution::Status status, const QString& message = {})
{
    CameraActionExecution made;
    made.id = QUuid::createUuid();
    made.actionName = name;
    made.cameraID = cameraID;
    made.deviceID = QStringLiteral("device-A");
    made.status = status;
    made.message = message;
    made.createdAt = at(createdAt);
    made.updatedAt = made.createdAt;
    return made;
}

} // namespace

// Each section with something in it (a rule on and a rule off, an action of each kind, a monitored
// camera, runs that failed, succeeded and still run): the section's page and the pages its cards
// and rows open, with the section list left alone; then the section list itself, wide and narrow.
TEST_F(AutomationWorkspaceCrawlTest, EverySectionAndThePagesItOpens)
{
    const CameraRecord porch = addCamera(QStringLiteral("Porch"));
    const CameraRecord yard = addCamera(QStringLiteral("Back Yard"));
    catalog.setMonitoring(porch.id, true);
    CameraEventRule on(QUuid::createUuid(), porch.id, QStringLiteral("motion"), QStringLiteral("Front door"), at(100));
    CameraEventRule off(QUuid::createUuid(), yard.id, QStringLiteral("motion"), QStringLiteral("Shed"), at(200));
    off.enabled = false;
    ASSERT_TRUE(catalog.upsertRule(on));
    ASSERT_TRUE(catalog.upsertRule(off));
    for (const auto& [name, kind] : {std::pair{QStringLiteral("Chime"), CameraActionKind::speech},
                                     std::pair{QStringLiteral("Snap"), CameraActionKind::snapshot},
                                     std::pair{QStringLiteral("Notify"), CameraActionKind::url}}) {
        ASSERT_TRUE(catalog.upsertAction(CameraActionDefinition(QUuid::createUuid(), name, kind)));
    }
    using Status = CameraActionExecution::Status;
    catalog.recordExecution(execution(QStringLiteral("Chime"), porch.id, 100, Status::failed, QStringLiteral("No speaker.")));
    catalog.recordExecution(execution(QStringLiteral("Snap"), yard.id, 200, Status::succeeded));
    catalog.recordExecution(execution(QStringLiteral("Notify"), QUuid::createUuid(), 300, Status::running));

    for (const QSize size : {QSize(1320, 900), QSize(860, 760)}) {
        show(size);
        for (const WorkspaceSection section : kAllWorkspaceSections) {
            view->model().select(section);
            settle();
            ControlCrawler::Options options;
            options.skip = [this](const QWidget& control) {
                return view->sidebar()->isAncestorOf(&control) || view->sectionBar()->isAncestorOf(&control);
            };
            options.leaves = leavesThePage;
            ControlCrawler crawler(QStringLiteral("automations %1 (%2)").arg(int(section)).arg(size.width()), options);
            const auto report = crawler.crawl(*view);
            EXPECT_TRUE(report.findings.isEmpty()) << report.findings.join(QLatin1Char('\n')).toStdString();
            EXPECT_FALSE(report.reached.isEmpty()) << int(section);
        }
        ControlCrawler crawler(QStringLiteral("automations (%1)").arg(size.width()), {.skip = nullptr, .leaves = leavesThePage});
        const auto report = crawler.crawl(*view);
        EXPECT_TRUE(report.findings.isEmpty()) << report.findings.join(QLatin1Char('\n')).toStdString();
        delete view;
        view = nullptr;
    }
}

// The overview's recent runs, a run's page and Back, then the run's camera deleted and its rule's
// "Edit automation" and Back, round after round: every click replaces the page it came from, and
// the deleted pages are freed before the next click.
TEST_F(AutomationWorkspaceCrawlTest, RecentActivityRowsSurviveBackEditAndDeletedCameras)
{
    using Status = CameraActionExecution::Status;
    const CameraRecord porch = addCamera(QStringLiteral("Porch"));
    ASSERT_TRUE(catalog.upsertRule(CameraEventRule(QUuid::createUuid(), porch.id, QStringLiteral("motion"),
                                                   QStringLiteral("Porch motion"), at(50))));
    show();
    const auto click = [this](const QString& name, int index = 0) {
        const auto buttons = view->currentPage()->findChildren<QAbstractButton*>(name);
        if (buttons.size() <= index)
            return false;
        QTest::mouseClick(buttons[index], Qt::LeftButton);
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    };

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const CameraRecord yard = addCamera(QStringLiteral("Yard %1").arg(round));
        ASSERT_TRUE(catalog.upsertRule(CameraEventRule(QUuid::createUuid(), yard.id, QStringLiteral("motion"),
                                                       QStringLiteral("Yard motion"), at(100 + round))));
        ASSERT_TRUE(catalog.setMonitoring(yard.id, true));
        catalog.recordExecution(execution(QStringLiteral("Chime"), yard.id, 200 + round, Status::failed,
                                          QStringLiteral("No speaker.")));
        catalog.recordExecution(execution(QStringLiteral("Snap"), porch.id, 300 + round, Status::succeeded));
        view->model().select(WorkspaceSection::overview);
        settle();
        ASSERT_TRUE(view->currentPage()->findChild<CameraActionHistoryRows*>());

        ASSERT_TRUE(click(QStringLiteral("automation.historyRow"), 1));
        EXPECT_FALSE(view->model().path().isEmpty()) << "a run's page";
        ASSERT_TRUE(click(QStringLiteral("backButton")));
        ASSERT_TRUE(view->model().path().isEmpty());

        // Deleted as the library deletes a camera: the record, then its automation state.
        ASSERT_TRUE(finished(cameras.remove(yard)));
        ASSERT_TRUE(catalog.forgetCamera(yard.id));
        settle();
        ASSERT_TRUE(view->currentPage()->findChild<CameraActionHistoryRows*>());

        // Every rule's page: the porch's, and those of the cameras deleted so far.
        const QString edit = QStringLiteral("automation.automationCard.edit");
        ASSERT_EQ(view->currentPage()->findChildren<QAbstractButton*>(edit).size(), round + 2);
        for (int card = 0; card < round + 2; ++card) {
            ASSERT_TRUE(click(edit, card));
            EXPECT_FALSE(view->model().path().isEmpty()) << "the rule's page";
            ASSERT_TRUE(click(QStringLiteral("backButton")));
            ASSERT_TRUE(view->model().path().isEmpty());
        }
        ASSERT_TRUE(click(QStringLiteral("automation.historyRow"), 0));
        ASSERT_TRUE(click(QStringLiteral("backButton")));
    }
}
