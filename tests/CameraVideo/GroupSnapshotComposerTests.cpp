#include "CameraVideo/GroupSnapshotComposer.h"
#include "VideoFixtures.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <limits>

namespace orlentis {
namespace {

const nimbra::Date kNow = nimbra::Date::fromSecondsSinceReferenceDate(10000);

// A JPEG whose left half is `left` and right half `right`.
CameraSnapshot snapshot(QSize size, QColor left, QColor right, double ageSeconds = 0)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width() / 2, size.height(), left);
    painter.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), right);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return CameraSnapshot(bytes, kNow.addingSeconds(-ageSeconds));
}

QImage decoded(const std::optional<CameraSnapshot>& composed)
{
    return composed ? QImage::fromData(composed->jpegData(), "JPEG") : QImage();
}

bool near(QRgb pixel, QColor colour)
{
    return test::colourDistance(pixel, colour.rgb()) <= 24;
}

TEST(GroupSnapshotComposer, OutputSizeFollowsTheViewportUpTo640)
{
    const auto tile = GroupSnapshotTile{QRectF(0, 0, 100, 100), snapshot({64, 64}, Qt::red, Qt::red), {}};
    const struct {
        QSizeF viewport;
        QSize expected;
    } cases[] = {{{1280, 720}, {640, 360}}, {{320, 200}, {320, 200}}, {{720, 1280}, {360, 640}}, {{0.4, 0.4}, {1, 1}}};
    for (const auto& c : cases) {
        const auto composed = GroupSnapshotComposer::compose({tile}, c.viewport, kNow);
        ASSERT_TRUE(composed);
        EXPECT_EQ(composed->capturedAt(), kNow);
        EXPECT_EQ(decoded(composed).size(), c.expected);
    }
    const double inf = std::numeric_limits<double>::infinity();
    for (const QSizeF viewport : {QSizeF(0, 100), QSizeF(inf, 100), QSizeF(100, std::nan(""))})
        EXPECT_FALSE(GroupSnapshotComposer::compose({tile}, viewport, kNow));
}

TEST(GroupSnapshotComposer, DrawsOnlyFreshDecodableSnapshotsInsideTheViewport)
{
    const QRectF left(0, 0, 160, 200), right(160, 0, 160, 200);
    const auto stale = snapshot({64, 64}, Qt::green, Qt::green, 45.5);
    const std::vector<GroupSnapshotTile> nothingDrawable = {
        {left, std::nullopt, {}},
        {right, stale, {}},
        {QRectF(400, 0, 100, 100), snapshot({64, 64}, Qt::green, Qt::green), {}}, // outside
        {QRectF(0, 0, 0, 100), snapshot({64, 64}, Qt::green, Qt::green), {}},     // empty
        {left, CameraSnapshot(QByteArray("not a jpeg"), kNow), {}},
    };
    EXPECT_FALSE(GroupSnapshotComposer::compose(nothingDrawable, QSizeF(320, 200), kNow));

    auto tiles = nothingDrawable;
    tiles.push_back({right, snapshot({64, 64}, Qt::blue, Qt::blue, 45), {}}); // exactly 45 s old is drawn
    const QImage image = decoded(GroupSnapshotComposer::compose(tiles, QSizeF(320, 200), kNow));
    ASSERT_EQ(image.size(), QSize(320, 200));
    EXPECT_TRUE(near(image.pixel(80, 100), Qt::black));
    EXPECT_TRUE(near(image.pixel(240, 100), Qt::blue));
}

TEST(GroupSnapshotComposer, FillsTheTileCroppedAndTurnedByTheOrientation)
{
    // Left half red, right half blue; a quarter turn clockwise puts red on top.
    const auto picture = snapshot({192, 108}, Qt::red, Qt::blue);
    const QImage turned = decoded(GroupSnapshotComposer::compose(
        {{QRectF(0, 0, 100, 200), picture, CameraOrientation::make(1)}}, QSizeF(100, 200), kNow));
    ASSERT_FALSE(turned.isNull());
    EXPECT_TRUE(near(turned.pixel(50, 40), Qt::red));
    EXPECT_TRUE(near(turned.pixel(50, 160), Qt::blue));
    EXPECT_TRUE(near(turned.pixel(1, 40), Qt::red) && near(turned.pixel(98, 160), Qt::blue)) << "no black bars";

    // 16:9 in a square tile: scaled to the tile's height, cropped left and right, centred.
    const QImage square = decoded(
        GroupSnapshotComposer::compose({{QRectF(0, 0, 200, 200), picture, {}}}, QSizeF(200, 200), kNow));
    ASSERT_FALSE(square.isNull());
    EXPECT_TRUE(near(square.pixel(5, 5), Qt::red));
    EXPECT_TRUE(near(square.pixel(195, 195), Qt::blue));
    EXPECT_TRUE(near(square.pixel(90, 100), Qt::red));
    EXPECT_TRUE(near(square.pixel(110, 100), Qt::blue));

    // Mirrored horizontally: blue on the left.
    const QImage mirrored = decoded(GroupSnapshotComposer::compose(
        {{QRectF(0, 0, 192, 108), picture, CameraOrientation::make(0, true)}}, QSizeF(192, 108), kNow));
    EXPECT_TRUE(near(mirrored.pixel(20, 54), Qt::blue));
}

} // namespace
} // namespace orlentis
