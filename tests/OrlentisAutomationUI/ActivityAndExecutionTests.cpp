#include "AutomationUITestSupport.h"

#include "OrlentisAutomationUI/ActionDurationControl.h"
#include "OrlentisAutomationUI/CameraActionAssignmentCard.h"
#include "OrlentisAutomationUI/AutomationWidgets.h"
#include "OrlentisAutomationUI/CameraActionExecutionView.h"
#include "OrlentisAutomationUI/CameraActionHistoryRows.h"
#include "OrlentisAutomationUI/CameraEventRuleEditorView.h"

#include "CameraCapture/CaptureFiles.h"
#include "CameraEvents/CameraEventCoordinator.h"
#include "CameraEvents/CameraEventMediaCapture.h"
#include "CameraEvents/OnvifCameraEventStream.h"
#include "CameraONVIF/OnvifCertificatePins.h"
#include "CameraONVIF/OnvifClient.h"
#include "CameraONVIF/OnvifEventStream.h"
#include "CameraONVIF/OnvifEventNotification.h"
#include "CameraPlayback/LiveSessionFactory.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspacePill.h"
#include "Support/FakeOnvifDevice.h"
#include "Support/TestCamera.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QUrl>

using namespace orlentis;
using namespace orlentis::test;

namespace {

// Records the files the desktop was asked to open.
class OpenRecorder : public QObject {
    Q_OBJECT
public:
    OpenRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

CameraActionExecution run(const QString& name, const QUuid& cameraID, double createdAt, CameraActionExecution::Status status,
                          const QString& message = {})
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

// ffprobe's codec types of a movie's streams, with their packet counts; nothing when it cannot read it.
std::optional<QStringList> probedStreams(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
                                              QStringLiteral("-show_entries"),
                                              QStringLiteral("stream=codec_type,nb_read_packets"),
                                              QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The run of "Record 5 s" saved a movie that ffprobe reads, with video packets in it.
void expectRecordedMovie(const CameraActionExecution& run)
{
    EXPECT_EQ(run.actionName, QStringLiteral("Record 5 s"));
    ASSERT_FALSE(run.outputURLs.isEmpty());
    const QString movie = QUrl(run.outputURLs.first()).toLocalFile();
    const auto streams = probedStreams(movie);
    ASSERT_TRUE(streams) << movie.toStdString();
    EXPECT_TRUE(std::any_of(streams->cbegin(), streams->cend(),
                            [](const QString& line) {
                                return line.startsWith(QStringLiteral("video,")) && line.section(u',', 1).toInt() > 0;
                            }))
        << streams->join(u' ').toStdString();
}

class ActivityTest : public AutomationWorkspaceFixture {};

} // namespace

TEST_F(ActivityTest, RowsOpenTheRunWhichFollowsItsStatus)
{
    const CameraRecord porch = addCamera(QStringLiteral("Porch"));
    show();
    view->model().select(WorkspaceSection::activity);
    settle();
    EXPECT_TRUE(texts(QString()).contains(QStringLiteral("Waiting for the first action")));

    using Status = CameraActionExecution::Status;
    const QString longMessage = QStringLiteral("The camera did not answer. ").repeated(20);
    catalog.recordExecution(run(QStringLiteral("Chime"), porch.id, 100, Status::failed, longMessage));
    catalog.recordExecution(run(QStringLiteral("Notify"), QUuid::createUuid(), 300, Status::succeeded, QStringLiteral("hidden")));
    auto running = run(QStringLiteral("Snapshot"), porch.id, 200, Status::running);
    catalog.recordExecution(running);
    settle();
    auto* rows = view->currentPage()->findChild<CameraActionHistoryRows*>();
    ASSERT_TRUE(rows);
    QStringList order;
    for (const auto& execution : rows->shownHistory())
        order.append(execution.actionName);
    EXPECT_EQ(order, (QStringList{"Notify", "Snapshot", "Chime"}));
    const auto messages = texts(QStringLiteral("automation.historyRow.message"));
    ASSERT_EQ(messages.size(), 1) << "only the failed run shows its message";
    EXPECT_LT(messages[0].size(), longMessage.size()) << "cut after two lines";
    EXPECT_TRUE(texts(QString()).contains(QStringLiteral("Removed camera")));

    QTest::mouseClick(static_cast<QAbstractButton*>(rows->rows()[1]), Qt::LeftButton);
    settle();
    auto* page = qobject_cast<CameraActionExecutionView*>(view->currentPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->findChild<WorkspacePill*>(QStringLiteral("automation.execution.status"))->title(), QStringLiteral("Running"));
    EXPECT_EQ(texts(QStringLiteral("automation.execution.device")), QStringList{"This computer"});
    EXPECT_TRUE(page->findChildren<QPushButton*>(QStringLiteral("automation.execution.open")).isEmpty());

    running.status = Status::succeeded;
    catalog.recordExecution(running);
    settle();
    EXPECT_EQ(view->currentPage(), page) << "the run's page is updated, not drawn again";
    EXPECT_EQ(page->findChild<WorkspacePill*>(QStringLiteral("automation.execution.status"))->title(), QStringLiteral("Completed"));
}

// A message a line and a half long shows whole in the row's two lines, at any width that holds it.
TEST_F(ActivityTest, AMessageOfTwoLinesShowsWhole)
{
    const CameraActionExecution failed =
        run(QStringLiteral("Chime"), QUuid::createUuid(), 100, CameraActionExecution::Status::failed,
            QStringLiteral("The camera lost audio packets. Reconnect the speaker and check the camera's audio output settings."));
    CameraActionHistoryRows rows;
    rows.setHistory({failed}, {});
    rows.resize(600, 200);
    rows.show();
    settle();
    auto* message = rows.findChild<DesignLabel*>(QStringLiteral("automation.historyRow.message"));
    ASSERT_TRUE(message);
    const int lineAndAHalf = QFontMetrics(message->font()).horizontalAdvance(failed.message) * 2 / 3;
    for (const int width : {lineAndAHalf, lineAndAHalf + 40}) {
        rows.resize(rows.width() - message->width() + width, 200);
        settle();
        EXPECT_EQ(message->text().toStdString(), failed.message.toStdString()) << width;
    }
}

// Each output button says what it did, or why not, and the line outlives later publishes.
TEST_F(ActivityTest, OutputButtonsSayWhatTheyDid)
{
    const CameraRecord porch = addCamera(QStringLiteral("Porch"));
    const QString root = temporaryHome() + QStringLiteral("/Pictures/Orlentis");
    ASSERT_TRUE(QDir().mkpath(root));
    const QString file = root + QStringLiteral("/Porch 1.jpg");
    QFile(file).open(QIODevice::WriteOnly);
    auto saved = run(QStringLiteral("Snapshot"), porch.id, 100, CameraActionExecution::Status::succeeded);
    saved.outputURLs = {QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)};
    catalog.recordExecution(saved);

    bool opens = false;
    bool copies = true;
    CameraActionExecutionView::Reveal reveal = CameraActionExecutionView::Reveal::selected;
    QStringList asked;
    CameraAutomationView::Options options;
    options.captureRoots = {root};
    options.desktop = {
        .open = [&](const QUrl& url) { asked << QStringLiteral("open ") + url.toLocalFile(); return opens; },
        .reveal = [&](const QString& path, std::function<void(CameraActionExecutionView::Reveal)> done) {
            asked << QStringLiteral("reveal ") + path;
            done(reveal);
        },
        .copy = [&](const QString& text) { asked << QStringLiteral("copy ") + text; return copies; },
    };
    show({1320, 900}, options);
    view->model().navigate(AutomationDestination(saved));
    settle();
    auto* page = qobject_cast<CameraActionExecutionView*>(view->currentPage());
    ASSERT_TRUE(page);
    const auto click = [&](const char* name) {
        auto* button = page->findChild<QPushButton*>(QLatin1String(name));
        ASSERT_TRUE(button) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    };
    const auto said = [&] { return texts(QStringLiteral("automation.execution.outputStatus")); };
    const QString canonical = QFileInfo(file).canonicalFilePath();

    click("automation.execution.open");
    EXPECT_EQ(said(), QStringList{CameraActionExecutionView::kOpenFailedText});
    opens = true;
    click("automation.execution.open");
    EXPECT_TRUE(said().isEmpty()) << "an opened capture speaks for itself";

    using Reveal = CameraActionExecutionView::Reveal;
    for (const auto& [answer, text] : {std::pair{Reveal::selected, CameraActionExecutionView::kShownText},
                                       std::pair{Reveal::folderOpened, CameraActionExecutionView::kFolderOpenedText},
                                       std::pair{Reveal::failed, CameraActionExecutionView::kShowFailedText}}) {
        reveal = answer;
        click("automation.execution.showInFiles");
        EXPECT_EQ(said(), QStringList{text});
    }
    click("automation.execution.copyPath");
    EXPECT_EQ(said(), QStringList{CameraActionExecutionView::kCopiedText});
    EXPECT_EQ(asked.last(), QStringLiteral("copy ") + canonical);

    // Another run's publish keeps the page and what it said.
    catalog.recordExecution(run(QStringLiteral("Chime"), porch.id, 200, CameraActionExecution::Status::failed));
    settle();
    EXPECT_EQ(view->currentPage(), page);
    EXPECT_EQ(said(), QStringList{CameraActionExecutionView::kCopiedText});

    copies = false;
    click("automation.execution.copyPath");
    EXPECT_EQ(said(), QStringList{CameraActionExecutionView::kCopyFailedText});

    // A file removed since the page was drawn is not handed to the desktop.
    const qsizetype askedBefore = asked.size();
    ASSERT_TRUE(QFile::remove(file));
    click("automation.execution.showInFiles");
    EXPECT_EQ(said(), QStringList{CameraActionExecutionView::kMissingText});
    EXPECT_EQ(asked.size(), askedBefore);
}

// The fake ONVIF device with the test camera behind it, a camera record for it and the
// coordinator that watches its events and captures into `captures`.
struct OnvifMotionRig {
    explicit OnvifMotionRig(const QString& home, const QStringList& deviceArguments = {})
        : device(deviceArguments)
        , captures(home + QStringLiteral("/ActivityCaptures"))
        , files(captures, [](const QString&) { return std::optional<std::int64_t>(std::int64_t(1) << 40); })
    {
        camera = rtspCamera(QStringLiteral("Front door"));
        camera.kind = CameraConnectionKind::onvif;
        camera.endpoint = device.url().toString();
        camera.profileToken = QStringLiteral("profile_1");
        camera.username = QStringLiteral("admin");
        camera.password = QStringLiteral("secret");
    }

    static QString motionTypeID()
    {
        const auto path = parseTopicPath(QStringLiteral("tns1:RuleEngine/CellMotionDetector/Motion"),
                                         {{QStringLiteral("tns1"), QStringLiteral("http://www.onvif.org/ver10/topics")}});
        return path ? eventTypeID(*path) : QString();
    }

    std::unique_ptr<CameraEventCoordinator> coordinator(CameraAutomationCatalog& catalog,
                                                        std::shared_ptr<OfflineDefaultsStore> store)
    {
        CameraEventCoordinator::Dependencies dependencies;
        dependencies.makeOnvif = [](const QUrl& endpoint, const QString& username, const QString& password,
                                    const QString& connectionID, std::vector<OnvifEventCameraBinding> bindings) {
            OnvifClient::Options options;
            options.certificatePins = std::make_shared<OnvifCertificatePins>(nullptr);
            auto client = std::make_shared<OnvifClient>(endpoint, username, password, std::move(options));
            return std::make_unique<OnvifCameraEventStream>(
                std::make_unique<OnvifEventStream>(client, connectionID, std::move(bindings), OnvifEventStream::Options{}));
        };
        const QString streamURL = stream.url();
        dependencies.media = std::make_unique<CameraEventMediaCapture>(CameraEventMediaCapture::Options{
            .makeSession =
                [streamURL](CameraRecord record) {
                    record.kind = CameraConnectionKind::rtsp;
                    record.endpoint = streamURL;
                    return LiveSessionFactory::makeSession(std::move(record), {});
                },
            .files = &files,
        });
        dependencies.admissionStore = std::move(store);
        return std::make_unique<CameraEventCoordinator>(catalog, std::move(dependencies));
    }

    FakeOnvifDevice device;
    TestCamera stream;
    QString captures;
    CaptureFiles files;
    CameraRecord camera;
};

// The run at the top of Activity once it has finished.
CameraActionHistoryRows* waitForFinishedRun(CameraAutomationView* view, const CameraAutomationCatalog& catalog)
{
    CameraActionHistoryRows* rows = nullptr;
    const bool finished = waitUntil(
        [&] {
            rows = view->currentPage()->findChild<CameraActionHistoryRows*>();
            return rows && !rows->shownHistory().isEmpty()
                   && rows->shownHistory().first().status == CameraActionExecution::Status::succeeded;
        },
        60000);
    EXPECT_TRUE(finished) << (catalog.history().isEmpty() ? std::string("no run")
                                                          : catalog.history().first().message.toStdString());
    return finished ? rows : nullptr;
}

// As a person would meet it: the fake ONVIF device reports motion, the rule stored on the real
// catalog takes a snapshot of the test camera, the run shows in Activity, and its page opens the
// picture.
TEST_F(ActivityTest, MotionFromTheDeviceShowsInActivityAndOpensItsCapture)
{
    OnvifMotionRig rig(temporaryHome());
    ASSERT_TRUE(rig.device.isReady());
    ASSERT_NE(rig.stream.port(), 0);
    const CameraRecord& camera = rig.camera;
    ASSERT_TRUE(finished(cameras.upsert(camera)));

    CameraEventRule rule(QUuid::createUuid(), camera.id, OnvifMotionRig::motionTypeID(), QStringLiteral("Motion at the door"));
    rule.phases = {CameraEventPhase::started};
    CameraActionDefinition snapshot(QUuid::createUuid(), QStringLiteral("Door snapshot"), CameraActionKind::snapshot);
    ASSERT_TRUE(catalog.upsertAction(snapshot));
    ASSERT_TRUE(catalog.upsertRule(rule));
    ASSERT_TRUE(catalog.upsertAssignment(CameraActionAssignment(QUuid::createUuid(), rule.id, snapshot.id)));
    ASSERT_TRUE(catalog.setMonitoring(camera.id, true));
    const auto coordinator = rig.coordinator(catalog, store);

    CameraAutomationView::Options options;
    options.captureRoots = {rig.captures};
    show({1320, 900}, options);
    view->model().select(WorkspaceSection::activity);
    settle();
    coordinator->configure({camera}, {}, {}, kCatalogSpace.rawValue, QStringLiteral("device-A"), {QStringLiteral("device-A")}, true);

    CameraActionHistoryRows* rows = waitForFinishedRun(view, catalog);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->shownHistory().first().actionName, QStringLiteral("Door snapshot"));
    EXPECT_TRUE(texts(QString()).contains(QStringLiteral("Front door")));

    QTest::mouseClick(static_cast<QAbstractButton*>(rows->rows().first()), Qt::LeftButton);
    settle();
    auto* page = qobject_cast<CameraActionExecutionView*>(view->currentPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(texts(QStringLiteral("automation.execution.camera")), QStringList{"Front door"});
    const auto opens = page->findChildren<QPushButton*>(QStringLiteral("automation.execution.open"));
    ASSERT_EQ(opens.size(), 1);
    EXPECT_EQ(static_cast<WorkspaceButton*>(opens[0])->title(),
              QStringLiteral("Open saved capture"));
    OpenRecorder recorder;
    QTest::mouseClick(opens[0], Qt::LeftButton);
    ASSERT_EQ(recorder.opened.size(), 1);
    const QString opened = recorder.opened[0].toLocalFile();
    EXPECT_TRUE(opened.startsWith(QFileInfo(rig.captures).canonicalFilePath() + QLatin1Char('/'))) << opened.toStdString();
    QImage picture;
    EXPECT_TRUE(picture.load(opened, "JPEG")) << opened.toStdString();
    EXPECT_FALSE(picture.isNull());
    coordinator->stop();
}

// The rule made entirely in the rule editor: "motion on this camera → record 5 s" picked from the
// library, saved with Save; motion from the device then records a movie that ffprobe reads.
TEST_F(ActivityTest, RuleMadeInTheEditorRecordsOnMotion)
{
    OnvifMotionRig rig(temporaryHome());
    ASSERT_TRUE(rig.device.isReady());
    ASSERT_NE(rig.stream.port(), 0);
    ASSERT_TRUE(finished(cameras.upsert(rig.camera)));
    CameraActionDefinition record(QUuid::createUuid(), QStringLiteral("Record 5 s"), CameraActionKind::recording);
    record.recordingDurationSeconds = 5;
    ASSERT_TRUE(catalog.upsertAction(record));
    ASSERT_TRUE(catalog.setMonitoring(rig.camera.id, true));
    const auto coordinator = rig.coordinator(catalog, store);

    CameraAutomationView::Options options;
    options.captureRoots = {rig.captures};
    show({1320, 900}, options);
    // A new rule for the camera's motion events, as the camera's events page opens it.
    view->model().navigate(AutomationDestination(
        CameraEventRule(QUuid::createUuid(), rig.camera.id, OnvifMotionRig::motionTypeID(), QString())));
    settle();
    auto* editor = qobject_cast<CameraEventRuleEditorView*>(view->currentPage());
    ASSERT_TRUE(editor);
    auto* name = editor->findChild<QLineEdit*>(QStringLiteral("rule.name"));
    QTest::keyClicks(name, QStringLiteral("Motion on this camera"));
    settle();
    auto* tile = editor->findChild<QAbstractButton*>(QStringLiteral("rule.libraryAction"));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->accessibleName(), QStringLiteral("Add Record 5 s"));
    QTest::mouseClick(tile, Qt::LeftButton);
    settle();
    QTest::mouseClick(editor->findChild<QAbstractButton*>(QStringLiteral("rule.save")), Qt::LeftButton);
    settle();
    ASSERT_EQ(catalog.rules().size(), 1);
    ASSERT_EQ(catalog.assignments().size(), 1);

    view->model().select(WorkspaceSection::activity);
    settle();
    coordinator->configure({rig.camera}, {}, {}, kCatalogSpace.rawValue, QStringLiteral("device-A"),
                           {QStringLiteral("device-A")}, true);
    CameraActionHistoryRows* rows = waitForFinishedRun(view, catalog);
    ASSERT_TRUE(rows);
    expectRecordedMovie(rows->shownHistory().first());
    coordinator->stop();
}

// The whole road through the UI only: the camera from the Cameras section, "Monitor events" on,
// the learned motion type's "Connect actions", "record 5 s" made inline in the action editor,
// both saved with their buttons; motion from the device then records a movie found in Activity.
TEST_F(ActivityTest, AsAUserMakesARuleThatRecordsOnMotion)
{
    OnvifMotionRig rig(temporaryHome(), {QStringLiteral("--events"), QStringLiteral("resubscribe")});
    ASSERT_TRUE(rig.device.isReady());
    ASSERT_NE(rig.stream.port(), 0);
    ASSERT_TRUE(finished(cameras.upsert(rig.camera)));
    const auto coordinator = rig.coordinator(catalog, store);
    // As the application's monitoring service does: configure again when the monitored set changes.
    const auto configure = [&] {
        coordinator->configure(cameras.cameras(), {}, {}, kCatalogSpace.rawValue, QStringLiteral("device-A"),
                               {QStringLiteral("device-A")}, true);
    };
    QObject::connect(&catalog, &CameraAutomationCatalog::monitoredCameraIDsChanged, coordinator.get(), configure);
    configure();

    CameraAutomationView::Options options;
    options.captureRoots = {rig.captures};
    view = new CameraAutomationView(AutomationsPageInputs{.catalog = &catalog, .cameras = &cameras,
                                                          .snapshots = &snapshots, .devices = [this] { return devices; },
                                                          .coordinator = coordinator.get()},
                                    std::move(options));
    const QSize wide{1320, 900};
    view->resize(wide);
    view->show();
    settle();

    // ORLENTIS_SCREENSHOT_DIR takes each step wide and narrow, light and dark.
    const QString shots = qEnvironmentVariable("ORLENTIS_SCREENSHOT_DIR");
    const auto shot = [&](const QString& name) {
        if (shots.isEmpty() || !QDir().mkpath(shots))
            return;
        for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
            Appearance::shared().setColorSchemeOverride(scheme);
            QApplication::setPalette(Appearance::standardPalette(scheme));
            for (const auto& [size, width] : {std::pair{wide, "wide"}, std::pair{QSize(720, 900), "narrow"}}) {
                view->resize(size);
                settle();
                view->grab().save(QStringLiteral("%1/%2-%3-%4.png")
                                      .arg(shots, name, QLatin1String(width),
                                           scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light")));
            }
        }
        Appearance::shared().setColorSchemeOverride(std::nullopt);
        QApplication::setPalette(Appearance::standardPalette(ColorScheme::light));
        view->resize(wide);
        settle();
    };
    const auto visibleNamed = [&](const QString& name) -> QWidget* {
        for (auto* widget : view->currentPage()->findChildren<QWidget*>(name)) {
            if (widget->isVisibleTo(view))
                return widget;
        }
        return nullptr;
    };
    const auto shown = [&](const QString& name) {
        waitUntil([&] { return visibleNamed(name) != nullptr; }, 5000);
        return visibleNamed(name);
    };
    const auto click = [&](const QString& name) {
        // Pages and sections are built from the event loop, later still on a loaded machine.
        auto* button = qobject_cast<QAbstractButton*>(shown(name));
        EXPECT_TRUE(button) << name.toStdString();
        if (button)
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
        settle();
        return button != nullptr;
    };

    view->model().select(WorkspaceSection::cameras);
    settle();
    QAbstractButton* card = nullptr;
    for (auto* button : view->currentPage()->findChildren<AutomationCardButton*>()) {
        if (button->accessibleName() == rig.camera.name)
            card = button;
    }
    ASSERT_TRUE(card);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 20));
    settle();
    ASSERT_TRUE(click(QStringLiteral("automation.cameraEvents.monitor")));
    ASSERT_TRUE(catalog.monitoredCameraIDs().contains(rig.camera.id));

    // The rows are rebuilt as types arrive and on resizes: look the row up again before clicking it.
    const auto motionRow = [&]() -> QAbstractButton* {
        settle();
        for (auto* row : view->currentPage()->findChildren<QAbstractButton*>(QStringLiteral("automation.cameraEvents.type"))) {
            if (row->isVisibleTo(view) && row->accessibleName().contains(QStringLiteral("otion")))
                return row;
        }
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return motionRow() != nullptr; }, 30000)) << "the motion type is learned";
    shot(QStringLiteral("1-events-page"));
    QAbstractButton* motion = motionRow();
    ASSERT_TRUE(motion);
    QTest::mouseClick(motion, Qt::LeftButton, {}, QPoint(20, 20));
    settle();
    ASSERT_TRUE(click(QStringLiteral("automation.eventType.connect")));
    auto* editor = qobject_cast<CameraEventRuleEditorView*>(view->currentPage());
    ASSERT_TRUE(editor);
    auto* ruleName = editor->findChild<QLineEdit*>(QStringLiteral("rule.name"));
    ASSERT_TRUE(ruleName);
    ruleName->selectAll();
    QTest::keyClicks(ruleName, QStringLiteral("Motion on this camera"));
    settle();
    shot(QStringLiteral("2-rule-editor"));

    ASSERT_TRUE(click(QStringLiteral("rule.createAction")));
    ASSERT_TRUE(click(QStringLiteral("actionEditor.kind.recording")));
    auto* name = qobject_cast<QLineEdit*>(shown(QStringLiteral("actionEditor.name")));
    ASSERT_TRUE(name);
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Record 5 s"));
    settle();
    auto* recordFor = qobject_cast<ActionDurationControl*>(shown(QStringLiteral("actionEditor.recordFor")));
    ASSERT_TRUE(recordFor);
    QTest::mouseClick(recordFor->disclosure(), Qt::LeftButton);
    recordFor->exactField()->selectAll();
    QTest::keyClicks(recordFor->exactField(), QStringLiteral("5"));
    // Leaving the field commits what was typed (Return would save the action with it).
    Q_EMIT recordFor->exactField()->editingFinished();
    settle();
    shot(QStringLiteral("3-action-editor"));
    ASSERT_TRUE(click(QStringLiteral("actionEditor.save")));
    waitUntil([&] { return catalog.actions().size() == 1; });
    ASSERT_EQ(catalog.actions().size(), 1);
    EXPECT_EQ(catalog.actions().front().kind, CameraActionKind::recording);
    EXPECT_EQ(catalog.actions().front().recordingDurationSeconds, 5);

    waitUntil([&] {
        auto* page = qobject_cast<CameraEventRuleEditorView*>(view->currentPage());
        return page && page->findChildren<CameraActionAssignmentCard*>().size() == 1;
    });
    editor = qobject_cast<CameraEventRuleEditorView*>(view->currentPage());
    ASSERT_TRUE(editor) << "saving the action returns to the rule";
    ASSERT_EQ(editor->findChildren<CameraActionAssignmentCard*>().size(), 1);
    shot(QStringLiteral("4-rule-with-action"));
    ASSERT_TRUE(click(QStringLiteral("rule.save")));
    waitUntil([&] { return catalog.rules().size() == 1; });
    ASSERT_EQ(catalog.rules().size(), 1);
    EXPECT_EQ(catalog.rules().front().name, QStringLiteral("Motion on this camera"));
    EXPECT_EQ(catalog.rules().front().typeID, OnvifMotionRig::motionTypeID());
    ASSERT_EQ(catalog.assignments().size(), 1);

    view->model().select(WorkspaceSection::activity);
    settle();
    // The device was already heard while its type was learned; a fresh subscription makes it send
    // motion again, now that the rule exists.
    coordinator->stop();
    configure();
    CameraActionHistoryRows* rows = waitForFinishedRun(view, catalog);
    ASSERT_TRUE(rows);
    shot(QStringLiteral("5-activity"));
    expectRecordedMovie(rows->shownHistory().first());
    coordinator->stop();
}

#include "ActivityAndExecutionTests.moc"
