// What a person is shown where a change cannot be written to a full or read-only settings file:
// what could not be saved, in their words, and never the store's key ("Orlentis.space.….v1"),
// which stays in the log.

#include "CameraPersistence/CameraActionAdmissionStore.h"
#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPersistence/LibraryFolderCatalog.h"
#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/RhombusOrganizationCatalog.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "Orlentis/SettingsStoreNotice.h"
#include "OrlentisAutomation/ActionEditorModel.h"
#include "OrlentisAutomation/RuleEditorState.h"
#include "OrlentisLibrary/CameraLibraryView.h"
#include "OrlentisLibrary/LibraryFolderViews.h"
#include "OrlentisSetupUI/RhombusDiscoveryModel.h"
#include "OrlentisSetupUI/RhombusOrganizationEditorView.h"
#include "OrlentisSetupUI/RhombusTestService.h"
#include "OrlentisSetupUI/UniFiProtectSystemEditorModel.h"
#include "Support/FileSizeLimit.h"
#include "Support/SettingsFileConditions.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

using namespace orlentis;
using namespace orlentis::test;

namespace {

// The settings as a launch opens them, made full or read-only, with the Space the views edit.
class FailingSettings {
public:
    // `limited`: the room runs out at the process's file size limit (ulimit -f) instead.
    FailingSettings(SettingsFileCondition condition, const QString& folder, bool limited = false)
        : m_condition(condition)
        , m_limited(limited)
        , m_path(temporaryHome() + u'/' + folder + QStringLiteral("/defaults.sqlite"))
    {
        if (condition == SettingsFileCondition::readOnly) {
            // A file an earlier run left, which this run may read but not write.
            {
                auto created = DefaultsDatabase::openChecked(m_path);
                EXPECT_TRUE(created);
                if (created)
                    (void)(*created)->settleIntoFile();
            }
            m_readOnly.emplace(m_path);
        }
        auto db = DefaultsDatabase::openChecked(m_path);
        m_db = db ? *db : nullptr;
        m_store = std::make_shared<OfflineDefaultsStore>(m_db, nimbra::WallClock::system(),
                                                         db ? std::nullopt : std::optional(db.error()));
    }
    ~FailingSettings() { ManagedSpaceWriteLock::engage(std::nullopt); }

    SpaceStore space() const { return SpaceStore{m_store, kCatalogSpace}; }
    const std::shared_ptr<OfflineDefaultsStore>& store() const { return m_store; }

    // From here on nothing more fits: a full disk fills the file where these keys are written.
    void runOutOfRoom(const QStringList& keys)
    {
        if (m_limited)
            m_limit.emplace();
        else if (m_condition == SettingsFileCondition::full && m_db)
            fillToLimit(*m_db, keys);
    }
    // Every key a row writes.
    QStringList writtenKeys() const
    {
        const SpaceStore space = this->space();
        return {space.shared(LibraryKeys::libraryFolders()).name,
                space.shared(LibraryKeys::uniFiProtectSystems()).name,
                space.shared(LibraryKeys::rhombusOrganizations()).name,
                space.shared(CameraAutomationCatalog::configurationKey()).name,
                CameraActionAdmissionStore::storageKey().name};
    }

private:
    SettingsFileCondition m_condition;
    bool m_limited = false;
    QString m_path;
    std::optional<ReadOnlyFile> m_readOnly;
    std::shared_ptr<DefaultsDatabase> m_db;
    std::shared_ptr<OfflineDefaultsStore> m_store;
    std::optional<FileSizeLimit> m_limit; // lifted first
};

QString cause(SettingsFileCondition condition, bool limited)
{
    if (limited)
        return QStringLiteral("the settings file cannot grow past the file size limit set for Orlentis (ulimit -f).");
    return condition == SettingsFileCondition::full
        ? QStringLiteral("the disk is full.")
        : QStringLiteral("Orlentis is not allowed to write the settings file.");
}

void clickSave(QWidget* prompt)
{
    ASSERT_TRUE(prompt);
    QPushButton* save = prompt->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
    ASSERT_TRUE(save && save->isEnabled());
    save->click();
}

// One place a store failure is shown: the change a person makes there, and the text it shows.
struct Place {
    const char* name;
    QString said; // what failed, before the cause
    // Where the change needs something stored before the disk fills, a read-only file (which
    // nothing could be stored in) does not apply.
    bool needsStoredData;
    // Makes the change on `settings` (calling runOutOfRoom once its own data is stored) and
    // answers the text the person is shown.
    std::function<QString(FailingSettings& settings)> change;
};

QList<Place> places()
{
    return {
        {"new folder", QStringLiteral("The folder could not be created: "), false,
         [](FailingSettings& settings) {
             LibraryFolderCatalog folders(settings.space());
             settings.runOutOfRoom(settings.writtenKeys());
             CameraLibraryView view(&folders, {}, nullptr, nullptr);
             view.show();
             view.beginNewFolder(LibraryItemKind::cameras);
             view.namingPrompt()->findChild<QLineEdit*>(QStringLiteral("folderName"))->setText(QStringLiteral("Driveway"));
             clickSave(view.namingPrompt());
             return view.errorPrompt() ? view.errorPrompt()->informativeText() : QString();
         }},
        {"renamed folder", QStringLiteral("The folder could not be renamed: "), true,
         [](FailingSettings& settings) {
             LibraryFolderCatalog folders(settings.space());
             const auto yard = folders.create(QStringLiteral("Yard"), LibraryItemKind::cameras, std::nullopt);
             EXPECT_TRUE(yard);
             settings.runOutOfRoom(settings.writtenKeys());
             CameraLibraryView view(&folders, {}, nullptr, nullptr);
             view.show();
             view.beginRename(*yard);
             view.namingPrompt()->findChild<QLineEdit*>(QStringLiteral("folderName"))->setText(
                 QStringLiteral("Back Yard By The Shed And The Long Fence Along The Road"));
             clickSave(view.namingPrompt());
             return view.errorPrompt() ? view.errorPrompt()->informativeText() : QString();
         }},
        {"moved camera", QStringLiteral("The move could not be saved: "), true,
         [](FailingSettings& settings) {
             LibraryFolderCatalog folders(settings.space());
             const auto yard = folders.create(QStringLiteral("Yard"), LibraryItemKind::cameras, std::nullopt);
             EXPECT_TRUE(yard);
             settings.runOutOfRoom(settings.writtenKeys());
             LibraryMoveSheet sheet(folders, LibraryMoveRequest::forItem(QUuid::createUuid(), LibraryItemKind::cameras));
             sheet.model().open(yard->id);
             sheet.moveHere();
             return sheet.errorAlert() ? sheet.errorAlert()->informativeText() : QString();
         }},
        {"rule", QStringLiteral("The rule could not be saved: "), false,
         [](FailingSettings& settings) {
             CameraAutomationCatalog catalog(settings.space());
             settings.runOutOfRoom(settings.writtenKeys());
             const CameraRecord camera = rtspCamera(QStringLiteral("Porch"));
             RuleEditorState state(RuleEditorState::Inputs{
                 .catalog = &catalog, .camera = camera, .devices = {},
                 .rule = CameraEventRule(QUuid::createUuid(), camera.id, QStringLiteral("tns1:VideoSource/MotionAlarm"),
                                         QStringLiteral("Porch motion")),
                 .onClose = [] {}});
             EXPECT_FALSE(state.save());
             return state.error();
         }},
        {"action", QStringLiteral("The action could not be saved: "), false,
         [](FailingSettings& settings) {
             CameraAutomationCatalog catalog(settings.space());
             settings.runOutOfRoom(settings.writtenKeys());
             ActionEditorModel model(&catalog, {}, CameraActionDefinition(QUuid::createUuid(), QStringLiteral("Record 5 s"),
                                                                           CameraActionKind::recording),
                                     [] {});
             model.edit([](auto& action) { action.name = QStringLiteral("Record 10 s"); });
             model.save();
             EXPECT_TRUE(waitUntil([&] { return !model.isSaving(); }));
             return model.error().value_or(QString());
         }},
        {"automation (its last error)", QStringLiteral("The automation could not be saved: "), false,
         [](FailingSettings& settings) {
             CameraAutomationCatalog catalog(settings.space());
             settings.runOutOfRoom(settings.writtenKeys());
             EXPECT_FALSE(catalog.upsertAction(
                 CameraActionDefinition(QUuid::createUuid(), QStringLiteral("Snapshot"), CameraActionKind::snapshot)));
             return catalog.lastErrorMessage();
         }},
        {"action run", QStringLiteral("The run could not be recorded: "), false,
         [](FailingSettings& settings) {
             CameraActionAdmissionStore admissions(settings.store());
             settings.runOutOfRoom(settings.writtenKeys());
             const auto admitted = admissions.admit(QStringLiteral("space"), QUuid::createUuid(), QStringLiteral("device"),
                                                    QStringLiteral("delivery-1"), 60, nimbra::Date::now(),
                                                    nimbra::MonotonicClock::TimePoint{});
             return admitted ? QString() : admitted.error().message();
         }},
        {"UniFi Protect system", QStringLiteral("The UniFi Protect system could not be saved: "), false,
         [](FailingSettings& settings) {
             UniFiProtectSystemCatalog systems(settings.space());
             settings.runOutOfRoom(settings.writtenKeys());
             UniFiProtectSystemEditorModel model(&systems, std::nullopt, std::nullopt, {});
             model.setHost(QStringLiteral("127.0.0.1"));
             model.setAPIKey(QStringLiteral("key"));
             EXPECT_TRUE(model.canSave());
             model.save();
             EXPECT_TRUE(waitUntil([&] { return model.saveError().has_value(); }));
             return model.saveError().value_or(QString());
         }},
        {"Rhombus organization", QStringLiteral("The Rhombus organization could not be saved: "), false,
         [](FailingSettings& settings) {
             RhombusService service;
             RhombusOrganizationCatalog organizations(settings.space());
             settings.runOutOfRoom(settings.writtenKeys());
             RhombusOrganizationEditorView editor(&organizations, std::nullopt, {}, service.options());
             editor.show();
             editor.apiKeyField()->setText(QStringLiteral("good-key"));
             editor.save();
             EXPECT_TRUE(waitUntil([&] { return !editor.isConnecting(); }, 20000));
             return editor.saveError().value_or(QString());
         }},
        {"removed Rhombus organization", QStringLiteral("The Rhombus organization could not be removed: "), false,
         [](FailingSettings& settings) {
             RhombusOrganizationCatalog organizations(settings.space());
             CameraCatalog cameras(settings.space(), nullptr);
             settings.runOutOfRoom(settings.writtenKeys());
             RhombusDiscoveryModel model(
                 {.catalog = &cameras, .organizationCatalog = &organizations, .cameraLists = {}, .invalidate = {}});
             model.requestRemoval(RhombusOrganizationRecord::make(QUuid::createUuid(), QStringLiteral("Head Office"),
                                                                  QStringLiteral("key"), RhombusRegion::unitedStates,
                                                                  std::nullopt, {}, {}));
             model.removePendingOrganization();
             EXPECT_TRUE(waitUntil([&] { return model.removalError().has_value(); }));
             return model.removalError().value_or(QString());
         }},
    };
}

} // namespace

// {full, read-only, the file size limit} × every place a person changes something stored.
TEST(StoreFailureWords, EachPlaceSaysWhatCouldNotBeSavedAndKeepsTheKeyInTheLog)
{
    int run = 0;
    const struct {
        SettingsFileCondition condition;
        bool limited;
    } conditions[] = {{SettingsFileCondition::full, false}, {SettingsFileCondition::readOnly, false},
                      {SettingsFileCondition::full, true}};
    for (const auto& [condition, limited] : conditions) {
        for (const Place& place : places()) {
            if (place.needsStoredData && condition == SettingsFileCondition::readOnly)
                continue;
            SCOPED_TRACE(std::string(limited ? "size limit" : conditionName(condition)) + ", " + place.name);
            LogCapture log;
            QString shown;
            {
                FailingSettings settings(condition, QStringLiteral("config-%1").arg(++run), limited);
                shown = place.change(settings);
            }
            EXPECT_EQ(shown, place.said + cause(condition, limited)) << shown.toStdString();
            EXPECT_FALSE(shown.contains(QStringLiteral("Orlentis."))) << shown.toStdString();
            EXPECT_FALSE(shown.contains(QStringLiteral(".v1"))) << shown.toStdString();
            bool logged = false;
            for (const QString& line : log.lines())
                logged = logged || line.contains(QStringLiteral(".v1:"));
            EXPECT_TRUE(logged) << "the key is in the log";
        }
    }
}

// The launch alert says where the settings file is left as it is, or, on a first launch that could
// make none, where it belongs: never "left as it is" of a file that is not there.
TEST(StoreFailureWords, TheLaunchAlertSaysWhetherASettingsFileIsThere)
{
    const QString folder = temporaryHome() + QStringLiteral("/notice");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/defaults.sqlite");
    const DefaultsDatabase::OpenFailure failure{DefaultsDatabase::OpenFailure::Reason::noPermission, path,
                                                QStringLiteral("The settings could not be opened because …")};
    const auto noticeOf = [&] {
        OfflineDefaultsStore store(nullptr, nimbra::WallClock::system(), failure);
        return SettingsStoreNotice::forStore(store)->message;
    };
    EXPECT_TRUE(noticeOf().endsWith(QStringLiteral("The settings file belongs in %1.").arg(folder)))
        << noticeOf().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(noticeOf().endsWith(QStringLiteral("The settings file is left as it is, at %1.").arg(path)))
        << noticeOf().toStdString();
}
