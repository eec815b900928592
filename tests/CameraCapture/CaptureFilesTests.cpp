#include "CameraCapture/CaptureFiles.h"
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

namespace orlentis {
namespace {

CaptureFiles::CapacityReader capacityOf(std::optional<std::int64_t> bytes)
{
    return [bytes](const QString&) -> std::expected<std::optional<std::int64_t>, CaptureFailure> { return bytes; };
}

QString captures()
{
    return test::temporaryHome() + QStringLiteral("/captures");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A short movie ffmpeg writes: what the recorder would have left.
void writeMovie(const QString& path, const QString& duration = QStringLiteral("0.5"))
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("testsrc2=s=64x64:r=10:d=") + duration,
                                            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-f"),
                                            QStringLiteral("mp4"), path});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0);
}

TEST(CaptureFiles, FileNamePartReplacesSeparatorsAndControlsAndStaysWithinTheFileSystemLimit)
{
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"); // one character, 8 bytes
    struct Case {
        QString name;
        QString expected;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("Camera")},
        {QStringLiteral("Door: front/back\\side"), QStringLiteral("Door_ front_back_side")},
        {QStringLiteral("Line\nBreak\rTab\tNul") + QChar(u'\0') + QStringLiteral("Del") + QChar(0x7F),
         QStringLiteral("Line_Break_Tab_Nul_Del_")},
        {QString(100, u'x'), QString(80, u'x')},
        {QStringLiteral("Cam #1 ?.. "), QStringLiteral("Cam #1 ?.. ")},
        // 80 flags are 640 bytes: cut to whole flags within 200 bytes.
        {flag.repeated(80), flag.repeated(25)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptureFiles::fileNamePart(c.name), c.expected) << c.name.toStdString();
}

TEST(CaptureFiles, ReservesAPrivateCaptureFolderWithItsSidecar)
{
    CaptureFiles files(captures(), capacityOf(134'217'729));
    const auto asset = files.reserve(QStringLiteral("Porch: east"), CaptureAsset::Kind::video);
    ASSERT_TRUE(asset) << asset.error().message.toStdString();
    EXPECT_EQ(asset->cameraName, QStringLiteral("Porch: east"));
    EXPECT_TRUE(files.inProgress().contains(asset->id));
    const QString folder = captures() + u'/' + asset->id.toString(QUuid::WithoutBraces).toUpper();
    const QString fileName = QFileInfo(asset->url.toLocalFile()).fileName();
    EXPECT_TRUE(fileName.startsWith(QStringLiteral("Porch_ east-"))) << fileName.toStdString();
    EXPECT_TRUE(fileName.endsWith(QStringLiteral(".mp4")));
    EXPECT_EQ(QFileInfo(asset->url.toLocalFile()).path(), folder);

    QFile sidecar(folder + QStringLiteral("/capture.json"));
    ASSERT_TRUE(sidecar.open(QIODevice::ReadOnly));
    const QJsonObject object = QJsonDocument::fromJson(sidecar.readAll()).object();
    EXPECT_EQ(object.keys(), (QStringList{QStringLiteral("cameraName"), QStringLiteral("createdAt"), QStringLiteral("id"),
                                          QStringLiteral("kind"), QStringLiteral("url")}));
    EXPECT_EQ(object.value(QStringLiteral("kind")).toString(), QStringLiteral("video"));
    EXPECT_TRUE(object.value(QStringLiteral("createdAt")).isDouble());
    EXPECT_EQ(object.value(QStringLiteral("id")).toString(), asset->id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(object.value(QStringLiteral("url")).toString(), asset->url.toString(QUrl::FullyEncoded));

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(sidecar.fileName()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A camera named with 80 flags: the capture's file on disk starts with whole flags only, and the
// record keeps the full name.
TEST(CaptureFiles, ACaptureFileNameNeverSplitsAFlag)
{
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    CaptureFiles files(captures(), capacityOf(134'217'729));
    const auto asset = files.reserve(flag.repeated(80), CaptureAsset::Kind::photo);
    ASSERT_TRUE(asset) << asset.error().message.toStdString();
    EXPECT_EQ(asset->cameraName, flag.repeated(80));
    const QString fileName = QFileInfo(asset->url.toLocalFile()).fileName();
    const QString name = fileName.section(u'-', 0, 0);
    EXPECT_EQ(name, flag.repeated(25)) << fileName.toStdString();
    EXPECT_LE(fileName.toUtf8().size(), 255);
    EXPECT_TRUE(QFileInfo(QFileInfo(asset->url.toLocalFile()).path()).isDir());
}

TEST(CaptureFiles, RefusesACaptureAtOrBelowTheCapacityThreshold)
{
    struct Case {
        std::optional<std::int64_t> capacity;
        bool allowed;
    };
    for (const Case c : {Case{134'217'728, false}, Case{134'217'729, true}, Case{std::nullopt, true}}) {
        CaptureFiles files(captures(), capacityOf(c.capacity));
        const auto asset = files.reserve(QStringLiteral("Cam"), CaptureAsset::Kind::photo);
        EXPECT_EQ(asset.has_value(), c.allowed);
        if (!c.allowed) {
            EXPECT_EQ(asset.error().message, QStringLiteral("There is not enough free storage to capture this camera."));
        }
    }
    EXPECT_EQ(QDir(captures()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
}

TEST(CaptureFiles, ListsFinishedCapturesWhoseNamesNeedEscaping)
{
    CaptureFiles files(captures(), capacityOf(std::nullopt));
    const QString flags = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA").repeated(80);
    const QStringList names{flags, QStringLiteral("Cam #1?%20"), QStringLiteral("Nul") + QChar(u'\0') + QStringLiteral("Cam")};
    for (const QString& name : names) {
        const auto asset = files.stage(CameraSnapshot(QByteArray("jpeg"), nimbra::Date::now()), name);
        ASSERT_TRUE(asset) << asset.error().message.toStdString();
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(asset->url.toLocalFile()).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    const auto pending = files.pending();
    ASSERT_EQ(pending.size(), 3u);
    QStringList listed;
    for (const CaptureAsset& asset : pending)
        listed << asset.cameraName;
    // Names come back unchanged; snapshots taken within one clock tick have no fixed order.
    listed.sort();
    QStringList expected = names;
    expected.sort();
    EXPECT_EQ(listed, expected);
}

TEST(CaptureFiles, PendingSkipsWhatIsNotAFinishedCaptureOfThisFolder)
{
    CaptureFiles files(captures(), capacityOf(std::nullopt));
    EXPECT_TRUE(files.pending().empty()); // no folder yet

    const auto reserved = files.reserve(QStringLiteral("Reserved"), CaptureAsset::Kind::photo);
    writeFile(reserved->url.toLocalFile(), "jpeg");
    const auto missing = files.reserve(QStringLiteral("No media"), CaptureAsset::Kind::photo);
    files.complete(*missing);
    const auto empty = files.reserve(QStringLiteral("Empty movie"), CaptureAsset::Kind::video);
    writeFile(empty->url.toLocalFile(), QByteArray());
    files.complete(*empty);
    const auto truncated = files.reserve(QStringLiteral("Truncated"), CaptureAsset::Kind::video);
    writeMovie(truncated->url.toLocalFile());
    {
        QFile movie(truncated->url.toLocalFile());
        ASSERT_TRUE(movie.open(QIODevice::ReadWrite));
        movie.resize(movie.size() / 2);
    }
    files.complete(*truncated);
    const auto movie = files.reserve(QStringLiteral("Movie"), CaptureAsset::Kind::video);
    writeMovie(movie->url.toLocalFile());
    files.complete(*movie);
    // A sidecar copied next to another capture still points at the first one's folder.
    const auto copied = files.reserve(QStringLiteral("Copy"), CaptureAsset::Kind::video);
    files.complete(*copied);
    const QString copiedFolder = QFileInfo(copied->url.toLocalFile()).path();
    QFile::remove(copiedFolder + QStringLiteral("/capture.json"));
    QFile::copy(QFileInfo(movie->url.toLocalFile()).path() + QStringLiteral("/capture.json"),
                copiedFolder + QStringLiteral("/capture.json"));
    // Oversized and malformed sidecars are not ours.
    QDir().mkpath(captures() + QStringLiteral("/junk"));
    writeFile(captures() + QStringLiteral("/junk/capture.json"), QByteArray(70 * 1024, ' ') + "{}");
    writeFile(captures() + QStringLiteral("/plain"), "x");

    const auto pending = files.pending();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending.front(), *movie);
    // The copied sidecar's own folder is not listed, and nothing was deleted.
    EXPECT_TRUE(QFile::exists(missing->url.toLocalFile().section(u'/', 0, -2) + QStringLiteral("/capture.json")));
}

TEST(CaptureFiles, MarksExportedOnceAndDiscardsOnlyInsideTheFolder)
{
    CaptureFiles files(captures(), capacityOf(std::nullopt));
    const auto asset = files.stage(CameraSnapshot(QByteArray("jpeg"), nimbra::Date::now()), QStringLiteral("Cam"));
    ASSERT_TRUE(asset);
    ASSERT_TRUE(files.markExported(*asset));
    EXPECT_TRUE(files.pending().empty());
    const QString folder = QFileInfo(asset->url.toLocalFile()).path();
    // A sidecar put back must not be silently replaced over an existing "exported.json".
    writeFile(folder + QStringLiteral("/capture.json"), "{}");
    EXPECT_FALSE(files.markExported(*asset));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/capture.json")));

    CaptureAsset outside = *asset;
    QTemporaryDir elsewhere;
    outside.url = QUrl::fromLocalFile(elsewhere.path() + QStringLiteral("/x/file.jpg"));
    const auto refused = files.discard(outside);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, QStringLiteral("The capture file is outside the capture folder."));

    // A capture folder that is a link to somewhere else: the link goes, its target stays.
    const QString target = elsewhere.path() + QStringLiteral("/target");
    QDir().mkpath(target);
    writeFile(target + QStringLiteral("/keep.jpg"), "keep");
    const QString link = captures() + QStringLiteral("/LINKED");
    ASSERT_TRUE(QFile::link(target, link));
    CaptureAsset linked = *asset;
    linked.url = QUrl::fromLocalFile(link + QStringLiteral("/keep.jpg"));
    ASSERT_TRUE(files.discard(linked));
    EXPECT_FALSE(QFileInfo::exists(link));
    EXPECT_TRUE(QFile::exists(target + QStringLiteral("/keep.jpg")));

    ASSERT_TRUE(files.discard(*asset));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(CaptureFiles, ACaptureKeptHereIsNeverListedWhileOneWaitingForPicturesIs)
{
    const auto jpeg = [] { return CameraSnapshot(QByteArray("jpeg"), nimbra::Date::now()); };
    const auto folderOf = [](const CaptureAsset& asset) { return QFileInfo(asset.url.toLocalFile()).path(); };
    std::vector<CaptureAsset> waiting;
    {
        CaptureFiles files(captures(), capacityOf(std::nullopt));
        const auto kept = files.stage(jpeg(), QStringLiteral("Kept"), CaptureFiles::Destination::folder);
        ASSERT_TRUE(kept);
        EXPECT_TRUE(files.isKept(*kept));
        // A recording meant to stay, cut short when the application stopped: never completed.
        const auto unfinished = files.reserve(QStringLiteral("Unfinished"), CaptureAsset::Kind::video,
                                              CaptureFiles::Destination::folder);
        ASSERT_TRUE(unfinished);
        writeMovie(unfinished->url.toLocalFile());
        // One that waited, then was kept (a capture stopped on its way to Pictures).
        const auto stopped = files.stage(jpeg(), QStringLiteral("Stopped"));
        ASSERT_TRUE(stopped);
        ASSERT_TRUE(files.markKept(*stopped));
        EXPECT_FALSE(files.markKept(*stopped));
        EXPECT_FALSE(files.markExported(*stopped));
        // Waiting captures, one with a file of another module beside it, as folders of earlier
        // versions hold them.
        waiting.push_back(*files.stage(jpeg(), QStringLiteral("Waiting")));
        waiting.push_back(*files.stage(jpeg(), QStringLiteral("Listed by an automation")));
        writeFile(folderOf(waiting.back()) + QStringLiteral("/events.json"), "[]");
        EXPECT_FALSE(files.isKept(waiting.back()));

        for (const CaptureAsset* asset : {&*kept, &*stopped}) {
            EXPECT_TRUE(QFile::exists(asset->url.toLocalFile()));
            EXPECT_TRUE(QFile::exists(folderOf(*asset) + QStringLiteral("/kept.json")));
            EXPECT_FALSE(QFile::exists(folderOf(*asset) + QStringLiteral("/capture.json")));
        }
        ASSERT_TRUE(files.discard(*kept));
        EXPECT_FALSE(QFileInfo::exists(folderOf(*kept)));
    }
    // After a restart, too, only the waiting ones are listed.
    CaptureFiles files(captures(), capacityOf(std::nullopt));
    auto listed = files.pending();
    std::ranges::sort(listed, {}, &CaptureAsset::cameraName);
    std::ranges::sort(waiting, {}, &CaptureAsset::cameraName);
    EXPECT_EQ(listed, waiting);
}

} // namespace
} // namespace orlentis
