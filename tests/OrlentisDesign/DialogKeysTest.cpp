#include "OrlentisDesign/DialogKeys.h"

#include "Support/TestEnvironment.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

// A dialog as the views build theirs: fields, another button, then Cancel and Save made before
// they are inside the dialog (the order in which Qt's own default button goes wrong).
struct Sheet {
    QDialog dialog;
    QLineEdit* field = new QLineEdit;
    QPlainTextEdit* notes = new QPlainTextEdit;
    QCheckBox* option = new QCheckBox(QStringLiteral("Option"));
    QPushButton* other = new QPushButton(QStringLiteral("Test"));
    QPushButton* cancel = new QPushButton(QStringLiteral("Cancel"));
    QPushButton* save = new QPushButton(QStringLiteral("Save"));

    explicit Sheet(bool withCancel = true)
    {
        auto* layout = new QVBoxLayout(&dialog);
        for (QWidget* widget : std::initializer_list<QWidget*>{field, notes, option, other, cancel, save})
            layout->addWidget(widget);
        QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
        DialogKeys::install(dialog, save, withCancel ? cancel : nullptr);
    }

    bool show()
    {
        dialog.show();
        dialog.activateWindow();
        return QTest::qWaitForWindowActive(&dialog);
    }
};

} // namespace

TEST(DialogKeys, ReturnPressesThePrimaryFromAFieldAndEscapeCancels)
{
    enum class Focus { field, notes, option, other };
    const struct Case {
        const char* what;
        Focus focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool saveEnabled;
        int saves;
        int others;
        int cancels;
    } cases[] = {
        {"Return in a field", Focus::field, Qt::Key_Return, Qt::NoModifier, true, 1, 0, 0},
        {"the keypad's Enter in a field", Focus::field, Qt::Key_Enter, Qt::KeypadModifier, true, 1, 0, 0},
        {"Return while Save is off", Focus::field, Qt::Key_Return, Qt::NoModifier, false, 0, 0, 0},
        {"Return on a check box", Focus::option, Qt::Key_Return, Qt::NoModifier, true, 1, 0, 0},
        {"Return in a multi-line field", Focus::notes, Qt::Key_Return, Qt::NoModifier, true, 0, 0, 0},
        {"Return on another button", Focus::other, Qt::Key_Return, Qt::NoModifier, true, 0, 1, 0},
        {"Shift+Return in a field", Focus::field, Qt::Key_Return, Qt::ShiftModifier, true, 0, 0, 0},
        {"Escape in a field", Focus::field, Qt::Key_Escape, Qt::NoModifier, true, 0, 0, 1},
        {"Escape while Save is off", Focus::field, Qt::Key_Escape, Qt::NoModifier, false, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sheet sheet;
        sheet.save->setEnabled(c.saveEnabled);
        ASSERT_TRUE(sheet.show());
        QSignalSpy saves(sheet.save, &QPushButton::clicked);
        QSignalSpy others(sheet.other, &QPushButton::clicked);
        QSignalSpy cancels(sheet.cancel, &QPushButton::clicked);
        QSignalSpy rejected(&sheet.dialog, &QDialog::rejected);
        QWidget* target = c.focus == Focus::field ? static_cast<QWidget*>(sheet.field)
                          : c.focus == Focus::notes ? static_cast<QWidget*>(sheet.notes)
                          : c.focus == Focus::option ? static_cast<QWidget*>(sheet.option)
                                                     : static_cast<QWidget*>(sheet.other);
        target->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return target->hasFocus(); }));
        QTest::keyClick(target, c.key, c.modifiers);
        EXPECT_EQ(saves.count(), c.saves);
        EXPECT_EQ(others.count(), c.others);
        EXPECT_EQ(cancels.count(), c.cancels);
        // Nothing but Cancel closes the sheet: Qt's own default (the first button) never answers.
        EXPECT_EQ(rejected.count(), c.cancels);
        if (c.focus == Focus::notes) {
            EXPECT_EQ(sheet.notes->toPlainText(), QStringLiteral("\n")) << "the multi-line field lost its new line";
        }
    }
}

TEST(DialogKeys, EscapeClosesASheetWithoutCancelAndAHeldReturnPressesOnce)
{
    Sheet sheet(false);
    ASSERT_TRUE(sheet.show());
    QSignalSpy saves(sheet.save, &QPushButton::clicked);
    QSignalSpy rejected(&sheet.dialog, &QDialog::rejected);
    sheet.field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sheet.field, Qt::Key_Return);
    // The repeats of a held key.
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(sheet.field, &repeat);
    }
    EXPECT_EQ(saves.count(), 1);
    QTest::keyClick(sheet.field, Qt::Key_Escape);
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_FALSE(sheet.dialog.isVisible());
}

TEST(DialogKeys, AnEditorInsideAPageAnswersForItsOwnFieldsAndThePageForTheRest)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* pageField = new QLineEdit;
    auto* pageSave = new QPushButton(QStringLiteral("Save page"));
    auto* editor = new QWidget;
    auto* editorLayout = new QVBoxLayout(editor);
    auto* editorField = new QLineEdit;
    auto* editorSave = new QPushButton(QStringLiteral("Save editor"));
    editorLayout->addWidget(editorField);
    editorLayout->addWidget(editorSave);
    for (QWidget* widget : std::initializer_list<QWidget*>{pageField, pageSave, editor})
        layout->addWidget(widget);
    int pageCancels = 0;
    int editorCancels = 0;
    DialogKeys::install(window, pageSave, [&] { ++pageCancels; });
    DialogKeys::install(*editor, editorSave, [&] { ++editorCancels; });
    EXPECT_EQ(DialogKeys::governing(*editorField), DialogKeys::of(*editor));
    EXPECT_EQ(DialogKeys::governing(*pageField), DialogKeys::of(window));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy pageSaves(pageSave, &QPushButton::clicked);
    QSignalSpy editorSaves(editorSave, &QPushButton::clicked);

    editorField->setFocus(Qt::TabFocusReason);
    QTest::keyClick(editorField, Qt::Key_Return);
    QTest::keyClick(editorField, Qt::Key_Escape);
    EXPECT_EQ(editorSaves.count(), 1);
    EXPECT_EQ(editorCancels, 1);
    EXPECT_EQ(pageSaves.count(), 0);
    EXPECT_EQ(pageCancels, 0);

    pageField->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pageField, Qt::Key_Return);
    QTest::keyClick(pageField, Qt::Key_Escape);
    EXPECT_EQ(pageSaves.count(), 1);
    EXPECT_EQ(pageCancels, 1);
    EXPECT_EQ(editorSaves.count(), 1);
}
