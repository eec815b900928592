#include "OrlentisDesign/ClusterBackspace.h"

#include "OrlentisDesign/DesignStyle.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace orlentis;

// One Backspace at the end of a field of the application's style takes the last character a
// person sees, as one edit of theirs: never half a flag or an emoji without its last person.
TEST(ClusterBackspaceTest, BackspaceTakesTheWholeCharacterBeforeTheCursor)
{
    const struct {
        const char* what;
        QString typed;
        QString left;
    } cases[] = {
        {"flag", QStringLiteral("Porch \U0001F1E9\U0001F1EA"), QStringLiteral("Porch ")},
        {"two flags", QStringLiteral("\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA"), QStringLiteral("\U0001F1EB\U0001F1F7")},
        {"family", QStringLiteral("Gate \U0001F468\u200D\U0001F469\u200D\U0001F467"), QStringLiteral("Gate ")},
        {"combining accent", QStringLiteral("Cafe\u0301"), QStringLiteral("Caf")},
        {"letter outside the basic plane", QStringLiteral("Yard \U0001D400"), QStringLiteral("Yard ")},
        {"plain letter", QStringLiteral("Yard"), QStringLiteral("Yar")},
    };
    DesignStyle style;
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        QLineEdit field;
        field.setStyle(&style);
        field.ensurePolished();
        field.setText(item.typed);
        field.setCursorPosition(int(item.typed.size()));
        QSignalSpy edited(&field, &QLineEdit::textEdited);
        QTest::keyClick(&field, Qt::Key_Backspace);
        EXPECT_EQ(field.text(), item.left);
        EXPECT_EQ(edited.count(), 1) << "announced as the person's edit";
        EXPECT_FALSE(field.hasSelectedText());
        // Undone as one edit.
        field.undo();
        EXPECT_EQ(field.text(), item.typed);
    }
}
