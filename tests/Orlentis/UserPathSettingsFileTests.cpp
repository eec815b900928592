// The application as it ships (UserPathSupport.h) on a settings file that a full disk, damage or
// its mode made unusable: what a person is told at launch, what a failed save leaves, and a quit
// that ends cleanly, for {full, truncated, garbage header, garbage page, read-only}.

#include "UserPathSupport.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraSupport/FileLogWriter.h"
#include "Orlentis/OrlentisApplicationDelegate.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/SettingsRowContent.h"
#include "OrlentisDesign/SettingsRowLabel.h"
#include "OrlentisDesign/SettingsToggleRow.h"
#include "OrlentisDesign/ToggleSwitch.h"
#include "OrlentisMenuBar/MenuBarPreferences.h"
#include "OrlentisSettings/MenuBarSettingsView.h"
#include "Platform/DefaultsDatabase.h"
#include "Platform/DefaultsLastGoodCopy.h"
#include "Support/SettingsFileConditions.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

constexpr int kSeededCameras = 24;
const QString kMarkerName = QStringLiteral("Zz Overflow Marker");

void grabAlert(QWidget* alert, const QString& name)
{
    const QString folder = qEnvironmentVariable("ORLENTIS_SCREENSHOT_DIR");
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    if (!QTest::qWaitForWindowExposed(alert))
        return;
    alert->grab().save(folder + u'/' + name + QStringLiteral(".png"));
}

std::optional<SettingsFileCondition> conditionNamed(const QString& name)
{
    for (const SettingsFileCondition condition : kAllSettingsFileConditions) {
        if (name == QLatin1String(conditionName(condition)))
            return condition;
    }
    return std::nullopt;
}

// A launch on the prepared file, a save, a quit: what a person sees at each step.
void launchSaveAndQuit(SettingsFileCondition condition)
{
    const QString path = DefaultsDatabase::standardPath();
    const QString name = QString::fromLatin1(conditionName(condition));
    std::optional<ReadOnlyFile> readOnly;
    if (condition == SettingsFileCondition::readOnly)
        readOnly.emplace(path);
    if (condition == SettingsFileCondition::full) {
        auto db = DefaultsDatabase::standard();
        ASSERT_TRUE(db);
        fillToLimit(*db);
    }
    // A file cut short or of which nothing can be read is damage: copied, and new settings that save.
    const bool mended = condition == SettingsFileCondition::truncated || condition == SettingsFileCondition::garbageHeader;

    // Launch.
    UserPathApp shell;
    QMessageBox* alert = nullptr;
    if (condition == SettingsFileCondition::full) {
        // The launch says what it says once the library window shows the library.
        EXPECT_TRUE(waitUntil([&] {
            return shell.window().isVisible() && shell.app().cameraCatalog().cameras().size() == kSeededCameras;
        }));
        EXPECT_FALSE(UserPathApp::find(QStringLiteral("settings-store-alert"))) << "a full disk that opened is not damage";
    } else {
        alert = qobject_cast<QMessageBox*>(UserPathApp::waitFor(QStringLiteral("settings-store-alert")));
        ASSERT_TRUE(alert) << "the person is told at launch";
        const QString said = alert->text() + u'\n' + alert->informativeText();
        if (condition == SettingsFileCondition::readOnly) {
            // A file that can be read shows what it holds, and says that nothing will be saved and why.
            EXPECT_EQ(alert->text(), QStringLiteral("Your Settings Cannot Be Saved"));
            EXPECT_TRUE(said.contains(QStringLiteral("Orlentis is allowed to read the settings file but not to write it.")))
                << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("nothing you change will be saved"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("without your cameras"))) << said.toStdString();
            EXPECT_TRUE(said.contains(path)) << said.toStdString();
            EXPECT_EQ(shell.app().cameraCatalog().cameras().size(), kSeededCameras);
        } else {
            EXPECT_EQ(alert->text(), QStringLiteral("Your Settings File Is Damaged"));
            const QString copy = path + QStringLiteral(".damaged-") + QDate::currentDate().toString(Qt::ISODate);
            EXPECT_TRUE(said.contains(copy)) << said.toStdString();
            EXPECT_TRUE(QFileInfo::exists(copy));
            if (condition == SettingsFileCondition::garbageHeader) {
                EXPECT_TRUE(said.contains(QStringLiteral("Orlentis starts with new settings, and what you change is saved.")))
                    << said.toStdString();
            }
        }
        shell.screenshot(QStringLiteral("settings-") + name + QStringLiteral("-launch-window"));
        grabAlert(alert, QStringLiteral("settings-") + name + QStringLiteral("-launch-alert"));
        if (condition == SettingsFileCondition::garbagePage) {
            // Quit from the alert itself, as from any window of the application.
            OrlentisApplicationDelegate& delegate = shell.app().applicationDelegate();
            pressCtrlQ(alert);
            EXPECT_TRUE(waitUntil([&] { return shell.terminationAllowed(); }, 20000)) << "Ctrl+Q quits from the launch alert";
            EXPECT_TRUE(delegate.isTerminating());
            return;
        }
        ASSERT_TRUE(shell.click(alert->defaultButton()));
        ASSERT_TRUE(waitUntil([] { return !UserPathApp::find(QStringLiteral("settings-store-alert")); }));
    }

    if (mended) {
        // Save: a camera added in the editor is saved in the new file.
        const qsizetype before = shell.app().cameraCatalog().cameras().size();
        ASSERT_TRUE(shell.add(UserPathApp::AddItem::camera));
        ASSERT_TRUE(shell.click(QStringLiteral("connectionKind.rtsp")));
        ASSERT_TRUE(shell.type(QStringLiteral("camera.endpoint"), QStringLiteral("rtsp://127.0.0.1:9/after")));
        ASSERT_TRUE(shell.type(QStringLiteral("camera.name"), QStringLiteral("Saved After Damage")));
        ASSERT_TRUE(shell.click(QStringLiteral("camera.save"), nullptr, 30000));
        EXPECT_TRUE(waitUntil([&] { return shell.app().cameraCatalog().cameras().size() == before + 1; }, 20000));
        EXPECT_TRUE(waitUntil([] { return !UserPathApp::find(QStringLiteral("camera.save")); }, 20000));
        EXPECT_FALSE(UserPathApp::find(QStringLiteral("camera.saveError")));
        shell.screenshot(QStringLiteral("settings-") + name + QStringLiteral("-save"));
    }
    // Save: a camera added in the editor where nothing can be written.
    if (condition != SettingsFileCondition::garbagePage && !mended) {
        const qsizetype before = shell.app().cameraCatalog().cameras().size();
        // Filled again: what the launch removed (keys it no longer needs) left room for small writes.
        if (condition == SettingsFileCondition::full)
            fillToLimit(*DefaultsDatabase::standard());
        ASSERT_TRUE(shell.add(UserPathApp::AddItem::camera));
        ASSERT_TRUE(shell.click(QStringLiteral("connectionKind.rtsp")));
        // A long address: the list grows by more than a page, which a full disk refuses for sure.
        ASSERT_TRUE(shell.type(QStringLiteral("camera.endpoint"), QStringLiteral("rtsp://127.0.0.1:9/") + QString(6000, u'p')));
        ASSERT_TRUE(shell.type(QStringLiteral("camera.name"), QStringLiteral("Disk Cam Full")));
        ASSERT_TRUE(shell.click(QStringLiteral("camera.save"), nullptr, 30000));
        auto* error = qobject_cast<QLabel*>(UserPathApp::waitFor(QStringLiteral("camera.saveError"), 20000));
        ASSERT_TRUE(error);
        const QString expected = condition == SettingsFileCondition::full
            ? QStringLiteral("The camera could not be saved: the disk is full.")
            : condition == SettingsFileCondition::readOnly
                ? QStringLiteral("The camera could not be saved: Orlentis is not allowed to write the settings file.")
                : QStringLiteral("The camera could not be saved: the settings file is damaged.");
        EXPECT_TRUE(waitUntil([&] { return error->text() == expected; })) << error->text().toStdString();
        shell.screenshot(QStringLiteral("settings-") + name + QStringLiteral("-save"));
        EXPECT_EQ(shell.app().cameraCatalog().cameras().size(), before) << "the camera that was not saved is not shown";
        // Cancel › Discard Changes: the library shows what is stored, without the camera.
        ASSERT_TRUE(shell.click(QStringLiteral("camera.cancel")));
        QMessageBox* question = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (question = shell.window().alert()) != nullptr; }, 5000));
        ASSERT_TRUE(answer(question, QStringLiteral("Discard Changes")));
        ASSERT_TRUE(waitUntil([&] { return !UserPathApp::find(QStringLiteral("camera.save")); }, 10000));
        EXPECT_TRUE(waitUntil([&] { return shell.app().cameraCatalog().cameras().size() == before; }));
        for (const CameraRecord& camera : shell.app().cameraCatalog().cameras())
            EXPECT_NE(camera.name, QStringLiteral("Disk Cam Full"));
        shell.screenshot(QStringLiteral("settings-") + name + QStringLiteral("-after-discard"));
    }
    if (condition == SettingsFileCondition::full) {
        // Settings › Support › Save Diagnostic Logs: the switch goes back with the reason.
        ASSERT_TRUE(shell.openWorkspace(MainWorkspace::settings));
        ASSERT_TRUE(shell.click(shell.button(QStringLiteral("Support"), shell.window().currentPage())));
        auto* row = qobject_cast<SettingsToggleRow*>(UserPathApp::waitFor(QStringLiteral("saveLogsToggle")));
        ASSERT_TRUE(row);
        ToggleSwitch* toggle = row->toggle();
        ASSERT_FALSE(toggle->isChecked());
        fillToLimit(*DefaultsDatabase::standard(), {FileLogWriter::enabledKey, FileLogWriter::enabledAtKey});
        ASSERT_TRUE(shell.click(toggle));
        ASSERT_TRUE(row->label()->detailLabel());
        EXPECT_TRUE(waitUntil([&] {
            return !toggle->isChecked()
                && row->label()->detailLabel()->text() == QStringLiteral("Logging could not be turned on: the disk is full.");
        })) << "a switch whose save failed returns to its stored state: " << row->label()->detailLabel()->text().toStdString();
        shell.screenshot(QStringLiteral("settings-full-diagnostics"));

        // Settings › Menu Bar: the same for its switches, and the failed one is not saved with the next.
        ASSERT_TRUE(shell.click(shell.button(QStringLiteral("Menu Bar"), shell.window().currentPage())));
        auto* view = qobject_cast<MenuBarSettingsView*>(UserPathApp::waitFor(QStringLiteral("settings.menuBar")));
        ASSERT_TRUE(view);
        ToggleSwitch* shown = view->enabledSwitch();
        ASSERT_FALSE(shown->isChecked());
        fillToLimit(*DefaultsDatabase::standard(), {MenuBarPreferences::enabledKey().name});
        ASSERT_TRUE(shell.click(shown));
        DesignLabel* detail = view->enabledRow()->label()->detailLabel();
        ASSERT_TRUE(detail);
        EXPECT_TRUE(waitUntil([&] {
            return !shown->isChecked()
                && detail->text() == QStringLiteral("The menu bar icon could not be turned on: the disk is full.");
        })) << detail->text().toStdString();
        shell.screenshot(QStringLiteral("settings-full-menu-bar"));
        // Room again: a camera chosen for the panel is saved alone.
        DefaultsDatabase::standard()->limitPageCount(1 << 30);
        const QUuid chosen = shell.app().cameraCatalog().cameras().first().id;
        ToggleSwitch* camera = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (camera = view->cameraSwitch(chosen)) != nullptr; }));
        ASSERT_TRUE(shell.click(camera));
        EXPECT_TRUE(waitUntil([&] { return camera->isChecked(); }));
        EXPECT_EQ(DefaultsDatabase::standard()->boolValue(MenuBarPreferences::enabledKey().name).value_or(false), false)
            << "the switch whose save failed is not saved with the next change";
        EXPECT_FALSE(shown->isChecked());
    }

    // Quit: Ctrl+Q ends the application cleanly, Discard Changes for what was not saved.
    OrlentisApplicationDelegate& delegate = shell.app().applicationDelegate();
    pressCtrlQ(&shell.window());
    QMessageBox* question = nullptr;
    waitUntil([&] { return shell.terminationAllowed() || (question = shell.window().alert()) != nullptr; }, 5000);
    if (question) {
        ASSERT_TRUE(answer(question, QStringLiteral("Discard Changes")));
    }
    EXPECT_TRUE(waitUntil([&] { return shell.terminationAllowed(); }, 20000)) << "Ctrl+Q quits";
    EXPECT_TRUE(delegate.isTerminating());
}

} // namespace

namespace {

// One condition per case: each case launches the application twice (the earlier run, then the
// launch on the file in that condition). All five conditions in one case took 188 s beside eight
// busy loops, past the time limit of a case, while one condition is two of those six launches.
void settingsFileCase(SettingsFileCondition condition)
{
    if (!userPathProcess())
        return;
    if (userPathPhase() == u"seed") {
        // The library of an earlier run, saved by the application and settled at its quit.
        UserPathApp shell;
        for (int index = 0; index < kSeededCameras; ++index) {
            const QString name = index + 1 == kSeededCameras ? kMarkerName : QStringLiteral("Camera %1").arg(index, 2, 10, QLatin1Char('0'));
            ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(rtspCamera(name, QStringLiteral("rtsp://127.0.0.1/") + QString(80, u'p')))));
        }
        pressCtrlQ(&shell.window());
        ASSERT_TRUE(waitUntil([&] { return shell.terminationAllowed(); }, 20000));
        return;
    }
    if (conditionNamed(userPathPhase()) == condition) {
        launchSaveAndQuit(condition);
        return;
    }
    if (userPathPhase() == u"relaunch") {
        // The launch after the one that kept the damaged file's copy: the file passes its check.
        UserPathApp shell;
        EXPECT_FALSE(shell.app().store().damagedCopy()) << "the damage kept once is not copied again";
        EXPECT_TRUE(waitUntil([&] { return shell.window().isVisible(); }));
        EXPECT_FALSE(UserPathApp::find(QStringLiteral("settings-store-alert")));
        pressCtrlQ(&shell.window());
        EXPECT_TRUE(waitUntil([&] { return shell.terminationAllowed(); }, 20000));
        return;
    }

    ASSERT_TRUE(runUserPathPhase(QStringLiteral("seed")));
    const QString path = DefaultsDatabase::standardPath();
    // What the file itself gives where no last good copy reaches (that of the seed's first launch).
    QFile::remove(DefaultsLastGoodCopy::pathFor(path));
    ASSERT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    ASSERT_FALSE(fileBytes(path).isEmpty());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    if (condition != SettingsFileCondition::full && condition != SettingsFileCondition::readOnly) {
        ASSERT_TRUE(damage(path, condition, kMarkerName.toUtf8()));
    }
    const QByteArray before = fileBytes(path);
    QString output;
    EXPECT_TRUE(runUserPathPhase(QString::fromLatin1(conditionName(condition)), {}, 180000, &output));
    EXPECT_FALSE(output.contains(QStringLiteral("Segmentation fault"))) << output.toStdString();
    if (condition == SettingsFileCondition::readOnly) {
        EXPECT_EQ(fileBytes(path), before) << "a file that could not be opened is left as it is";
    }
    if (condition == SettingsFileCondition::garbagePage || condition == SettingsFileCondition::truncated
        || condition == SettingsFileCondition::garbageHeader) {
        EXPECT_TRUE(runUserPathPhase(QStringLiteral("relaunch"), {}, 180000, &output)) << output.toStdString();
        const QFileInfo file(path);
        EXPECT_EQ(QDir(file.absolutePath()).entryList({file.fileName() + QStringLiteral(".damaged-*")}, QDir::Files).size(), 1)
            << "one copy per damage";
    }
}

} // namespace

TEST(UserPath, ASettingsFileOnAFullDiskOpensSaysWhatCouldNotBeSavedAndQuitsCleanly)
{
    settingsFileCase(SettingsFileCondition::full);
}

TEST(UserPath, ATruncatedSettingsFileIsSaidAtLaunchCopiedAndSavesAgain)
{
    settingsFileCase(SettingsFileCondition::truncated);
}

TEST(UserPath, ASettingsFileWithAGarbageHeaderIsSaidAtLaunchCopiedAndNewSettingsSave)
{
    settingsFileCase(SettingsFileCondition::garbageHeader);
}

TEST(UserPath, ASettingsFileWithADamagedPageIsSaidAtLaunchCopiedAndQuitsCleanly)
{
    settingsFileCase(SettingsFileCondition::garbagePage);
}

TEST(UserPath, AReadOnlySettingsFileIsSaidAtLaunchKeptAsItIsAndQuitsCleanly)
{
    settingsFileCase(SettingsFileCondition::readOnly);
}
