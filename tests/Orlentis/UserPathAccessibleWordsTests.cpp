// As a screen reader meets the application: what it reads of every shown widget, its name and its
// description, is in the person's words, never markup or the code's own names for things.

#include "UserPathSupport.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPersistence/LibraryFolderCatalog.h"
#include "Orlentis/MainWindowModel.h"
#include "OrlentisDesign/FocusKeeping.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

// "<p style=…>", "<table …>", "&amp;": a tooltip's markup read out as a description.
bool looksLikeMarkup(const QString& text)
{
    static const QRegularExpression markup(QStringLiteral("<[a-zA-Z/][^>]*>|&[a-z]+;"));
    return markup.match(text).hasMatch();
}

// Every name, description or state of a shown widget under `root` that misleads a person: words
// they would not say (markup, the code's names, a bare "Destructive"), a combo box named by its
// choice instead of its label, a widget reported focused that is not where the keys go, a control
// that takes no press reported as on.
QStringList wordsNoPersonSays(QWidget* root)
{
    static const QRegularExpression codeName(QStringLiteral("^[a-z0-9]+([-.][a-zA-Z0-9]+)+$"));
    QStringList found;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (!widget->isVisible())
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        if (!accessible)
            continue;
        const QString what = widget->objectName() + QStringLiteral(": ");
        for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description}) {
            const QString text = accessible->text(kind);
            if (looksLikeMarkup(text) || (codeName.match(text).hasMatch() && text == widget->objectName()))
                found << what + text;
        }
        if (const QString description = accessible->text(QAccessible::Description);
            description == u"Destructive" || description == u"Selected")
            found << what + QStringLiteral("described as \"%1\"").arg(description);
        if (qobject_cast<QComboBox*>(widget) && !widget->accessibleName().isEmpty()
            && accessible->text(QAccessible::Name) != widget->accessibleName())
            found << what + QStringLiteral("combo box \"%1\" named \"%2\"").arg(widget->accessibleName(), accessible->text(QAccessible::Name));
        if (accessible->state().focused && QApplication::focusWidget() != widget)
            found << what + QStringLiteral("reported focused, the focus is elsewhere");
        if (isOffKeepingFocus(widget) && !accessible->state().disabled)
            found << what + QStringLiteral("takes no press but is reported on");
    }
    return found;
}

} // namespace

TEST(UserPath, WhatAScreenReaderReadsIsInThePersonsWords)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    // A name long enough to be shortened where it shows.
    const CameraRecord porch = rtspCamera(QStringLiteral("Porch camera over the side gate and the garden path to the east"),
                                          QStringLiteral("rtsp://127.0.0.1:9/none"));
    ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(porch)));
    UserPathApp::settle(300);

    for (const MainWorkspace workspace : {MainWorkspace::cameras, MainWorkspace::automations, MainWorkspace::settings}) {
        SCOPED_TRACE(int(workspace));
        ASSERT_TRUE(shell.openWorkspace(workspace));
        UserPathApp::settle(300);
        EXPECT_EQ(wordsNoPersonSays(&shell.window()).join(u'\n').toStdString(), "");
    }

    QMainWindow* camera = shell.scenes().openPlayback(OrlentisScenes::PlaybackKind::camera, porch.id);
    ASSERT_TRUE(camera);
    // A click on the picture shows the camera's controls, its name among them.
    auto* surface = UserPathApp::waitFor(QStringLiteral("videoSurface"), 20000, camera);
    ASSERT_TRUE(surface && surface->parentWidget());
    activate(camera);
    QTest::mouseClick(surface->parentWidget(), Qt::LeftButton, {}, surface->parentWidget()->rect().center());
    ASSERT_TRUE(waitUntil([&] { return UserPathApp::find(QStringLiteral("cameraName"), camera) != nullptr; }, 20000));
    UserPathApp::settle(300);
    EXPECT_EQ(wordsNoPersonSays(camera).join(u'\n').toStdString(), "");
    camera->close();
}

// Under a screen reader, which reads the Move sheet as it is built, the folder being moved is
// offered as a destination no one can choose: not enabled, not focusable, not selectable.
TEST(UserPath, MoveFoldersOwnFolderIsReadAsOneThatCannotBeChosen)
{
    if (QGuiApplication::platformName() == u"offscreen")
        GTEST_SKIP() << "the offscreen platform has no accessibility bridge; the run under a display checks this";
    if (!userPathProcessUnderScreenReader())
        return;
    UserPathApp shell;
    ASSERT_TRUE(QAccessible::isActive()) << "no screen reader's bridge";
    LibraryFolderCatalog& folders = shell.app().folderCatalog();
    const auto garden = folders.create(QStringLiteral("Garden"), LibraryItemKind::cameras, std::nullopt);
    ASSERT_TRUE(garden);
    ASSERT_TRUE(folders.create(QStringLiteral("House"), LibraryItemKind::cameras, std::nullopt));
    ASSERT_TRUE(shell.openWorkspace(MainWorkspace::cameras));
    auto* actions = qobject_cast<QToolButton*>(shell.button(QStringLiteral("Actions for Garden")));
    ASSERT_TRUE(actions && actions->menu());
    QMenu* menu = actions->menu();
    QTimer::singleShot(0, menu, [menu] {
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("Move\u2026")) {
                menu->close();
                action->trigger();
            }
        }
    });
    actions->showMenu();
    auto* list = UserPathApp::waitFor(QStringLiteral("subfolders"));
    ASSERT_TRUE(list);
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->childCount(), 2);
    const struct {
        QString name;
        bool choosable;
    } expected[] = {{QStringLiteral("Garden"), false}, {QStringLiteral("House"), true}};
    for (int index = 0; index < 2; ++index) {
        QAccessibleInterface* row = rows->child(index);
        ASSERT_TRUE(row);
        SCOPED_TRACE(expected[index].name.toStdString());
        EXPECT_EQ(row->text(QAccessible::Name), expected[index].name);
        const QAccessible::State state = row->state();
        EXPECT_EQ(bool(state.disabled), !expected[index].choosable);
        EXPECT_EQ(bool(state.focusable), expected[index].choosable);
        EXPECT_EQ(bool(state.selectable), expected[index].choosable);
    }
    // What is reported focused is where the keys go: Move Here, not the unnamed box of its buttons.
    QWidget* moveHere = UserPathApp::find(QStringLiteral("moveHere"), list->window());
    ASSERT_TRUE(moveHere);
    activate(list->window());
    moveHere->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return moveHere->hasFocus(); }));
    EXPECT_EQ(wordsNoPersonSays(list->window()).join(u'\n').toStdString(), "");
    list->window()->close();
}
