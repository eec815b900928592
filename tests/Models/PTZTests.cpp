#include "Models/PTZController.h"
#include "Models/PTZKeyState.h"
#include "Models/PTZSpeeds.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <limits>

using namespace orlentis;

TEST(PTZVector, ClampsAndDropsNonFinite)
{
    EXPECT_EQ(PTZVector::make(2, -3, std::numeric_limits<double>::quiet_NaN()), PTZVector::make(1, -1, 0));
    EXPECT_EQ(PTZVector::make(std::numeric_limits<double>::infinity(), 0.5, -0.5), PTZVector::make(0, 0.5, -0.5));
    EXPECT_TRUE(PTZVector::zero().isZero());
    EXPECT_FALSE(PTZVector::make(0, 0, 1).movesPanTilt());
    EXPECT_TRUE(PTZVector::make(0, 0.1, 0).movesPanTilt());
    EXPECT_EQ(PTZVector::make(0.5, -0.5, 1).scaled(4), PTZVector::make(1, -1, 1));
}

TEST(PTZVector, DisplayedDirectionToCameraAxes)
{
    const double p = 0.3, t = 0.2, z = 0.5;
    struct Row {
        int turns;
        bool flipH, flipV;
        double pan, tilt;
    };
    const Row rows[] = {
        {0, false, false, p, t},   {0, true, false, -p, t},  {0, false, true, p, -t},
        {1, false, false, -t, p},  {1, true, false, -t, -p}, {1, false, true, t, p},
        {2, false, false, -p, -t}, {2, true, false, p, -t},  {2, false, true, -p, t},
        {3, false, false, t, -p},  {3, true, false, t, p},   {3, false, true, -t, -p},
        {1, true, true, t, -p},    {0, true, true, -p, -t},
    };
    for (const Row& row : rows) {
        const PTZVector source = PTZVector::make(p, t, z).inSourceSpace(CameraOrientation::make(row.turns, row.flipH, row.flipV));
        EXPECT_EQ(source, PTZVector::make(row.pan, row.tilt, z)) << row.turns << row.flipH << row.flipV;
    }
    // One quarter turn shows the camera's top edge on the right: moving right tilts up.
    EXPECT_EQ(PTZVector::make(1, 0, 0).inSourceSpace(CameraOrientation::make(1)), PTZVector::make(0, 1, 0));
}

TEST(PTZSpeeds, ClampingDecodeAndApply)
{
    EXPECT_EQ(PTZSpeeds::make(0, 0.5, std::numeric_limits<double>::infinity()), (PTZSpeeds{0.1, 0.5, 1.0}));
    const auto decode = [](const char* json) {
        return PTZSpeeds::fromJson(nimbra::json::parseObject(QByteArray(json)).value());
    };
    EXPECT_EQ(decode("{}"), PTZSpeeds::defaultSpeeds());
    EXPECT_EQ(decode(R"({"pan":0.01})"), (PTZSpeeds{0.1, 1, 1}));
    EXPECT_EQ(decode(R"({"pan":0,"tilt":5,"zoom":0.25})"), (PTZSpeeds{0.1, 1, 0.25}));
    EXPECT_FALSE(decode(R"({"pan":"fast"})").has_value());
    EXPECT_EQ(nimbra::json::write(PTZSpeeds{0.5, 1, 0.25}.toJson()).value(), QByteArray(R"({"pan":0.5,"tilt":1,"zoom":0.25})"));
    EXPECT_EQ(PTZSpeeds::make(0.5, 0.5, 0.5).applied(PTZVector::make(1, -1, 0)), PTZVector::make(0.5, -0.5, 0));
}

TEST(PTZKeyState, HeldKeysGiveVelocity)
{
    using Key = PTZKeyState::Key;
    PTZKeyState state;
    EXPECT_TRUE(state.press(Key::up));
    EXPECT_TRUE(state.press(Key::down));
    EXPECT_TRUE(state.press(Key::right));
    EXPECT_FALSE(state.press(Key::right));
    EXPECT_EQ(state.vector(), PTZVector::make(1, 0, 0));
    EXPECT_TRUE(state.release(Key::down));
    EXPECT_FALSE(state.release(Key::down));
    EXPECT_EQ(state.vector(), PTZVector::make(1, 1, 0));
    state.press(Key::zoomOut);
    EXPECT_EQ(state.vector().zoom, -1);
    state.releaseAll();
    EXPECT_EQ(state, PTZKeyState());
}

TEST(PTZError, Descriptions)
{
    EXPECT_EQ(PTZError::permissionDenied(QStringLiteral("  <b>No</b> ")).errorDescription(), QStringLiteral("  <b>No</b> "));
    EXPECT_EQ(PTZError::unsupported().errorDescription(), QStringLiteral("This camera does not support pan, tilt or zoom."));
    EXPECT_EQ(PTZError::permissionDenied(QStringLiteral("a")), PTZError::permissionDenied(QStringLiteral("a")));
    EXPECT_FALSE(PTZError::permissionDenied(QStringLiteral("a")) == PTZError::permissionDenied(QStringLiteral("b")));
    EXPECT_TRUE((PTZCapabilities{false, false, false, false, true}).isEmpty());
    EXPECT_FALSE((PTZCapabilities{false, false, false, true, false}).isEmpty());
}

namespace {

class RefusingController : public PTZController {
public:
    QCoro::Task<PTZResult<PTZCapabilities>> capabilities() override { co_return std::unexpected(PTZError::unsupported()); }
    QCoro::Task<PTZResult<void>> move(PTZVector) override { co_return PTZResult<void>(); }
    QCoro::Task<PTZResult<void>> stop() override { co_return PTZResult<void>(); }
    QCoro::Task<PTZResult<QList<PTZPreset>>> presets() override { co_return QList<PTZPreset>(); }
    QCoro::Task<PTZResult<void>> goToPreset(PTZPreset) override { co_return PTZResult<void>(); }
    QCoro::Task<PTZResult<void>> goHome() override { co_return PTZResult<void>(); }
    QCoro::Task<PTZResult<PTZPreset>> savePreset(QString name) override { co_return PTZPreset{QStringLiteral("1"), name}; }
    QCoro::Task<PTZResult<void>> removePreset(PTZPreset) override { co_return PTZResult<void>(); }
    QCoro::Task<double> continuousMoveTimeout() override { co_return 5.0; }
};

} // namespace

TEST(PTZController, ImplementationsAreAwaitedThroughTheInterface)
{
    RefusingController concrete;
    PTZController& controller = concrete;
    const auto capabilities = QCoro::waitFor(controller.capabilities());
    ASSERT_FALSE(capabilities.has_value());
    EXPECT_EQ(capabilities.error().errorCase(), PTZError::Case::unsupported);
    EXPECT_EQ(QCoro::waitFor(controller.savePreset(QStringLiteral("Door")))->name, QStringLiteral("Door"));
    EXPECT_EQ(QCoro::waitFor(controller.continuousMoveTimeout()), 5.0);
}
