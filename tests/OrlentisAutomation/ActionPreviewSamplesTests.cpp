#include "OrlentisAutomation/ActionPreviewSamples.h"
#include "OrlentisAutomation/ActionTemplateFields.h"
#include "OrlentisAutomation/SpeechVoiceOptions.h"

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

CameraEvent sample(const QUuid& cameraID, double receivedAt)
{
    CameraEvent event = ActionPreviewSamples::exampleEvent();
    event.id = QUuid::createUuid();
    event.cameraID = cameraID;
    event.typeName = QStringLiteral("MotionAlarm");
    event.receivedAt = nimbra::Date::fromSecondsSinceReferenceDate(receivedAt);
    return event;
}

QString cameraNameIn(const EventValue& context)
{
    const EventValue::Object* root = context.object();
    const EventValue::Object* camera = root ? root->at(QStringLiteral("camera")).object() : nullptr;
    return camera ? *camera->at(QStringLiteral("name")).string() : QString();
}

} // namespace

// 60 samples across types: the 50 newest, newest first; a sample pushed out falls back to the example.
TEST(ActionPreviewSamples, NewestFiftyAndFallback)
{
    CameraRecord porch;
    porch.id = QUuid::createUuid();
    porch.name = QStringLiteral("Porch");
    QList<LearnedCameraEventType> types(3);
    for (int i = 0; i < 60; ++i)
        types[i % 3].samples.push_back(sample(i == 7 ? QUuid::createUuid() : porch.id, 1000 + i));
    const QList<CameraEvent> offered = ActionPreviewSamples::samples(types);
    ASSERT_EQ(offered.size(), 50);
    EXPECT_EQ(offered.first().receivedAt.secondsSinceReferenceDate(), 1059);
    EXPECT_EQ(offered.last().receivedAt.secondsSinceReferenceDate(), 1010);

    EXPECT_EQ(cameraNameIn(ActionPreviewSamples::previewContext(types, {porch}, offered[3].id)), QStringLiteral("Porch"));
    const CameraEvent pushedOut = types[0].samples[0];
    EXPECT_EQ(cameraNameIn(ActionPreviewSamples::previewContext(types, {porch}, pushedOut.id)),
              ActionPreviewSamples::exampleCameraName());
    EXPECT_TRUE(ActionPreviewSamples::optionLabel(offered[0], {porch}).startsWith(u"Porch \u00b7 Motion"));
    const CameraEvent removed = types[7 % 3].samples[7 / 3];
    EXPECT_TRUE(ActionPreviewSamples::optionLabel(removed, {porch}).startsWith(u"Removed camera \u00b7 "));

    const EventValue example = ActionPreviewSamples::previewContext({}, {porch}, std::nullopt);
    EXPECT_TRUE(example.fieldPaths().contains(QStringLiteral("event.payload.plate.text")));
    EXPECT_EQ(ActionPreviewSamples::exampleEvent().native.jsonString(), QStringLiteral("{\"data\":{\"PlateNumber\":\"EXAMPLE123\"}}"));
}

TEST(ActionTemplateFields, VisibleFieldsAndLabels)
{
    EXPECT_EQ(ActionTemplateFields::visibleFields({}, {}), (QStringList{"camera.id", "camera.name"}));
    const QStringList fields{"event.payload.plate.text", "camera.name", "event.source.VideoSourceToken"};
    struct Case {
        QString search;
        QStringList visible;
    };
    for (const Case& c : {Case{"plate", {"event.payload.plate.text"}}, Case{"License", {"event.payload.plate.text"}},
                          Case{"CAMERA", {"camera.id", "camera.name"}}, Case{"zzz", {}},
                          Case{"", {"camera.id", "camera.name", "event.payload.plate.text", "event.source.VideoSourceToken"}}})
        EXPECT_EQ(ActionTemplateFields::visibleFields(fields, c.search), c.visible) << c.search.toStdString();

    for (const auto& [path, label] : std::initializer_list<std::pair<QString, QString>>{
             {"event.payload.smartDetectTypes", "Smart Detect Types"}, {"event.payload.zone_name", "Zone Name"},
             {"event.source.VideoSourceToken", "Video Source Token"}, {"event.payload.items.0", "0"},
             {"#/event/payload/plate/text", "License plate"}, {"camera.id", "Camera identifier"}})
        EXPECT_EQ(ActionTemplateFields::fieldLabel(path), label) << path.toStdString();
}

TEST(ActionTemplateFields, InsertionAtTheCaretOrAtTheEnd)
{
    using ActionTemplateFields::insert;
    const QString text = QStringLiteral("Hello world");
    const auto atCaret = insert(text, std::pair<qsizetype, qsizetype>{6, 6}, QStringLiteral("camera.name"));
    EXPECT_EQ(atCaret.text, QStringLiteral("Hello {{camera.name}}world"));
    EXPECT_EQ(atCaret.caret, 21);
    EXPECT_EQ(insert(text, std::pair<qsizetype, qsizetype>{6, 11}, QStringLiteral("camera.name")).text,
              QStringLiteral("Hello {{camera.name}}"));
    const auto appended = insert(text, std::nullopt, QStringLiteral("#/event/payload/plate/text"));
    EXPECT_EQ(appended.text, QStringLiteral("Hello world{{#/event/payload/plate/text}}"));
    EXPECT_EQ(appended.caret, std::nullopt);
}

// A voice shows its name as read, one space before the language the service reports; a voice
// whose language is unknown shows its name alone, never a language it does not speak.
TEST(SpeechVoiceOptions, TitlesShowTheNameAndTheReportedLanguage)
{
    const std::pair<SpeechVoiceOptions::Voice, QString> cases[] = {
        {{"speechd:C:Cherokee ", "Cherokee ", "chr"}, "Cherokee (chr)"},
        {{"speechd:C:Hakka Chinese", "Hakka Chinese", "hak"}, "Hakka Chinese (hak)"},
        {{"speechd:C:Papiamento", " Papiamento\t", " pap "}, "Papiamento (pap)"},
        {{"speechd:de_DE:German", "German", "de"}, "German (de)"},
        {{"speechd:C:Mystery", "Mystery", ""}, "Mystery"},
        {{"speechd:C:", "", "nci"}, "nci"},
        {{"speechd:C: ", " ", ""}, "speechd:C: "},
    };
    for (const auto& [voice, title] : cases) {
        const auto options = SpeechVoiceOptions::options({voice}, {});
        ASSERT_EQ(options.size(), 2);
        EXPECT_EQ(options[1], (SpeechVoiceOptions::Option{title, voice.identifier})) << voice.identifier.toStdString();
    }
}

TEST(SpeechVoiceOptions, OptionsAndVolume)
{
    using SpeechVoiceOptions::Option;
    const QList<SpeechVoiceOptions::Voice> voices{{"flite:en_US:slt", "slt", "en-US"},
                                                  {"flite:en_US:awb", "awb", "en-US"},
                                                  {"flite:en_GB:awb", "awb", "en-GB"}};
    const Option fallback{"System default", ""};
    EXPECT_EQ(SpeechVoiceOptions::options(voices, {}),
              (QList<Option>{fallback, {"awb (en-US)", "flite:en_US:awb"}, {"awb (en-GB)", "flite:en_GB:awb"},
                             {"slt (en-US)", "flite:en_US:slt"}}));
    EXPECT_EQ(SpeechVoiceOptions::options(voices, "FLITE:en_US:slt")[1],
              (Option{"Unavailable voice (FLITE:en_US:slt)", "FLITE:en_US:slt"}));
    EXPECT_EQ(SpeechVoiceOptions::options(voices, "flite:en_US:slt").size(), 4);

    for (const auto& [volume, text] : std::initializer_list<std::pair<double, QString>>{
             {0, "0%"}, {0.337, "33%"}, {1, "100%"}, {0.29, "28%"}, {0.999, "99%"}, {7.5, "750%"}, {-0.5, "-50%"}})
        EXPECT_EQ(SpeechVoiceOptions::volumeText(volume), text) << volume;
    EXPECT_FALSE(SpeechVoiceOptions::volumeText(1e300).isEmpty()) << "a synced out-of-range volume must not overflow";
}
