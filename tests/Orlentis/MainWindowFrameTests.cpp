// The main window's kept frame: how it comes back on the screens of the next launch, and how it is
// stored.

#include "Orlentis/MainWindowFrame.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

struct FitCase {
    const char* what;
    QRect stored;
    QList<QRect> screens;
    QRect expected;
};

} // namespace

TEST(MainWindowFrame, ComesBackWithinReachOnTheScreensOfNow)
{
    const QRect wide(0, 0, 1920, 1200);
    const QRect right(1920, 0, 1280, 800);
    const FitCase cases[] = {
        {"on its screen it stays as it was", QRect(100, 80, 900, 600), {wide}, QRect(100, 80, 900, 600)},
        {"on the second screen it stays there", QRect(2000, 50, 800, 600), {wide, right}, QRect(2000, 50, 800, 600)},
        {"the second screen gone, it is centred on the first", QRect(2000, 50, 800, 600), {wide},
         QRect(560, 300, 800, 600)},
        {"hanging off the right edge, it moves in", QRect(1500, 100, 900, 600), {wide}, QRect(1020, 100, 900, 600)},
        {"above the top edge, its title bar comes back", QRect(100, -300, 900, 600), {wide}, QRect(100, 0, 900, 600)},
        {"larger than a smaller screen, it shrinks to fit", QRect(10, 10, 2400, 1500), {right.translated(-1920, 0)},
         QRect(0, 0, 1280, 800)},
        {"across two screens, it stays on the one it covers most", QRect(1700, 100, 800, 600), {wide, right},
         QRect(1920, 100, 800, 600)},
    };
    for (const auto& test : cases) {
        const MainWindowFrame frame{test.stored, true};
        const MainWindowFrame fitted = frame.fitted(test.screens);
        EXPECT_EQ(fitted.geometry, test.expected) << test.what;
        EXPECT_TRUE(fitted.maximized) << test.what;
    }
}

TEST(MainWindowFrame, IsStoredAsItsFourNumbersAndItsState)
{
    const MainWindowFrame frame{QRect(-40, 25, 1000, 700), true};
    const QJsonObject json = frame.toJson();
    EXPECT_EQ(QJsonDocument(json).toJson(QJsonDocument::Compact),
              QByteArray(R"({"height":700,"maximized":true,"width":1000,"x":-40,"y":25})"));
    const auto decoded = MainWindowFrame::fromJson(json);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, frame);

    // A damaged value is no frame: the window opens at its default instead.
    const char* damaged[] = {
        R"({"x":0,"y":0,"width":0,"height":700,"maximized":false})",
        R"({"x":0,"y":0,"width":800,"height":-1,"maximized":false})",
        R"({"x":0,"y":0,"width":800,"height":99999999,"maximized":false})",
        R"({"x":0.5,"y":0,"width":800,"height":600,"maximized":false})",
        R"({"x":0,"y":0,"width":800,"height":600})",
        R"({"y":0,"width":800,"height":600,"maximized":false})",
    };
    for (const char* text : damaged)
        EXPECT_FALSE(MainWindowFrame::fromJson(QJsonDocument::fromJson(text).object())) << text;
}
