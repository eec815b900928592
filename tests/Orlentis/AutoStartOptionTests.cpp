#include "OrlentisShellSeams/AutoStartOption.h"

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

CameraRecord cameraRecord(const char* name, const char* endpoint)
{
    CameraRecord record;
    record.id = QUuid::createUuid();
    record.name = QString::fromUtf8(name);
    record.endpoint = QString::fromUtf8(endpoint);
    return record;
}

QStringList names(const QList<AutoStartOption>& options)
{
    QStringList list;
    for (const auto& option : options)
        list.append(option.name + u'|' + option.detail);
    return list;
}

TEST(AutoStartOptionTest, CameraRowsFilterAndSort)
{
    const QList<CameraRecord> cameras{cameraRecord("Camera 10", "rtsp://10.0.0.10/live"), cameraRecord("Camera 2", "rtsp://10.0.0.2/live"),
                                      cameraRecord("Porch", "rtsp://CAM-porch.local/live"), cameraRecord("Café", "rtsp://10.0.0.3/a"),
                                      cameraRecord("Café", "rtsp://10.0.0.3/0")};
    const auto all = autoStartOptions(cameras, QStringLiteral("  \n"));
    EXPECT_EQ(names(all), (QStringList{QStringLiteral("Café|rtsp://10.0.0.3/0"), QStringLiteral("Café|rtsp://10.0.0.3/a"),
                                      QStringLiteral("Camera 2|rtsp://10.0.0.2/live"),
                                      QStringLiteral("Camera 10|rtsp://10.0.0.10/live"),
                                      QStringLiteral("Porch|rtsp://CAM-porch.local/live")}));
    EXPECT_EQ(all.first().symbol, QStringLiteral("video"));
    EXPECT_EQ(all.first().id.kind, AutoStartTarget::Kind::camera);
    // "cam" matches names and the endpoint's "CAM"; "cafe" matches "Café".
    EXPECT_EQ(autoStartOptions(cameras, QStringLiteral("cam")).size(), 3);
    EXPECT_EQ(autoStartOptions(cameras, QStringLiteral(" cafe ")).size(), 2);
}

// The picker shows where a camera is and what it is called, never whose account opens it nor a
// control character stored in its name.
TEST(AutoStartOptionTest, CameraRowsShowTheAddressWithoutItsUserAndTheNameWithoutControls)
{
    const QList<CameraRecord> cameras{cameraRecord("Gate\u2028East\x1b", "rtsp://admin:secret@10.0.0.4:554/live"),
                                      cameraRecord("Porch", "rtsp://viewer@10.0.0.5/live?channel=1")};
    EXPECT_EQ(names(autoStartOptions(cameras, QString())),
              (QStringList{QStringLiteral("Gate East|rtsp://10.0.0.4:554/live"),
                           QStringLiteral("Porch|rtsp://10.0.0.5/live?channel=1")}));
}

TEST(AutoStartOptionTest, GroupRowsCountDistinctCameras)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const auto group = [](const char* name, QList<QUuid> cameras) {
        CameraGroupRecord record;
        record.id = QUuid::createUuid();
        record.name = QString::fromLatin1(name);
        for (const QUuid& id : cameras) {
            CameraGroupEntry entry;
            entry.cameraID = id;
            record.entries.append(entry);
        }
        return record;
    };
    const auto options = autoStartOptions(QList<CameraGroupRecord>{group("B", {a, a, b}), group("A", {a, a}), group("C", {})},
                                          QString());
    EXPECT_EQ(names(options), (QStringList{QStringLiteral("A|1 camera"), QStringLiteral("B|2 cameras"),
                                          QStringLiteral("C|0 cameras")}));
    EXPECT_EQ(options.first().symbol, QStringLiteral("square.grid.2x2"));
}

} // namespace
