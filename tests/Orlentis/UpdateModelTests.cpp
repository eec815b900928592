#include "Orlentis/UpdateModel.h"

#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

// An updater the test drives: it records writes and checks and relaunches when told.
class FakeUpdater final : public Updater {
public:
    bool startFails = false;
    bool checks = true;
    int writes = 0;
    int userChecks = 0;

    std::expected<void, QString> start() override
    {
        if (startFails)
            return std::unexpected(QStringLiteral("no"));
        return {};
    }
    bool automaticallyChecks() const override { return checks; }
    void setAutomaticallyChecks(bool enabled) override
    {
        ++writes;
        checks = enabled;
        Q_EMIT automaticallyChecksChanged(enabled);
    }
    void checkForUpdates() override { ++userChecks; }
    // The framework's own change of the setting.
    void changeFromFramework(bool enabled)
    {
        checks = enabled;
        Q_EMIT automaticallyChecksChanged(enabled);
    }
    // Returns whether the relaunch was held; `relaunched` counts the relaunches that went on.
    bool relaunch()
    {
        return shouldPostponeRelaunch([this] { ++relaunched; });
    }
    int relaunched = 0;
};

// A coroutine of its own: a lambda's captures would be gone before it resumes.
QCoro::Task<void> ask(std::optional<bool>* answer)
{
    *answer = co_await UpdateModel::askToStopStreaming();
}

const QString kKey = QString::fromLatin1(QByteArray(32, 'k').toBase64());

struct Fixture {
    FakeUpdater* updater = nullptr;
    bool streaming = false;
    int asked = 0;
    bool answerStop = false;
    int sleeps = 0;
    std::function<void()> onSleep;

    UpdateModel::Environment environment(QVariant key = kKey)
    {
        return UpdateModel::Environment{
            .publicKey = key,
            .makeUpdater =
                [this] {
                    auto made = std::make_unique<FakeUpdater>();
                    updater = made.get();
                    return made;
                },
            .hasStreaming = [this] { return streaming; },
            .askToStop = [this]() -> QCoro::Task<bool> {
                ++asked;
                co_return answerStop;
            },
            .sleep = [this](std::chrono::milliseconds interval) -> QCoro::Task<void> {
                EXPECT_EQ(interval, std::chrono::milliseconds(1000));
                ++sleeps;
                if (onSleep)
                    onSleep();
                co_return;
            },
            .activate = {},
        };
    }
};

} // namespace

TEST(UpdateModelTests, OnlyAStrictBase64KeyOfThirtyTwoBytesMakesTheUpdater)
{
    const QString with31 = QString::fromLatin1(QByteArray(31, 'k').toBase64());
    const QString with33 = QString::fromLatin1(QByteArray(33, 'k').toBase64());
    for (const QVariant& key : {QVariant(), QVariant(42), QVariant(with31), QVariant(with33), QVariant(kKey + QStringLiteral("\n")),
                                QVariant(QStringLiteral(" ") + kKey), QVariant(kKey.left(10) + QStringLiteral("*") + kKey.mid(11))}) {
        Fixture fixture;
        UpdateModel model(fixture.environment(key.isValid() ? key : QVariant(QString())));
        EXPECT_FALSE(model.available()) << key.toString().toStdString();
        EXPECT_EQ(fixture.updater, nullptr);
        model.checkForUpdates(); // nothing to check with
    }
    Fixture fixture;
    UpdateModel model(fixture.environment());
    EXPECT_TRUE(model.available());
    EXPECT_TRUE(model.automaticallyChecks());
    EXPECT_EQ(fixture.updater->writes, 0);
    model.checkForUpdates();
    EXPECT_EQ(fixture.updater->userChecks, 1);
}

TEST(UpdateModelTests, AFailedStartAndTheProductUpdaterLeaveUpdatesUnavailable)
{
    const auto environmentWith = [](std::function<std::unique_ptr<Updater>()> makeUpdater) {
        UpdateModel::Environment environment;
        environment.publicKey = kKey;
        environment.makeUpdater = std::move(makeUpdater);
        return environment;
    };
    UpdateModel failing(environmentWith([] {
        auto updater = std::make_unique<FakeUpdater>();
        updater->startFails = true;
        return updater;
    }));
    EXPECT_FALSE(failing.available());
    EXPECT_EQ(failing.updater(), nullptr);
    UpdateModel product(environmentWith([] { return std::make_unique<NullUpdater>(); }));
    EXPECT_FALSE(product.available());
}

TEST(UpdateModelTests, TheToggleWritesOnceAndTheFrameworksChangeDoesNotWriteBack)
{
    Fixture fixture;
    UpdateModel model(fixture.environment());
    QSignalSpy changes(&model, &UpdateModel::automaticallyChecksChanged);
    model.setAutomaticallyChecks(false);
    EXPECT_EQ(fixture.updater->writes, 1);
    EXPECT_FALSE(fixture.updater->checks);
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.updater->writes, 1);

    fixture.updater->changeFromFramework(true);
    ASSERT_TRUE(test::waitUntil([&] { return model.automaticallyChecks(); }));
    EXPECT_EQ(fixture.updater->writes, 1);
    EXPECT_EQ(changes.count(), 2);
}

TEST(UpdateModelTests, ARelaunchWithoutStreamingGoesOnWithoutAsking)
{
    Fixture fixture;
    UpdateModel model(fixture.environment());
    EXPECT_TRUE(fixture.updater->relaunch());
    EXPECT_EQ(fixture.updater->relaunched, 1);
    EXPECT_EQ(fixture.asked, 0);
}

TEST(UpdateModelTests, StopAndInstallLetsTheRelaunchGoAtOnce)
{
    Fixture fixture;
    fixture.streaming = true;
    fixture.answerStop = true;
    UpdateModel model(fixture.environment());
    EXPECT_TRUE(fixture.updater->relaunch());
    EXPECT_EQ(fixture.asked, 1);
    EXPECT_EQ(fixture.updater->relaunched, 1);
    EXPECT_EQ(fixture.sleeps, 0);
}

TEST(UpdateModelTests, WaitingHoldsTheRelaunchUntilStreamingStops)
{
    Fixture fixture;
    fixture.streaming = true;
    // The camera stops during the third second of waiting.
    fixture.onSleep = [&] {
        if (fixture.sleeps == 3)
            fixture.streaming = false;
        EXPECT_EQ(fixture.updater->relaunched, 0);
    };
    UpdateModel model(fixture.environment());
    fixture.updater->relaunch();
    EXPECT_EQ(fixture.asked, 1);
    EXPECT_EQ(fixture.sleeps, 3);
    EXPECT_EQ(fixture.updater->relaunched, 1);
}

TEST(UpdateModelTests, TheAlertAnswersStopOrWaitAndEscapeWaits)
{
    struct Case {
        const char* press; // "stop", "wait", "escape", "parentGone"
        bool stop;
    };
    for (const auto& [press, expected] : std::initializer_list<Case>{{"stop", true}, {"wait", false}, {"escape", false}, {"parentGone", false}}) {
        auto* parent = new QWidget;
        parent->show();
        QApplication::setActiveWindow(parent);
        std::optional<bool> answer;
        QTimer::singleShot(0, [&, press = std::string(press)] {
            auto* box = parent->findChild<QMessageBox*>();
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), QStringLiteral("Stop streaming and install the update?"));
            EXPECT_EQ(box->informativeText(), QStringLiteral("Orlentis closes its camera connections before it restarts."));
            QStringList titles;
            for (auto* button : box->buttons())
                titles.append(button->text());
            titles.sort();
            EXPECT_EQ(titles, (QStringList{"Stop and Install", "Wait Until Streaming Stops"}));
            if (press == "parentGone") {
                delete parent;
                parent = nullptr;
                return;
            }
            for (auto* button : box->buttons()) {
                if ((press == "stop" && button->text() == QStringLiteral("Stop and Install"))
                    || (press == "wait" && button->text() == QStringLiteral("Wait Until Streaming Stops")))
                    button->click();
            }
            if (press == "escape")
                box->reject();
        });
        ask(&answer);
        ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); })) << press;
        EXPECT_EQ(*answer, expected) << press;
        delete parent;
    }
}
