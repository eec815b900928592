#include "OrlentisAutomation/AutomationSummaries.h"
#include "OrlentisAutomation/ExecutionOutputs.h"
#include "OrlentisAutomation/ExecutionStatusPresentation.h"

#include "Support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::automation;

namespace {

CameraRecord camera(const QString& name, const QString& id = QUuid::createUuid().toString())
{
    CameraRecord made;
    made.id = QUuid::fromString(id);
    made.name = name;
    return made;
}

CameraActionExecution run(const QString& name, double createdAt,
                          CameraActionExecution::Status status = CameraActionExecution::Status::succeeded,
                          const QString& message = {})
{
    CameraActionExecution made;
    made.id = QUuid::createUuid();
    made.actionName = name;
    made.status = status;
    made.message = message;
    made.createdAt = nimbra::Date::fromSecondsSinceReferenceDate(createdAt);
    return made;
}

QStringList names(const auto& list)
{
    QStringList found;
    for (const auto& item : list) {
        if constexpr (requires { item.actionName; })
            found.append(item.actionName);
        else
            found.append(item.name);
    }
    return found;
}

} // namespace

TEST(AutomationSummaries, HistoryRowsLatestFirstAndStable)
{
    const QList history{run(QStringLiteral("a"), 10), run(QStringLiteral("b"), 30), run(QStringLiteral("c"), 20),
                        run(QStringLiteral("d"), 30), run(QStringLiteral("e"), 5), run(QStringLiteral("f"), 1),
                        run(QStringLiteral("g"), 2)};
    EXPECT_EQ(names(historyRowOrder(history)), (QStringList{"b", "d", "c", "a", "e", "g", "f"}));
    EXPECT_EQ(names(recentRuns(history)), (QStringList{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(recentRuns(history.mid(0, 2)).size(), 2);
}

TEST(AutomationSummaries, RowMessagesOnlyForFailedAndSkippedRuns)
{
    using Status = CameraActionExecution::Status;
    const std::pair<Status, bool> cases[]{{Status::queued, false},  {Status::running, false},
                                          {Status::succeeded, false}, {Status::failed, true},
                                          {Status::suppressed, true}, {Status::cancelled, false}};
    for (const auto& [status, shows] : cases) {
        EXPECT_EQ(rowShowsMessage(run(QStringLiteral("x"), 1, status, QStringLiteral("why"))), shows);
        EXPECT_FALSE(rowShowsMessage(run(QStringLiteral("x"), 1, status)));
    }
    const auto skipped = ExecutionStatusPresentation::of(Status::suppressed);
    EXPECT_EQ(skipped.title, QStringLiteral("Skipped"));
    EXPECT_EQ(skipped.symbol, QStringLiteral("pause.circle"));
    EXPECT_EQ(skipped.tint, ExecutionStatusTint::secondary);
    EXPECT_EQ(ExecutionStatusPresentation::of(Status::failed).title, QStringLiteral("Needs attention"));
}

TEST(AutomationSummaries, RelativeTimes)
{
    const auto at = nimbra::Date::fromSecondsSinceReferenceDate(1000);
    const std::pair<double, const char*> cases[]{{-5, "now"}, {0, "now"}, {1, "1 second ago"}, {59, "59 seconds ago"},
                                                  {60, "1 minute ago"}, {7200, "2 hours ago"}, {86400 * 3, "3 days ago"}};
    for (const auto& [elapsed, text] : cases)
        EXPECT_EQ(relativeTimeText(at, at.addingSeconds(elapsed)).toStdString(), text);
}

TEST(AutomationSummaries, ActionSearchFoldsCaseOnlyAndKeepsOrder)
{
    QList<CameraActionDefinition> actions;
    for (const char* name : {"Front door chime", "Storefront", "Back yard", "Café"})
        actions.append(CameraActionDefinition(QUuid::createUuid(), QString::fromUtf8(name), CameraActionKind::speech));
    EXPECT_EQ(names(filteredActions(actions, QStringLiteral("front"))), (QStringList{"Front door chime", "Storefront"}));
    EXPECT_EQ(names(filteredActions(actions, QStringLiteral("FRONT"))), (QStringList{"Front door chime", "Storefront"}));
    EXPECT_EQ(names(filteredActions(actions, QStringLiteral(" "))), (QStringList{"Front door chime", "Back yard"}));
    EXPECT_EQ(filteredActions(actions, QString()).size(), 4);
    EXPECT_TRUE(filteredActions(actions, QStringLiteral("cafe")).isEmpty()) << "diacritics are not folded";
    EXPECT_TRUE(filteredActions(actions, QStringLiteral("yard ")).isEmpty()) << "the text is not trimmed";

    const QUuid rule = QUuid::createUuid();
    const QList assignments{CameraActionAssignment(QUuid::createUuid(), rule, actions[0].id),
                            CameraActionAssignment(QUuid::createUuid(), rule, actions[0].id),
                            CameraActionAssignment(QUuid::createUuid(), QUuid::createUuid(), actions[0].id),
                            CameraActionAssignment(QUuid::createUuid(), rule, actions[1].id)};
    EXPECT_EQ(useCount(assignments, actions[0].id), 3);
    EXPECT_EQ(useCount(assignments, actions[1].id), 1);
    EXPECT_EQ(useCount(assignments, actions[2].id), 0);
}

TEST(AutomationSummaries, CamerasSortedAndSearched)
{
    const QList cameras{camera(QStringLiteral("Camera 10")), camera(QStringLiteral("camera 2")),
                        camera(QStringLiteral("Camera 1")),
                        camera(QStringLiteral("Porch"), QStringLiteral("{00000000-0000-0000-0000-00000000000B}")),
                        camera(QStringLiteral("Porch"), QStringLiteral("{00000000-0000-0000-0000-00000000000A}"))};
    const auto sorted = filteredCameras(cameras, QString());
    EXPECT_EQ(names(sorted), (QStringList{"Camera 1", "camera 2", "Camera 10", "Porch", "Porch"}));
    EXPECT_EQ(sorted[3].id, QUuid::fromString(u"00000000-0000-0000-0000-00000000000A"));

    const QList yards{camera(QStringLiteral("Back Yard")), camera(QStringLiteral("Yard gate")), camera(QStringLiteral("Porch"))};
    EXPECT_EQ(names(filteredCameras(yards, QStringLiteral("yard"))), (QStringList{"Back Yard", "Yard gate"}));
    EXPECT_EQ(names(filteredCameras(yards, QStringLiteral("YARD"))), (QStringList{"Back Yard", "Yard gate"}));

    LearnedCameraEventType seen;
    seen.cameraID = yards[0].id;
    seen.count = 3;
    LearnedCameraEventType advertised = seen;
    advertised.count = 0;
    EXPECT_EQ(observedCount({seen, advertised}, yards[0].id), 1);
    EXPECT_EQ(observedCount({advertised}, yards[0].id), 0);
}

TEST(AutomationSummaries, OverviewCountsAndCards)
{
    const CameraRecord door = camera(QStringLiteral("Front door"));
    CameraEventRule enabled(QUuid::createUuid(), door.id, QStringLiteral("tns1:RuleEngine/CellMotionDetector/Motion"),
                            QStringLiteral("tns1:RuleEngine/CellMotionDetector/Motion"));
    CameraEventRule paused(QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("ring"), QStringLiteral("Doorbell ring"));
    paused.enabled = false;
    paused.conditions.resize(2);
    EXPECT_EQ(enabledCountText({enabled, paused}, {door}), QStringLiteral("1 enabled"));
    EXPECT_EQ(enabledCountText({paused}, {door}), QStringLiteral("0 enabled"));
    // A rule whose camera left the library runs no more.
    EXPECT_EQ(enabledCountText({enabled, paused}, {}), QStringLiteral("0 enabled"));
    CameraEventRule orphan = enabled;
    orphan.cameraID = QUuid::createUuid();
    EXPECT_EQ(enabledCountText({enabled, orphan}, {door}), QStringLiteral("1 enabled"));
    EXPECT_EQ(monitoredCountText({}), QStringLiteral("0 cameras monitored"));
    EXPECT_EQ(monitoredCountText({QUuid::createUuid()}), QStringLiteral("1 camera monitored"));

    const CameraActionDefinition chime(QUuid::createUuid(), QStringLiteral("Chime"), CameraActionKind::speech);
    const QList assignments{CameraActionAssignment(QUuid::createUuid(), enabled.id, chime.id),
                            CameraActionAssignment(QUuid::createUuid(), enabled.id, QUuid::createUuid()),
                            CameraActionAssignment(QUuid::createUuid(), enabled.id, chime.id)};
    LearnedCameraEventType learned;
    learned.cameraID = door.id;
    learned.descriptor.id = enabled.typeID;
    learned.descriptor.title = enabled.name;

    // Named like its learned type: the display name; an action assigned twice is listed twice.
    auto card = automationCard(enabled, assignments, {chime}, {learned}, {door});
    EXPECT_EQ(card.title, QStringLiteral("Motion detected"));
    EXPECT_EQ(card.caption, QStringLiteral("Motion detected"));
    EXPECT_EQ(card.symbol, QStringLiteral("figure.walk"));
    EXPECT_EQ(card.cameraName, QStringLiteral("Front door"));
    EXPECT_EQ(names(card.actions), (QStringList{"Chime", "Chime"}));

    enabled.name = QStringLiteral("Someone at the door");
    enabled.conditions.resize(1);
    card = automationCard(enabled, assignments, {chime}, {learned}, {door});
    EXPECT_EQ(card.title, QStringLiteral("Someone at the door"));
    EXPECT_EQ(card.caption, QStringLiteral("Motion detected \u00B7 1 filter"));

    // Without a learned type the rule's name stands in; the camera has left the library.
    card = automationCard(paused, assignments, {chime}, {learned}, {door});
    EXPECT_EQ(card.title, QStringLiteral("Doorbell ring"));
    EXPECT_EQ(card.caption, QStringLiteral("Doorbell Ring \u00B7 2 filters"));
    EXPECT_EQ(card.symbol, QStringLiteral("bell"));
    EXPECT_EQ(card.cameraName, QStringLiteral("Removed camera"));
    EXPECT_TRUE(card.actions.isEmpty());

    EXPECT_EQ(deviceName({{QStringLiteral("d1"), QStringLiteral("Desk"), true}}, QStringLiteral("d2")),
              QStringLiteral("Unavailable device"));
}

// Only existing files inside our folders are offered to the desktop; the history is synced.
TEST(AutomationSummaries, ExecutionOutputsStayInsideTheCaptureFolders)
{
    const QString home = test::temporaryHome();
    const QString root = home + QStringLiteral("/Captures");
    const QString outside = home + QStringLiteral("/Elsewhere");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/one")));
    ASSERT_TRUE(QDir().mkpath(outside));
    const auto write = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
    };
    const QString inside = root + QStringLiteral("/one/Front door 1.jpg");
    const QString secret = outside + QStringLiteral("/secret.txt");
    ASSERT_TRUE(write(inside));
    ASSERT_TRUE(write(secret));
    ASSERT_TRUE(QFile::link(secret, root + QStringLiteral("/one/link.jpg")));

    const QStringList texts{QUrl::fromLocalFile(inside).toString(),
                            QUrl::fromLocalFile(secret).toString(),
                            QUrl::fromLocalFile(root + QStringLiteral("/one/link.jpg")).toString(),
                            QUrl::fromLocalFile(root + QStringLiteral("/one/../../Elsewhere/secret.txt")).toString(),
                            QUrl::fromLocalFile(root + QStringLiteral("/one/missing.jpg")).toString(),
                            QStringLiteral("https://example.com/a.jpg"),
                            QStringLiteral("not a url"),
                            QUrl::fromLocalFile(root + QStringLiteral("/one")).toString()};
    const auto outputs = executionOutputs(texts, {root});
    ASSERT_EQ(outputs.size(), 1);
    EXPECT_EQ(outputs[0].text, texts[0]);
    EXPECT_EQ(outputs[0].localPath, QFileInfo(inside).canonicalFilePath());
    EXPECT_EQ(executionOutputs({texts[0], QUrl::fromLocalFile(inside).toString(QUrl::FullyEncoded)}, {root}).size(), 2)
        << "blanks as they are and percent-encoded alike";
    EXPECT_TRUE(executionOutputs(texts, {}).isEmpty());
}
