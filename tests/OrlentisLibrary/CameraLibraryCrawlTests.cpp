#include "OrlentisLibrary/CameraLibraryView.h"

#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPersistence/LibraryFolderCatalog.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisLibrary/CameraGroupEditorView.h"
#include "OrlentisLibrary/LibraryFolderViews.h"
#include "Support/ControlCrawler.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

class CameraLibraryCrawlTest : public test::CatalogFixture {
protected:
    CameraRecord camera(const QString& name)
    {
        CameraRecord record;
        record.id = QUuid::createUuid();
        record.name = name;
        record.endpoint = QStringLiteral("rtsp://10.0.0.5/") + name;
        return record;
    }
    // The group editor as the shell opens it: a sheet over the library that goes when closed.
    void openEditor(QWidget* over, std::optional<CameraGroupRecord> group)
    {
        auto* editor = new CameraGroupEditorView(groups, cameras, std::move(group), {}, over);
        editor->setAttribute(Qt::WA_DeleteOnClose);
        editor->open();
    }

    LibraryFolderCatalog folders{spaceStore()};
    CameraGroupCatalog groups{spaceStore(), &CameraSnapshotStore::groups(), clock};
    QList<CameraRecord> cameras;
};

} // namespace

// The library with a folder, cameras and a group: search, section buttons, cards and their menus,
// the New Folder and delete prompts and the group editor each of them opens.
TEST_F(CameraLibraryCrawlTest, LibraryAndTheSheetsItOpens)
{
    cameras = {camera(QStringLiteral("Gate")), camera(QStringLiteral("Porch"))};
    CameraGroupRecord yard;
    yard.id = QUuid::createUuid();
    yard.name = QStringLiteral("Yard");
    yard.setCameraIDs({cameras[0].id});
    test::finished(groups.upsert(yard));
    ASSERT_TRUE(folders.create(QStringLiteral("Garden"), LibraryItemKind::cameras, std::nullopt));

    CameraLibraryView::Actions actions;
    QWidget* host = nullptr;
    actions.editGroup = [&](const CameraGroupRecord& group) { openEditor(host, group); };
    actions.addGroup = [&] { openEditor(host, std::nullopt); };
    CameraLibraryView view(&folders, actions, nullptr, nullptr);
    host = &view;
    view.setRecords(cameras, groups.groups());
    view.resize(1100, 760);
    view.show();

    test::ControlCrawler crawler(QStringLiteral("library"));
    const auto report = crawler.crawl(view);
    EXPECT_TRUE(report.findings.isEmpty()) << report.findings.join(QLatin1Char('\n')).toStdString();
    const QString reached = report.reached.join(QLatin1Char('\n'));
    EXPECT_TRUE(reached.contains(QLatin1String("New Folder"))) << reached.toStdString();
}

// Every stop of the Tab key says what it is: a screen reader reads nothing for a stop without a name.
TEST_F(CameraLibraryCrawlTest, EveryFocusStopHasAName)
{
    cameras = {camera(QStringLiteral("Gate"))};
    ASSERT_TRUE(folders.create(QStringLiteral("Garden"), LibraryItemKind::cameras, std::nullopt));
    CameraLibraryView view(&folders, {}, nullptr, nullptr);
    view.setRecords(cameras, {});
    view.resize(1100, 760);
    view.show();
    QApplication::processEvents();
    QAccessible::setActive(true);
    QStringList unnamed;
    for (QWidget* widget : view.findChildren<QWidget*>()) {
        if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(&view) || !widget->isEnabled())
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
            unnamed.append(QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" '") + widget->objectName() + QLatin1Char('\''));
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u", ").toStdString();
}

// The group editor alone, for a new group: name field, a row per camera, Cancel and Save.
TEST_F(CameraLibraryCrawlTest, GroupEditor)
{
    cameras = {camera(QStringLiteral("Gate")), camera(QStringLiteral("Porch")), camera(QStringLiteral("Shed"))};
    CameraGroupEditorView editor(groups, cameras, std::nullopt, {});
    editor.show();
    test::ControlCrawler crawler(QStringLiteral("group editor"));
    const auto report = crawler.crawl(editor);
    EXPECT_TRUE(report.findings.isEmpty()) << report.findings.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(report.reached.isEmpty());
}

// The library's sheets and alerts, light and dark, for people to look at: written when
// ORLENTIS_DIALOG_SCREENSHOTS names a folder.
TEST_F(CameraLibraryCrawlTest, DialogScreenshots)
{
    const QString folder = qEnvironmentVariable("ORLENTIS_DIALOG_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "ORLENTIS_DIALOG_SCREENSHOTS names no folder";
    QDir().mkpath(folder);
    cameras = {camera(QStringLiteral("Gate")), camera(QStringLiteral("Porch")), camera(QStringLiteral("Shed"))};
    const auto garden = folders.create(QStringLiteral("Garden"), LibraryItemKind::cameras, std::nullopt);
    ASSERT_TRUE(garden);
    const auto save = [&](QWidget* dialog, const QString& name, ColorScheme scheme) {
        ASSERT_TRUE(dialog);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const QString suffix = scheme == ColorScheme::dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        dialog->grab().save(folder + u'/' + name + suffix);
        dialog->close();
    };
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Appearance::shared().setColorSchemeOverride(scheme);
        QApplication::setPalette(Appearance::standardPalette(scheme));
        CameraLibraryView view(&folders, {}, nullptr, nullptr);
        view.setRecords(cameras, {});
        view.show();
        view.beginDeleteFolder(*garden);
        save(view.deletePrompt(), QStringLiteral("library-delete-folder"), scheme);
        view.beginNewFolder(LibraryItemKind::cameras);
        save(view.namingPrompt(), QStringLiteral("library-new-folder"), scheme);
        CameraGroupEditorView editor(groups, cameras, std::nullopt, {});
        editor.show();
        save(&editor, QStringLiteral("group-editor"), scheme);
    }
    Appearance::shared().setColorSchemeOverride(std::nullopt);
}
