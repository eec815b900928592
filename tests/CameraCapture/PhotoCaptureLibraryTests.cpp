#include "CameraCapture/PhotoCaptureLibrary.h"
#include "Support/TaskResult.h"
#include "Support/TestEnvironment.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace orlentis {
namespace {

using Outcome = PhotoCaptureLibrary::Outcome;

CaptureFiles::CapacityReader plenty()
{
    return [](const QString&) -> std::expected<std::optional<std::int64_t>, CaptureFailure> { return std::nullopt; };
}

class PhotoCaptureLibraryTest : public ::testing::Test {
protected:
    CaptureAsset snapshot(const QString& name)
    {
        auto asset = m_files.stage(CameraSnapshot(QByteArray("jpeg of ") + name.toUtf8(), nimbra::Date::now()), name);
        EXPECT_TRUE(asset);
        return *asset;
    }

    CaptureFiles m_files{test::temporaryHome() + QStringLiteral("/captures"), plenty()};
};

TEST_F(PhotoCaptureLibraryTest, ItsMessageShowsAStoredNameWithoutControlCharacters)
{
    PhotoCaptureLibrary library(m_files, true, &PhotoCaptureLibrary::requestPictureAccess,
                                &PhotoCaptureLibrary::importPictureAsset);
    // A name stored before names were checked, or sent by another device.
    const CaptureAsset asset = snapshot(QStringLiteral("Por\u2028ch\n\x1b[2J"));
    EXPECT_TRUE(test::runToEnd(library.save(asset)));
    EXPECT_EQ(library.message(), QStringLiteral("Saved Por ch [2J to Pictures/Orlentis."));
}

TEST_F(PhotoCaptureLibraryTest, SavesIntoThePicturesAlbumWithoutReplacingTheUsersFiles)
{
    PhotoCaptureLibrary library(m_files, true, &PhotoCaptureLibrary::requestPictureAccess,
                                &PhotoCaptureLibrary::importPictureAsset);
    const QString album = PhotoCaptureLibrary::picturesFolder();
    EXPECT_EQ(album, test::temporaryHome() + QStringLiteral("/Pictures/Orlentis"));
    const CaptureAsset asset = snapshot(QStringLiteral("Porch"));
    const QString fileName = QFileInfo(asset.url.toLocalFile()).fileName();
    ASSERT_TRUE(QDir().mkpath(album));
    {
        QFile mine(album + u'/' + fileName);
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("the user's own picture");
    }

    EXPECT_TRUE(test::runToEnd(library.save(asset)));
    EXPECT_EQ(library.message(), QStringLiteral("Saved Porch to Pictures/Orlentis."));
    EXPECT_EQ(library.savingCount(), 0);
    EXPECT_TRUE(library.pending().empty());
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(asset.url.toLocalFile()).path()));

    QFile mine(album + u'/' + fileName);
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), QByteArray("the user's own picture"));
    const QString copy = album + u'/' + fileName.chopped(4) + QStringLiteral(" 2.jpg");
    QFile saved(copy);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << copy.toStdString();
    EXPECT_EQ(saved.readAll(), QByteArray("jpeg of Porch"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, static_cast<time_t>(std::floor(asset.createdAt.secondsSince1970())));

    // Each copy answers where it landed, so a run can point at it.
    const CaptureAsset twice = snapshot(QStringLiteral("Yard"));
    const QString name = QFileInfo(twice.url.toLocalFile()).fileName();
    EXPECT_EQ(PhotoCaptureLibrary::copyIntoAlbum(twice, album), album + u'/' + name);
    EXPECT_EQ(PhotoCaptureLibrary::copyIntoAlbum(twice, album), album + u'/' + name.chopped(4) + QStringLiteral(" 2.jpg"));
}

// Pictures of security cameras are nobody else's: the album the app makes is the owner's only, and
// so is every capture copied into it, whatever the process's umask lets through.
TEST_F(PhotoCaptureLibraryTest, TheAlbumItMakesAndTheCapturesInItAreTheOwnersOnly)
{
    const mode_t previous = ::umask(022);
    const QString album = PhotoCaptureLibrary::picturesFolder();
    const auto picture = PhotoCaptureLibrary::copyIntoAlbum(snapshot(QStringLiteral("Porch")), album);
    ::umask(previous);
    ASSERT_TRUE(picture);
    const auto modeOf = [](const QString& path) {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        return info.st_mode & 07777;
    };
    EXPECT_EQ(modeOf(album), 0700u);
    EXPECT_EQ(modeOf(*picture), 0600u);
    // The Pictures folder is the user's: made as the system makes folders, not narrowed.
    EXPECT_EQ(modeOf(QFileInfo(album).absolutePath()), 0755u);
}

TEST_F(PhotoCaptureLibraryTest, KeepsARefusedCaptureForRetryWhenPicturesIsAFile)
{
    PhotoCaptureLibrary library(m_files, true, &PhotoCaptureLibrary::requestPictureAccess,
                                &PhotoCaptureLibrary::importPictureAsset);
    {
        QFile pictures(test::temporaryHome() + QStringLiteral("/Pictures"));
        ASSERT_TRUE(pictures.open(QIODevice::WriteOnly));
    }
    const CaptureAsset asset = snapshot(QStringLiteral("Gate"));
    EXPECT_FALSE(test::runToEnd(library.save(asset)));
    EXPECT_EQ(library.message(), QStringLiteral("Could not save Gate to Pictures/Orlentis. It stays here so you can try again. "
                                                "Orlentis cannot save to Pictures/Orlentis. Make sure it is a folder "
                                                "you can write to, then try again."));
    ASSERT_EQ(library.pending().size(), 1u);
    EXPECT_EQ(library.pending().front(), asset);

    QFile::remove(test::temporaryHome() + QStringLiteral("/Pictures"));
    auto retry = [&]() -> QCoro::Task<bool> {
        co_await library.retryAll();
        co_return true;
    };
    test::runToEnd(retry());
    EXPECT_TRUE(library.pending().empty());
    EXPECT_EQ(library.message(), QStringLiteral("Saved Gate to Pictures/Orlentis."));

    PhotoCaptureLibrary dropping(m_files, false, []() -> QCoro::Task<Outcome> {
        co_return std::unexpected(CaptureFailure(QStringLiteral("No.")));
    }, &PhotoCaptureLibrary::importPictureAsset);
    const CaptureAsset other = snapshot(QStringLiteral("Yard"));
    EXPECT_FALSE(test::runToEnd(dropping.save(other)));
    EXPECT_EQ(dropping.message(), QStringLiteral("Could not save Yard to Pictures/Orlentis. No."));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(other.url.toLocalFile()).path()));
}

TEST_F(PhotoCaptureLibraryTest, ExportsOneAtATimeInOrderAndJoinsDuplicates)
{
    QStringList imported;
    int maximumSaving = 0;
    int requests = 0;
    PhotoCaptureLibrary* self = nullptr;
    PhotoCaptureLibrary library(
        m_files, true,
        [&]() -> QCoro::Task<Outcome> {
            ++requests;
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            co_return Outcome{};
        },
        [&](CaptureAsset asset) -> QCoro::Task<PhotoCaptureLibrary::Imported> {
            maximumSaving = std::max(maximumSaving, self->savingCount());
            co_await QCoro::sleepFor(std::chrono::milliseconds(30));
            imported << asset.cameraName;
            co_return asset.url.toLocalFile();
        });
    self = &library;
    const CaptureAsset a = snapshot(QStringLiteral("A"));
    const CaptureAsset b = snapshot(QStringLiteral("B"));
    const CaptureAsset c = snapshot(QStringLiteral("C"));
    std::vector<bool> results;
    auto all = [&]() -> QCoro::Task<bool> {
        auto first = library.save(a);
        auto again = library.save(a);
        auto second = library.save(b);
        auto third = library.save(c);
        results.push_back(co_await std::move(first));
        results.push_back(co_await std::move(again));
        results.push_back(co_await std::move(second));
        results.push_back(co_await std::move(third));
        co_return true;
    };
    test::runToEnd(all());
    EXPECT_EQ(results, (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(imported, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(maximumSaving, 1);
    EXPECT_EQ(requests, 3); // one access check per export, none shared across finished ones

    auto together = [&]() -> QCoro::Task<bool> {
        auto one = library.authorize();
        auto two = library.authorize();
        co_await std::move(one);
        co_await std::move(two);
        co_return true;
    };
    test::runToEnd(together());
    EXPECT_EQ(requests, 4);

    // A capture another export already took counts as saved.
    EXPECT_TRUE(test::runToEnd(library.save(a)));
    EXPECT_EQ(imported.size(), 3);
}

TEST_F(PhotoCaptureLibraryTest, ACaptureKeptOnThisDeviceIsNeitherCopiedNorRemoved)
{
    int imports = 0;
    std::optional<CaptureAsset> keptDuringImport;
    PhotoCaptureLibrary library(m_files, true, &PhotoCaptureLibrary::requestPictureAccess,
                                [&](CaptureAsset asset) -> QCoro::Task<PhotoCaptureLibrary::Imported> {
                                    ++imports;
                                    if (keptDuringImport) {
                                        EXPECT_TRUE(m_files.markKept(*keptDuringImport));
                                    }
                                    co_return PhotoCaptureLibrary::copyIntoAlbum(asset, PhotoCaptureLibrary::picturesFolder());
                                });
    // Rows listed just before their captures were kept: one before the save starts, one while
    // it copies.
    const CaptureAsset before = snapshot(QStringLiteral("Porch"));
    const CaptureAsset during = snapshot(QStringLiteral("Yard"));
    QCoro::waitFor(library.reload());
    ASSERT_EQ(library.pending().size(), 2u);

    ASSERT_TRUE(m_files.markKept(before));
    EXPECT_FALSE(test::runToEnd(library.save(before)));
    EXPECT_EQ(imports, 0);
    keptDuringImport = during;
    test::runToEnd(library.save(during));
    EXPECT_EQ(imports, 1);

    for (const CaptureAsset& asset : {before, during})
        EXPECT_TRUE(QFile::exists(asset.url.toLocalFile())) << asset.cameraName.toStdString();
    EXPECT_TRUE(library.pending().empty());
}

} // namespace
} // namespace orlentis
