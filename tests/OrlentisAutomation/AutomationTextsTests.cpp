#include "OrlentisAutomation/AutomationTexts.h"

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

struct TitleCase {
    const char* title;
    const char* name;
    const char* symbol;
};

} // namespace

// Display names and symbols of the titles cameras report: topic paths, camel case, short words.
TEST(AutomationTexts, NamesAndSymbolsOfEventTitles)
{
    const TitleCase cases[]{
        {"tns1:RuleEngine/CellMotionDetector/Motion", "Motion detected", "figure.walk"},
        {"tns1:VideoSource/MotionAlarm", "Motion alarm", "figure.walk"},
        {"LicensePlateRecognition", "License plate recognized", "car.side"},
        {"tns1:RuleEngine/PlateRead", "License plate recognized", "car.side"},
        {"smartDetectZone", "Smart detection", "waveform.path"},
        {"smartDetectLine", "Line crossing", "waveform.path"},
        {"smartDetectLoiterZone", "Loitering detected", "waveform.path"},
        {"tns1:RuleEngine/FieldDetector/ObjectsInside", "Object in detection area", "figure.walk"},
        // "ring" comes before "tamper" among the symbols, and matches inside a word.
        {"tampering", "Tampering detected", "bell"},
        {"tns1:VideoSource/tamper_alarm", "Tampering detected", "shield.lefthalf.filled"},
        {"tns1:Device/HardwareFailure/StorageFailure", "Storage problem", "externaldrive"},
        {"tns1:Monitoring/ProcessorUsage", "Processor activity", "bell"},
        {"tns1:Device/Camera/State", "Camera connection", "wifi"},
        {"Camera State", "Camera connection", "wifi"},
        {"camera STATE", "Camera connection", "wifi"},
        {"Front camera state report", "Front Camera State Report", "wifi"},
        {"motion", "Motion detected", "figure.walk"},
        {"RING", "Doorbell pressed", "bell"},
        {"tns1:VideoSource/GlobalSceneChange/ImagingService", "Global Scene Change", "waveform.path"},
        {"tns1:Device/Trigger/IPAddressChanged", "Ipaddress Changed", "waveform.path"},
        {"Foo/State", "Foo", "wifi"},
        {"State", "State", "wifi"},
        {"Zone1Alarm", "Zone1 Alarm", "waveform.path"},
        {"", "", "waveform.path"},
        {"faceDetected", "Face Detected", "person.crop.circle"},
        {"person", "Person", "figure.walk"},
        {"peopleCount", "People Count", "figure.walk"},
        {"animal_detected", "Animal Detected", "pawprint"},
        {"PackageDelivered", "Package Delivered", "shippingbox"},
        {"GlassBreak", "Glass Break", "waveform"},
        {"cameraOffline", "Camera Offline", "heart.text.square"},
        {"<b>x</b>", "B>", "waveform.path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(eventDisplayName(QString::fromUtf8(c.title)).toStdString(), c.name);
        EXPECT_EQ(eventSymbolName(QString::fromUtf8(c.title)).toStdString(), c.symbol);
    }
}

TEST(AutomationTexts, ActionSummaries)
{
    const auto make = [](CameraActionKind kind) { return CameraActionDefinition(QUuid::createUuid(), QString(), kind); };
    EXPECT_EQ(actionSummary(make(CameraActionKind::snapshot)), QStringLiteral("Save a fresh image from the camera."));
    EXPECT_EQ(actionSummary(make(CameraActionKind::speech)), QStringLiteral("Announce a message on your devices."));

    const std::pair<std::int64_t, const char*> recordings[]{{30, "Record for 30 seconds."},
                                                            {60, "Record for 1 minute."},
                                                            {90, "Record for 90 seconds."},
                                                            {5400, "Record for 90 minutes."}};
    for (const auto& [seconds, text] : recordings) {
        auto recording = make(CameraActionKind::recording);
        recording.recordingDurationSeconds = seconds;
        EXPECT_EQ(actionSummary(recording).toStdString(), text);
    }

    const std::pair<const char*, const char*> urls[]{
        {"https://hooks.example.com:8080/hook", "Send event data to hooks.example.com."},
        {"http://user:secret@10.0.0.5/x?camera={{camera.name}}", "Send event data to 10.0.0.5."},
        {"hooks.example.com/hook", "Send event data to a URL."},
        {"", "Send event data to a URL."},
        {"not a url at all", "Send event data to a URL."},
    };
    for (const auto& [address, text] : urls) {
        auto request = make(CameraActionKind::url);
        request.requestURL = QString::fromUtf8(address);
        EXPECT_EQ(actionSummary(request).toStdString(), text) << address;
    }
}

TEST(AutomationTexts, KindSymbolsLabelsAndCounts)
{
    EXPECT_EQ(actionKindSymbol(CameraActionKind::snapshot), QStringLiteral("camera"));
    EXPECT_EQ(actionKindSymbol(CameraActionKind::recording), QStringLiteral("record.circle"));
    EXPECT_EQ(actionKindSymbol(CameraActionKind::url), QStringLiteral("link"));
    EXPECT_EQ(actionKindSymbol(CameraActionKind::speech), QStringLiteral("speaker.wave.2"));
    EXPECT_EQ(connectionKindLabel(CameraConnectionKind::attached), QStringLiteral("Attached / USB"));
    EXPECT_EQ(connectionKindLabel(CameraConnectionKind::rtsp), QStringLiteral("RTSP URL"));
    EXPECT_EQ(countText(0, QStringLiteral("use")), QStringLiteral("0 uses"));
    EXPECT_EQ(countText(1, QStringLiteral("use")), QStringLiteral("1 use"));
    EXPECT_EQ(countText(1234, QStringLiteral("use")), QStringLiteral("1234 uses"));
}
