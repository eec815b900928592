#include "OrlentisEditorUI/CameraStreamCard.h"
#include "OrlentisEditorUI/CameraStreamPicker.h"

#include "OrlentisDesign/ElidedLabel.h"
#include "OrlentisDesign/WorkspacePill.h"
#include "Support/TestEnvironment.h"

#include <QBuffer>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

using Kind = CameraStreamProbeQueue::StateKind;

CameraStreamOption option(const QString& id, const QString& title = QStringLiteral("Main"))
{
    CameraStreamOption value;
    value.id = id;
    value.title = title;
    value.codec = QStringLiteral("H.264");
    value.width = 1920;
    value.height = 1080;
    value.audioAdvertised = true;
    return value;
}

CameraSnapshot jpeg(QColor color, double capturedAt, QSize size = QSize(64, 36))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return CameraSnapshot(data, nimbra::Date::fromSecondsSinceReferenceDate(capturedAt));
}

CameraStreamProbeQueue::State state(Kind kind, std::optional<QString> error = std::nullopt,
                                    std::optional<CameraSnapshot> snapshot = std::nullopt)
{
    CameraStreamProbeQueue::State value;
    value.kind = kind;
    value.result.error = std::move(error);
    value.result.snapshot = std::move(snapshot);
    if (value.result.snapshot) {
        LiveVideoFormat format;
        format.dimensions = LiveVideoDimensions{640, 360};
        value.result.videoFormat = format;
    }
    return value;
}

QString labelText(const QWidget& card, const QString& name)
{
    if (auto* label = card.findChild<QLabel*>(name))
        return label->text();
    return {};
}

} // namespace

TEST(CameraStreamCardTests, StatusLineAndPreviewFollowTheProbe)
{
    CameraStreamCard card(option(QStringLiteral("p1")));
    EXPECT_EQ(card.objectName(), QStringLiteral("stream.p1"));
    EXPECT_EQ(card.statusText(), std::nullopt);

    struct Case {
        const char* name;
        std::optional<CameraStreamProbeQueue::State> state;
        std::optional<QString> status;
        bool image;
    };
    const std::vector<Case> cases{
        {"queued", state(Kind::queued), QStringLiteral("Waiting to preview"), false},
        {"loading", state(Kind::loading), QStringLiteral("Opening stream\u2026"), false},
        {"failed", state(Kind::finished, QStringLiteral("The stream could not be opened within 15 seconds.")),
         QStringLiteral("The stream could not be opened within 15 seconds."), false},
        {"picture", state(Kind::finished, std::nullopt, jpeg(Qt::red, 10)), std::nullopt, true},
        {"picture and error", state(Kind::finished, QStringLiteral("Audio failed"), jpeg(Qt::blue, 20)),
         QStringLiteral("Audio failed"), true},
        {"queued again", state(Kind::queued), QStringLiteral("Waiting to preview"), false},
        {"no state", std::nullopt, std::nullopt, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        card.setState(item.state);
        EXPECT_EQ(card.statusText(), item.status);
        EXPECT_EQ(labelText(card, QStringLiteral("status")), item.status.value_or(QString()));
        if (item.image) {
            ASSERT_TRUE(waitUntil([&] {
                return card.image() && card.image()->capturedAt == item.state->result.snapshot->capturedAt();
            }));
            EXPECT_EQ(card.image()->image.size(), QSize(64, 36));
        } else {
            EXPECT_FALSE(card.image().has_value());
        }
    }
}

// What a screen reader reads is what the card shows: the probe's size and its AAC, not the
// "No audio" the camera advertised.
TEST(CameraStreamCardTests, AProbedStreamReplacesWhatIsShownAndReadOut)
{
    CameraStreamCard card(option(QStringLiteral("p1")));
    EXPECT_EQ(card.accessibleName(), QStringLiteral("Main"));
    EXPECT_EQ(card.accessibleDescription(), QStringLiteral("H.264 \u00B7 1920\u00D71080, No audio"));
    auto probed = state(Kind::finished, std::nullopt, jpeg(Qt::green, 5));
    LiveAudioFormat audio;
    audio.codec = LiveAudioCodec::of(LiveAudioCodec::Kind::aac);
    audio.sampleRate = 48000;
    audio.channels = 1;
    probed.result.audioFormat = audio;
    card.setState(probed);
    EXPECT_EQ(labelText(card, QStringLiteral("video")), QString()); // the line is a row of a symbol and a label
    auto* video = card.findChild<QWidget*>(QStringLiteral("video"));
    auto* sound = card.findChild<QWidget*>(QStringLiteral("audio"));
    ASSERT_NE(video, nullptr);
    ASSERT_NE(sound, nullptr);
    const QString videoLine = video->findChild<QLabel*>()->text();
    const QString audioLine = sound->findChild<QLabel*>()->text();
    EXPECT_EQ(videoLine, QStringLiteral("H.264 \u00B7 640\u00D7360"));
    EXPECT_TRUE(audioLine.startsWith(QStringLiteral("AAC"))) << audioLine.toStdString();
    EXPECT_EQ(card.accessibleDescription(), videoLine + QStringLiteral(", ") + audioLine);
}

TEST(CameraStreamCardTests, PillsAndAnUnavailableCardThatCannotBeChosen)
{
    CameraStreamOption value = option(QStringLiteral("1"), QStringLiteral("<b>x</b>"));
    value.isDefault = true;
    value.usedBy = {QStringLiteral("Lobby"), QStringLiteral("<i>Garage</i>")};
    value.unavailableReason = QStringLiteral("RTSP is off for this quality in UniFi Protect");
    CameraStreamCard card(value);
    QStringList pills;
    for (auto* pill : card.findChildren<WorkspacePill*>())
        pills.append(pill->title());
    EXPECT_EQ(pills, (QStringList{QStringLiteral("Default"), QStringLiteral("Used by Lobby and <i>Garage</i>"),
                                  QStringLiteral("RTSP is off for this quality in UniFi Protect")}));
    // Peer names are drawn as they are, never as markup.
    EXPECT_EQ(card.findChild<ElidedLabel*>(QStringLiteral("title"))->text(), QStringLiteral("<b>x</b>"));
    EXPECT_FALSE(card.isEnabled());
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(card.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.6);
    EXPECT_TRUE(card.accessibleDescription().endsWith(*value.unavailableReason));

    QSignalSpy clicks(&card, &QAbstractButton::clicked);
    card.resize(card.sizeHint());
    card.show();
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicks.count(), 0);

    value.unavailableReason.reset();
    card.setOption(value);
    EXPECT_TRUE(card.isEnabled());
    EXPECT_EQ(card.graphicsEffect(), nullptr);
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicks.count(), 1);
    // A click never checks the card by itself: the selection decides.
    EXPECT_FALSE(card.isChecked());
}

QCoro::Task<CameraStreamProbeResult> redPicture(CameraStreamProbeJob, double, std::optional<double>,
                                               std::shared_ptr<CameraStreamProbe::Cancellation>)
{
    co_return state(Kind::finished, std::nullopt, jpeg(Qt::red, 1)).result;
}

TEST(CameraStreamPickerTests, CardsAreKeptPerIdSoTheirPicturesSurviveANewList)
{
    CameraStreamProbeQueue probes(15, std::chrono::milliseconds(0), 640, &redPicture);
    CameraStreamPicker picker(&probes);
    CameraStreamOption first = option(QStringLiteral("a"));
    first.isDefault = true;
    picker.setOptions({first, option(QStringLiteral("b"))});
    // An empty selection selects nothing, also not the default.
    for (const char* id : {"a", "b"})
        EXPECT_FALSE(picker.card(QString::fromLatin1(id))->isSelected());

    CameraStreamCard* a = picker.card(QStringLiteral("a"));
    std::vector<CameraStreamProbeJob> jobs(1);
    jobs[0].key = QStringLiteral("a");
    probes.load(std::move(jobs));
    ASSERT_TRUE(waitUntil([&] { return a->image().has_value(); }));
    EXPECT_EQ(a->statusText(), std::nullopt);
    EXPECT_EQ(picker.card(QStringLiteral("b"))->state(), std::nullopt);

    picker.setSelection(QStringLiteral("a"));
    EXPECT_TRUE(a->isSelected());
    EXPECT_TRUE(a->isChecked());

    // A rebuilt list: new order, a changed option, one gone and one new.
    first.usedBy = {QStringLiteral("Lobby")};
    picker.setOptions({option(QStringLiteral("c")), first});
    EXPECT_EQ(picker.card(QStringLiteral("a")), a);
    EXPECT_EQ(picker.card(QStringLiteral("b")), nullptr);
    EXPECT_EQ(picker.findChild<CameraStreamCard*>(QStringLiteral("stream.b")), nullptr);
    EXPECT_EQ(a->option().usedBy, QStringList{QStringLiteral("Lobby")});
    EXPECT_TRUE(a->isSelected());
    EXPECT_TRUE(a->image().has_value());

    // With its state cleared the card drops its picture and shows the placeholder.
    probes.invalidate(QStringLiteral("a"));
    EXPECT_EQ(a->state(), std::nullopt);
    EXPECT_FALSE(a->image().has_value());

    QSignalSpy chosen(&picker, &CameraStreamPicker::selectionChosen);
    picker.resize(600, 600);
    picker.show();
    QTest::mouseClick(picker.card(QStringLiteral("c")), Qt::LeftButton, {}, QPoint(30, 30));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().first().toString(), QStringLiteral("c"));
    // Only the host changes the selection.
    EXPECT_EQ(picker.selection(), QStringLiteral("a"));
}
