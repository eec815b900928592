#include "CameraAutomation/SpeechServiceLanguages.h"

#include <gtest/gtest.h>

using namespace orlentis;

// A language Qt's locale tables know shows as its BCP 47 name; one they do not know (read as the C
// locale, which would say "en") shows as the code the speech service reports.
TEST(SpeechServiceLanguages, AnUnknownCodeStaysTheServicesOwn)
{
    struct Case {
        QLocale locale;
        QString reported;
        QString shown;
    };
    const Case cases[] = {
        {QLocale(QStringLiteral("hak")), QStringLiteral("hak"), QStringLiteral("hak")},
        {QLocale(QStringLiteral("piqd")), QStringLiteral("piqd"), QStringLiteral("piqd")},
        {QLocale(QStringLiteral("nci")), QStringLiteral("nci"), QStringLiteral("nci")},
        {QLocale::c(), QStringLiteral(" pap "), QStringLiteral("pap")},
        {QLocale::c(), QString(), QString()},
        {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("de"), QStringLiteral("de")},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), QStringLiteral("en-GB"), QStringLiteral("en-GB")},
        {QLocale(QLocale::Cherokee), QStringLiteral("chr-US-QAAA-X-WEST"), QStringLiteral("chr")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported.toStdString());
        EXPECT_EQ(SpeechServiceLanguages::shown(c.locale, c.reported), c.shown);
    }
}
