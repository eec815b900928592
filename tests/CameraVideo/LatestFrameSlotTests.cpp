#include "CameraVideo/LatestFrameSlot.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace orlentis {
namespace {

constexpr std::array<QRgb, 5> kBurst = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF};

QImage solid(QRgb colour)
{
    QImage image(QSize(8, 6), QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The colour a paint leaves at the centre of the bounds.
QRgb paintedColour(LatestFrameSlot& slot)
{
    QImage surface(QSize(40, 30), QImage::Format_RGB32);
    surface.fill(Qt::magenta);
    QPainter painter(&surface);
    slot.paint(painter, QRectF(0, 0, 40, 30));
    painter.end();
    return surface.pixel(20, 15) & 0xFFFFFF;
}

TEST(LatestFrameSlot, PaintsABurstInOrderOnePerPaintAndDropsOnlyWhatOverflows)
{
    struct Case {
        std::size_t burst;
        std::vector<QRgb> painted; // one per paint, oldest waiting first
        std::uint64_t dropped;
    };
    const std::vector<Case> cases{
        {3, {0xFF0000, 0x00FF00, 0x0000FF}, 0},
        {5, {0x0000FF, 0xFFFF00, 0x00FFFF}, 2}, // the two oldest never reach the screen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.burst);
        LatestFrameSlot slot;
        int frameReady = 0;
        slot.setFrameReady([&] { ++frameReady; });
        for (std::size_t i = 0; i < c.burst; ++i)
            slot.publish(solid(kBurst[i]));
        EXPECT_EQ(frameReady, int(c.burst));
        EXPECT_EQ(slot.sequence(), c.burst);
        EXPECT_EQ(slot.droppedCount(), c.dropped);
        EXPECT_EQ(slot.image().pixel(0, 0) & 0xFFFFFF, kBurst[c.burst - 1]) << "image() is the newest";

        for (std::size_t i = 0; i < c.painted.size(); ++i) {
            EXPECT_TRUE(slot.hasWaitingPictures());
            EXPECT_EQ(paintedColour(slot), c.painted[i]) << "paint " << i;
            EXPECT_EQ(slot.paintedCount(), i + 1);
        }
        EXPECT_FALSE(slot.hasWaitingPictures());

        // Nothing waits: the paint shows the current picture again and counts nothing.
        EXPECT_EQ(paintedColour(slot), c.painted.back());
        EXPECT_EQ(slot.paintedCount(), c.painted.size());
        EXPECT_EQ(slot.droppedCount(), c.dropped);
    }
}

TEST(LatestFrameSlot, SkippedPicturesCountAsDroppedAndClearEmptiesEverything)
{
    LatestFrameSlot slot;
    EXPECT_EQ(paintedColour(slot), 0x000000u) << "nothing published paints black";
    EXPECT_EQ(slot.paintedCount(), 0u);

    slot.noteSkipped();
    slot.publish(solid(kBurst[0]));
    slot.publish(solid(kBurst[1]));
    EXPECT_EQ(slot.droppedCount(), 1u);
    EXPECT_EQ(paintedColour(slot), kBurst[0]);

    slot.clear();
    EXPECT_EQ(slot.sequence(), 3u);
    EXPECT_FALSE(slot.hasWaitingPictures());
    EXPECT_TRUE(slot.image().isNull());
    EXPECT_EQ(paintedColour(slot), 0x000000u) << "neither the current nor a waiting picture survives";
    EXPECT_EQ(slot.paintedCount(), 1u);
    EXPECT_EQ(slot.droppedCount(), 1u);

    slot.publish(solid(kBurst[2]));
    EXPECT_EQ(paintedColour(slot), kBurst[2]);
    EXPECT_EQ(slot.paintedCount(), 2u);
}

// A picture converted at the rounded pixel size of fractional bounds is copied 1:1 and still
// covers them; a picture of another shape keeps its black bars.
TEST(LatestFrameSlot, PaintsAPictureOfRoundedSizeOverItsWholeBoundsAndBarsOtherShapes)
{
    struct Case {
        QSize picture;
        QRectF bounds;
        std::vector<QPoint> red;
        std::vector<QPoint> black;
    };
    const std::vector<Case> cases = {
        {QSize(427, 240), QRectF(0, 0, 426.67, 240), {{0, 0}, {426, 120}, {213, 239}}, {}},
        {QSize(427, 240), QRectF(10.5, 4, 426.67, 240), {{11, 4}, {436, 243}}, {}},
        {QSize(100, 100), QRectF(0, 0, 300, 100), {{150, 50}, {101, 1}}, {{10, 50}, {290, 50}}},
        // Half a pixel short above and below: the row the picture leaves is black, not what was there.
        {QSize(400, 240), QRectF(0, 0, 400, 241), {{200, 120}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture.width());
        LatestFrameSlot slot;
        QImage picture(c.picture, QImage::Format_RGB32);
        picture.fill(Qt::red);
        slot.publish(picture);
        QImage surface(QSize(460, 260), QImage::Format_RGB32);
        surface.fill(Qt::magenta);
        QPainter painter(&surface);
        slot.paint(painter, c.bounds);
        painter.end();
        for (const QPoint& point : c.red)
            EXPECT_EQ(surface.pixel(point) & 0xFFFFFF, 0xFF0000u) << point.x() << "," << point.y();
        for (const QPoint& point : c.black)
            EXPECT_EQ(surface.pixel(point) & 0xFFFFFF, 0x000000u) << point.x() << "," << point.y();
        // Every pixel wholly inside the bounds is picture or bar.
        const QRect inside(QPoint(int(std::ceil(c.bounds.left())), int(std::ceil(c.bounds.top()))),
                           QPoint(int(std::floor(c.bounds.right())) - 1, int(std::floor(c.bounds.bottom())) - 1));
        int stale = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                stale += (surface.pixel(x, y) & 0xFFFFFF) == 0xFF00FF;
        EXPECT_EQ(stale, 0);
    }
}

// Only a slot that is being painted from is worth waiting on: one nobody paints answers at once.
TEST(LatestFrameSlot, WaitsForRoomOnlyWhileAPainterTakesPictures)
{
    LatestFrameSlot slot;
    EXPECT_FALSE(slot.isBeingPainted());
    EXPECT_TRUE(slot.waitForRoom(std::chrono::hours(1))) << "an empty slot has room";
    for (std::size_t i = 0; i < LatestFrameSlot::kMaximumWaiting; ++i)
        slot.publish(solid(kBurst[i]));
    EXPECT_FALSE(slot.waitForRoom(std::chrono::hours(1))) << "a full slot nobody paints from has no room coming";
    EXPECT_EQ(paintedColour(slot), kBurst[0]);
    EXPECT_TRUE(slot.waitForRoom(std::chrono::hours(1))) << "a paint made room";
    EXPECT_EQ(slot.droppedCount(), 0u);
}

} // namespace
} // namespace orlentis
