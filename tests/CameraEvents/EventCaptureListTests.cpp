#include "CameraEvents/CameraEventMediaCapture.h"
#include "CameraEvents/EventCaptureList.h"
#include "CameraEvents/EventRecordingJob.h"
#include "Support/LogCapture.h"

#include "EventCaptureTestSupport.h"

#include <QFile>
#include <QProcess>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

CaptureFiles& testFiles()
{
    static CaptureFiles* files = nullptr;
    delete files;
    files = new CaptureFiles(test::temporaryHome() + QStringLiteral("/Captures"),
                             [](const QString&) { return std::optional<std::int64_t>(std::int64_t(1) << 40); });
    return *files;
}

CaptureAsset stagedPhoto(CaptureFiles& files)
{
    auto asset = files.stage(CameraSnapshot(QByteArray("\xFF\xD8\xFF\xD9", 4), nimbra::Date::now()), QStringLiteral("Porch"));
    EXPECT_TRUE(asset.has_value());
    return *asset;
}

} // namespace

TEST(EventCaptureListTests, PythonReadsTheWrittenListWithItsKeysAndForms)
{
    CaptureFiles& files = testFiles();
    const CaptureAsset asset = stagedPhoto(files);
    const CameraRecord camera = test::cameraRecord();
    const CameraActionDefinition action = test::actionOf(CameraActionKind::snapshot);
    const CameraEvent withOccurrence = test::eventFor(camera, QStringLiteral("a/b"));
    const CameraEvent without = test::eventFor(camera);
    ASSERT_TRUE(CameraEventMediaCapture::writeEventList(
        {EventCaptureReference::make(withOccurrence, action), EventCaptureReference::make(without, action)}, asset));

    const QString path = EventCaptureList::path(asset);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("\"a\\/b\"")) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains(' '));

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral(R"(
import json, sys, uuid
items = json.load(open(sys.argv[1]))
for item in items:
    assert set(item) <= {"eventID", "actionID", "cameraID", "occurrenceID", "receivedAt"}, item
    for key in ("eventID", "actionID", "cameraID"):
        assert item[key] == str(uuid.UUID(item[key])).upper(), item[key]
    assert isinstance(item["receivedAt"], float)
print(len(items), items[0].get("occurrenceID"), "occurrenceID" in items[1], items[0]["eventID"], items[1]["receivedAt"])
)"), path});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
              QStringLiteral("2 a/b False %1 787000000.25").arg(withOccurrence.id.toString(QUuid::WithoutBraces).toUpper()));

    auto read = EventCaptureList::read(asset);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, (std::vector{EventCaptureReference::make(withOccurrence, action), EventCaptureReference::make(without, action)}));
}

TEST(EventCaptureListTests, AListWhoseFolderHasGoneIsNotWrittenAndNoFolderIsMade)
{
    CaptureFiles& files = testFiles();
    const CaptureAsset asset = stagedPhoto(files);
    ASSERT_TRUE(files.discard(asset));
    const CameraRecord camera = test::cameraRecord();
    EXPECT_FALSE(CameraEventMediaCapture::writeEventList(
        {EventCaptureReference::make(test::eventFor(camera), test::actionOf(CameraActionKind::snapshot))}, asset));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(EventCaptureList::path(asset)).path()));
}

TEST(EventCaptureListTests, ReadingIsStrictAndBounded)
{
    const QByteArray good = R"({"eventID":"00000000-0000-0000-0000-000000000001","actionID":"00000000-0000-0000-0000-000000000002",)"
                            R"("cameraID":"00000000-0000-0000-0000-000000000003","receivedAt":1.5})";
    QByteArray many = "[";
    for (std::size_t index = 0; index <= EventCaptureList::kReferenceLimit; ++index)
        many += (index ? "," : "") + good;
    many += "]";
    const struct {
        const char* name;
        QByteArray bytes;
        bool accepted;
    } cases[] = {
        {"one record", "[" + good + "]", true},
        {"empty list", "[]", true},
        {"not an array", good, false},
        {"an unknown key", "[" + good.chopped(1) + R"(,"path":"/etc"})" + "]", false},
        {"a null occurrence", "[" + good.chopped(1) + R"(,"occurrenceID":null})" + "]", false},
        {"a number as identifier", R"([{"eventID":1,"actionID":"00000000-0000-0000-0000-000000000002","cameraID":"00000000-0000-0000-0000-000000000003","receivedAt":1}])", false},
        {"a missing date", "[" + QByteArray(good).replace(R"(,"receivedAt":1.5)", "") + "]", false},
        {"an element that is no object", "[1]", false},
        {"more records than a list holds", many, false},
        {"malformed", "[{", false},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(EventCaptureList::decode(entry.bytes).has_value(), entry.accepted) << entry.name;
}

TEST(EventRecordingJobTests, AJoinNeverShortensTheRecordingNorRunsItPastADay)
{
    using namespace std::chrono_literals;
    const CameraRecord camera = test::cameraRecord();
    const CameraActionDefinition action = test::actionOf(CameraActionKind::recording, 10);
    const auto t0 = EventRecordingJob::Clock::time_point(1000s);

    // Before the first frame a join only raises the duration.
    EventRecordingJob job(10, test::eventFor(camera), action);
    job.extend(30, test::eventFor(camera), action, t0);
    EXPECT_EQ(job.duration, 30);
    EXPECT_FALSE(job.deadline.has_value());
    job.markStarted(t0 + 1s);
    job.markStarted(t0 + 5s);
    EXPECT_EQ(job.startedAt, t0 + 1s);
    EXPECT_EQ(job.deadline, t0 + 31s);

    job.extend(5, test::eventFor(camera), action, t0 + 2s); // ends earlier: no change
    EXPECT_EQ(job.deadline, t0 + 31s);
    job.extend(60, test::eventFor(camera), action, t0 + 10s);
    EXPECT_EQ(job.deadline, t0 + 70s);
    job.extend(86'400, test::eventFor(camera), action, t0 + 20s);
    EXPECT_EQ(job.deadline, t0 + 1s + 86'400s);
    EXPECT_EQ(job.references.size(), 5u);
}

TEST(EventRecordingJobTests, TheListKeepsTheFirst1024EventsInArrivalOrder)
{
    const CameraRecord camera = test::cameraRecord();
    const CameraActionDefinition action = test::actionOf(CameraActionKind::recording, 10);
    std::vector<CameraEvent> events;
    for (int index = 0; index < 1500; ++index)
        events.push_back(test::eventFor(camera));
    EventRecordingJob job(10, events[0], action);
    for (std::size_t index = 1; index < events.size(); ++index)
        job.extend(10, events[index], action);
    ASSERT_EQ(job.references.size(), 1024u);
    for (std::size_t index = 0; index < job.references.size(); ++index)
        ASSERT_EQ(job.references[index].eventID, events[index].id);
}

TEST(EventRecordingJobTests, WaitersGetTheOneOutcomeAndTheLastToLeaveCancelsTheJob)
{
    const CameraRecord camera = test::cameraRecord();
    const CameraActionDefinition action = test::actionOf(CameraActionKind::recording, 10);
    EventRecordingJob job(10, test::eventFor(camera), action);
    OneShot<EventRecordingJob::Outcome> first, second;
    job.addWaiter(first, QUuid::createUuid());
    const QUuid leaving = QUuid::createUuid();
    job.addWaiter(second, leaving);
    job.removeWaiter(leaving);
    EXPECT_TRUE(second.isResolved());
    EXPECT_FALSE(job.cancelled) << "one caller is still waiting";
    EXPECT_FALSE(first.isResolved());

    const CameraActionResult result{QStringLiteral("Capture saved on this device."), {QStringLiteral("file:///a.mp4")}};
    job.complete(result);
    job.complete(std::unexpected(CameraActionFailure::cancelled())); // stored once
    EXPECT_TRUE(first.isResolved());
    OneShot<EventRecordingJob::Outcome> late;
    job.addWaiter(late, QUuid::createUuid());
    const auto answered = QCoro::waitFor([](OneShot<EventRecordingJob::Outcome> late) -> QCoro::Task<EventRecordingJob::Outcome> {
        co_return co_await late;
    }(late));
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(*answered, result);

    EventRecordingJob alone(10, test::eventFor(camera), action);
    const QUuid only = QUuid::createUuid();
    alone.addWaiter(OneShot<EventRecordingJob::Outcome>(), only);
    alone.removeWaiter(only);
    EXPECT_TRUE(alone.cancelled);
    EXPECT_TRUE(alone.run->isCancelled());
}

TEST(EventCaptureImportTests, AnImportRemovesTheCaptureAndARefusalKeepsItWaiting)
{
    CaptureFiles& files = testFiles();
    int reloads = 0;
    auto library = [&](bool allowed) {
        EventPictureLibrary library;
        library.authorize = [allowed]() -> QCoro::Task<EventPictureLibrary::Outcome> {
            if (!allowed)
                co_return std::unexpected(CaptureFailure(QStringLiteral("Allow access to Pictures.")));
            co_return EventPictureLibrary::Outcome{};
        };
        library.importAsset = [](CaptureAsset asset) -> QCoro::Task<EventPictureLibrary::Imported> {
            co_return QStringLiteral("/pictures/") + QFileInfo(asset.url.toLocalFile()).fileName();
        };
        library.reload = [&reloads]() -> QCoro::Task<> {
            ++reloads;
            co_return;
        };
        return library;
    };

    const CaptureAsset taken = stagedPhoto(files);
    EXPECT_EQ(QCoro::waitFor(CameraEventMediaCapture::importToPhotos(taken, library(true), files)),
              QStringLiteral("/pictures/") + QFileInfo(taken.url.toLocalFile()).fileName())
        << "the copy's path";
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(taken.url.toLocalFile()).path()));

    test::LogCapture log;
    const CaptureAsset refused = stagedPhoto(files);
    const CameraRecord camera = test::cameraRecord();
    ASSERT_TRUE(CameraEventMediaCapture::writeEventList(
        {EventCaptureReference::make(test::eventFor(camera), test::actionOf(CameraActionKind::snapshot))}, refused));
    EXPECT_FALSE(QCoro::waitFor(CameraEventMediaCapture::importToPhotos(refused, library(false), files)));
    const QDir folder(QFileInfo(refused.url.toLocalFile()).path());
    EXPECT_TRUE(folder.exists(QStringLiteral("capture.json")));
    EXPECT_TRUE(folder.exists(QStringLiteral("events.json")));
    EXPECT_EQ(files.pending().size(), 1u);
    const QStringList lines = log.containing(QStringLiteral("Pictures did not take the automatic capture kind=photo error="));
    ASSERT_EQ(lines.size(), 1) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("Allow access to Pictures.")));
    EXPECT_EQ(reloads, 2);
}
