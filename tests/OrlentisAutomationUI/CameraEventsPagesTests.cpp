#include "AutomationUITestSupport.h"

#include "OrlentisAutomation/AutomationTexts.h"
#include "OrlentisAutomationUI/AutomationWidgets.h"
#include "OrlentisAutomationUI/CameraEventSampleView.h"
#include "OrlentisAutomationUI/CameraEventTypeView.h"
#include "OrlentisAutomationUI/CameraEventsView.h"

#include "CameraEvents/CameraEventCoordinator.h"
#include "CameraEvents/OnvifCameraEventStream.h"
#include "CameraONVIF/OnvifCertificatePins.h"
#include "CameraONVIF/OnvifClient.h"
#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "CameraProtect/UniFiProtectEventParser.h"
#include "OrlentisDesign/ToggleSwitch.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspaceEmptyState.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisDesign/WorkspacePanel.h"
#include "OrlentisDesign/WorkspacePill.h"
#include "Support/FakeOnvifDevice.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace orlentis;
using namespace orlentis::test;

namespace {

// Events as the UniFi Protect reader makes them from one websocket message, for `camera`.
std::vector<CameraEvent> protectEvents(const QUuid& camera, const QByteArray& message)
{
    UniFiProtectEventParser parser(QStringLiteral("conn"), {{QStringLiteral("cam1"), {camera}}});
    const auto updates = parser.parse(message, UniFiProtectEventParser::Feed::events, nimbra::Date::now());
    EXPECT_TRUE(updates.has_value()) << message.constData();
    std::vector<CameraEvent> found;
    for (const auto& update : updates.value_or(std::vector<EventStreamUpdate>{})) {
        if (const auto* event = std::get_if<CameraEvent>(&update))
            found.push_back(*event);
    }
    return found;
}

class CameraEventsPagesTest : public AutomationWorkspaceFixture {
protected:
    CameraRecord addCamera(const QString& name, CameraConnectionKind kind)
    {
        CameraRecord record = rtspCamera(name);
        if (kind == CameraConnectionKind::onvif) {
            record.kind = kind;
            record.endpoint = QStringLiteral("http://127.0.0.1:9/onvif/device_service");
            record.username = QStringLiteral("admin");
        } else {
            record.kind = kind;
        }
        const auto written = finished(cameras.upsert(record));
        EXPECT_TRUE(written.has_value()) << name.toStdString();
        return cameras.cameras().isEmpty() ? record : *std::find_if(cameras.cameras().cbegin(), cameras.cameras().cend(),
                                                                      [&](const auto& c) { return c.id == record.id; });
    }

    void open(const AutomationDestination& destination)
    {
        view->model().navigate(destination);
        settle();
    }

    template <typename T>
    T* find(const QString& name) const
    {
        for (auto* widget : view->currentPage()->findChildren<T*>(name)) {
            if (widget->isVisibleTo(view))
                return widget;
        }
        return nullptr;
    }

    QString header(bool subtitle = false) const
    {
        auto* header = view->currentPage()->findChild<WorkspacePageHeader*>();
        if (!header)
            return {};
        return subtitle ? header->subtitleLabel()->text() : header->titleLabel()->text();
    }

    QList<QWidget*> visible(const QString& name) const
    {
        QList<QWidget*> found;
        for (auto* widget : view->currentPage()->findChildren<QWidget*>(name)) {
            if (widget->isVisibleTo(view))
                found.append(widget);
        }
        return found;
    }

    QByteArray storedConfiguration() const
    {
        return db->dataValue(sharedKey(QStringLiteral("automation.config.v1"))).value_or(QByteArray());
    }
};

} // namespace

TEST_F(CameraEventsPagesTest, ConnectionsWithoutAnEventStreamShowOnlyTheirSwitchAndEmptyState)
{
    const struct {
        CameraConnectionKind kind;
        QString subtitle;
    } cases[] = {{CameraConnectionKind::rtsp, u"RTSP URL \u00B7 Camera events"_qs},
                 {CameraConnectionKind::attached, u"Attached / USB \u00B7 Camera events"_qs}};
    show();
    for (const auto& c : cases) {
        const CameraRecord camera = addCamera(QStringLiteral("<b>Porch</b>"), c.kind);
        ASSERT_TRUE(catalog.setMonitoring(camera.id, true));
        settle();
        open(CameraDestination{camera.id});
        EXPECT_EQ(header(), QStringLiteral("<b>Porch</b>"));
        EXPECT_EQ(view->currentPage()->findChild<WorkspacePageHeader*>()->titleLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(header(true), c.subtitle);
        auto* monitor = find<ToggleSwitch>(u"automation.cameraEvents.monitor"_qs);
        ASSERT_TRUE(monitor);
        EXPECT_FALSE(monitor->isEnabled());
        EXPECT_TRUE(monitor->isChecked()) << "shows the catalog's value";
        auto* empty = find<WorkspaceEmptyState>(u"automation.cameraEvents.noStream"_qs);
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->titleLabel()->text(), QStringLiteral("This connection has no event stream"));
        EXPECT_TRUE(view->currentPage()->findChildren<WorkspacePanel*>().isEmpty());
        view->model().goBack();
        settle();
    }
}

TEST_F(CameraEventsPagesTest, StatusFollowsTheCatalogAndTheDeviceOptionsAreOnvifOnly)
{
    const CameraRecord door = addCamera(QStringLiteral("Front door"), CameraConnectionKind::onvif);
    EventTypeDescriptor advertised;
    advertised.id = QStringLiteral("tamper");
    advertised.title = QStringLiteral("Tamper");
    catalog.learn(door.id, advertised);
    CameraEvent event;
    event.id = QUuid::createUuid();
    event.cameraID = door.id;
    event.typeID = QStringLiteral("motion");
    event.typeName = QStringLiteral("Motion");
    event.receivedAt = nimbra::Date::now().addingSeconds(-120);
    catalog.observe(event);
    show();
    open(CameraDestination{door.id});
    EXPECT_EQ(header(true), QStringLiteral("ONVIF \u00B7 Camera events"));
    EXPECT_EQ(texts(u"automation.cameraEvents.statusHeading"_qs), QStringList{u"Monitoring is off"_qs});
    EXPECT_EQ(texts(u"automation.cameraEvents.lastMessage"_qs), QStringList{u"Last message 2 minutes ago"_qs});

    // The switch asks the catalog and moves when the catalog publishes.
    auto* monitor = find<ToggleSwitch>(u"automation.cameraEvents.monitor"_qs);
    ASSERT_TRUE(monitor && monitor->isEnabled());
    QTest::mouseClick(monitor, Qt::LeftButton);
    settle();
    EXPECT_TRUE(catalog.monitoredCameraIDs().contains(door.id));
    EXPECT_TRUE(monitor->isChecked());
    EXPECT_EQ(texts(u"automation.cameraEvents.statusHeading"_qs), QStringList{u"Event connection"_qs});
    EXPECT_EQ(texts(u"automation.cameraEvents.statusText"_qs), QStringList{u"Connecting to the camera\u2026"_qs});

    // Device-wide events: behind a closed disclosure, written to the catalog's set.
    EXPECT_FALSE(find<ToggleSwitch>(u"automation.cameraEvents.deviceWide"_qs));
    auto* options = find<WorkspaceButton>(u"automation.cameraEvents.deviceOptions"_qs);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->symbol(), QStringLiteral("chevron.down"));
    options->click();
    EXPECT_EQ(options->symbol(), QStringLiteral("chevron.up"));
    auto* deviceWide = find<ToggleSwitch>(u"automation.cameraEvents.deviceWide"_qs);
    ASSERT_TRUE(deviceWide);
    QTest::mouseClick(deviceWide, Qt::LeftButton);
    settle();
    EXPECT_TRUE(catalog.deviceWideCameraIDs().contains(door.id));
    EXPECT_TRUE(deviceWide->isChecked());

    // A Protect camera has no device options.
    const CameraRecord yard = addCamera(QStringLiteral("Yard"), CameraConnectionKind::uniFiProtect);
    open(CameraDestination{yard.id});
    EXPECT_EQ(header(true), QStringLiteral("UniFi Protect \u00B7 Camera events"));
    EXPECT_FALSE(find<WorkspaceButton>(u"automation.cameraEvents.deviceOptions"_qs));
    EXPECT_TRUE(find<WorkspacePanel>(u"automation.cameraEvents.events"_qs));
}

// In a managed Space the catalog refuses both switches: neither moves, and the page says why.
TEST_F(CameraEventsPagesTest, ARefusedSwitchSaysWhy)
{
    const CameraRecord door = addCamera(QStringLiteral("Front door"), CameraConnectionKind::onvif);
    show();
    open(CameraDestination{door.id});
    find<WorkspaceButton>(u"automation.cameraEvents.deviceOptions"_qs)->click();
    settle();
    ManagedSpaceWriteLock::engage(kCatalogSpace);
    for (const QString& name : {u"automation.cameraEvents.monitor"_qs, u"automation.cameraEvents.deviceWide"_qs}) {
        SCOPED_TRACE(name.toStdString());
        auto* control = find<ToggleSwitch>(name);
        ASSERT_TRUE(control);
        QTest::mouseClick(control, Qt::LeftButton);
        settle();
        EXPECT_FALSE(control->isChecked());
        EXPECT_EQ(texts(u"automation.catalogError.text"_qs), QStringList{StoreError::managedSpaceReadOnly().message()});
    }
    ManagedSpaceWriteLock::engage(std::nullopt);
    QTest::mouseClick(find<ToggleSwitch>(u"automation.cameraEvents.monitor"_qs), Qt::LeftButton);
    settle();
    EXPECT_TRUE(texts(u"automation.catalogError.text"_qs).isEmpty()) << "the next edit clears the sentence";
}

TEST_F(CameraEventsPagesTest, DeletingARuleRemovesItAndItsAssignmentsOnlyWhenConfirmed)
{
    const CameraRecord door = addCamera(QStringLiteral("Front door"), CameraConnectionKind::onvif);
    CameraActionDefinition snapshot(QUuid::createUuid(), QStringLiteral("Snapshot"), CameraActionKind::snapshot);
    CameraActionDefinition light(QUuid::createUuid(), QStringLiteral("Porch light"), CameraActionKind::url);
    ASSERT_TRUE(catalog.upsertAction(snapshot));
    ASSERT_TRUE(catalog.upsertAction(light));
    CameraEventRule rule(QUuid::createUuid(), door.id, QStringLiteral("motion"), QStringLiteral("<b>Driveway</b>"));
    ASSERT_TRUE(catalog.upsertRule(rule));
    ASSERT_TRUE(catalog.upsertAssignment(CameraActionAssignment(QUuid::createUuid(), rule.id, snapshot.id)));
    ASSERT_TRUE(catalog.upsertAssignment(CameraActionAssignment(QUuid::createUuid(), rule.id, light.id)));
    show();
    open(CameraDestination{door.id});
    EXPECT_EQ(texts(u"automation.cameraEvents.ruleTitle"_qs), QStringList{u"<b>Driveway</b>"_qs});
    EXPECT_EQ(texts(u"automation.cameraEvents.ruleActions"_qs), QStringList{u"Snapshot \u00B7 Porch light"_qs});

    auto* page = qobject_cast<CameraEventsView*>(view->currentPage());
    ASSERT_TRUE(page);
    const QByteArray before = storedConfiguration();
    page->requestDeletion(rule);
    ASSERT_TRUE(page->alert());
    EXPECT_EQ(page->alert()->text(), QStringLiteral("Delete automation?"));
    EXPECT_EQ(page->alert()->informativeText(),
              QStringLiteral("Delete <b>Driveway</b> and its action assignments? The reusable actions will remain available."));
    EXPECT_EQ(page->alert()->textFormat(), Qt::PlainText);
    page->alert()->reject();
    settle();
    EXPECT_EQ(storedConfiguration(), before);
    EXPECT_EQ(visible(u"automation.cameraEvents.rule"_qs).size(), 1);

    page->requestDeletion(rule);
    ASSERT_TRUE(page->alert());
    for (auto* button : page->alert()->buttons()) {
        if (button->objectName() == QLatin1String("automation.cameraEvents.confirmDelete"))
            button->click();
    }
    settle();
    const QJsonObject stored = QJsonDocument::fromJson(storedConfiguration()).object();
    EXPECT_TRUE(stored.value(u"rules").toArray().isEmpty());
    EXPECT_TRUE(stored.value(u"assignments").toArray().isEmpty());
    EXPECT_EQ(stored.value(u"actions").toArray().size(), 2);
    EXPECT_FALSE(find<WorkspacePanel>(u"automation.cameraEvents.rules"_qs)) << "the panel leaves with the last rule";
}

TEST_F(CameraEventsPagesTest, TypeListChipsSearchAndEmptyStates)
{
    const CameraRecord door = addCamera(QStringLiteral("Front door"), CameraConnectionKind::uniFiProtect);
    for (const auto& [id, title] : {std::pair{u"z10"_qs, u"Zone 10"_qs}, {u"z2"_qs, u"Zone 2"_qs}}) {
        EventTypeDescriptor descriptor;
        descriptor.id = id;
        descriptor.title = title;
        catalog.learn(door.id, descriptor);
    }
    show();
    open(CameraDestination{door.id});
    auto* observed = find<QAbstractButton>(u"automation.cameraEvents.observedChip"_qs);
    auto* all = find<QAbstractButton>(u"automation.cameraEvents.allChip"_qs);
    ASSERT_TRUE(observed && all);
    EXPECT_EQ(observed->text(), QStringLiteral("Observed \u00B7 0"));
    EXPECT_EQ(all->text(), QStringLiteral("All events \u00B7 2"));
    EXPECT_EQ(texts(u"automation.cameraEvents.emptyTitle"_qs), QStringList{u"No observed events yet"_qs});
    auto* showAvailable = find<WorkspaceButton>(u"automation.cameraEvents.showAvailable"_qs);
    ASSERT_TRUE(showAvailable);
    showAvailable->click();
    settle();
    EXPECT_TRUE(all->isChecked());
    EXPECT_EQ(texts(u"automation.cameraEvents.typeName"_qs), (QStringList{eventDisplayName(u"Zone 2"_qs),
                                                                          eventDisplayName(u"Zone 10"_qs)}));
    EXPECT_EQ(texts(u"automation.cameraEvents.typeMessages"_qs),
              (QStringList{u"Available from the camera"_qs, u"Available from the camera"_qs}));
    EXPECT_TRUE(visible(u"automation.cameraEvents.typeObserved"_qs).isEmpty());

    // A message arrives while the page is open; the search keeps its text and the chips their counts.
    const auto smart = protectEvents(
        door.id, R"({"type":"add","item":{"id":"s","device":"cam1","type":"smartDetectZone","smartDetectTypes":["vehicle"]}})");
    ASSERT_FALSE(smart.empty());
    catalog.observe(smart.front());
    settle();
    QLineEdit* search = nullptr;
    for (auto* field : view->currentPage()->findChildren<QLineEdit*>()) {
        if (field->placeholderText() == QLatin1String("Find an event"))
            search = field;
    }
    ASSERT_TRUE(search);
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("ZONE 1"));
    settle();
    EXPECT_EQ(texts(u"automation.cameraEvents.typeName"_qs), QStringList{eventDisplayName(u"Zone 10"_qs)});
    EXPECT_EQ(observed->text(), QStringLiteral("Observed \u00B7 1"));
    EXPECT_EQ(all->text(), QStringLiteral("All events \u00B7 3"));
    EXPECT_EQ(search->text(), QStringLiteral("ZONE 1"));
    QTest::keyClicks(search, QStringLiteral("7"));
    settle();
    EXPECT_EQ(texts(u"automation.cameraEvents.emptyTitle"_qs), QStringList{u"No matching events"_qs});
    EXPECT_EQ(texts(u"automation.cameraEvents.emptyText"_qs), QStringList{u"Try another event name."_qs});
    EXPECT_FALSE(find<WorkspaceButton>(u"automation.cameraEvents.showAvailable"_qs)) << "every type is shown already";

    // A row opens its type.
    search->selectAll();
    QTest::keyClick(search, Qt::Key_Backspace);
    settle();
    auto rows = visible(u"automation.cameraEvents.type"_qs);
    ASSERT_EQ(rows.size(), 3);
    qobject_cast<QAbstractButton*>(rows.front())->click();
    settle();
    ASSERT_TRUE(qobject_cast<CameraEventTypeView*>(view->currentPage()));
    EXPECT_EQ(header(true), QStringLiteral("Front door"));
}

TEST_F(CameraEventsPagesTest, TypeDetailShowsTheLatestSampleAndHandsOverNewRules)
{
    const CameraRecord door = addCamera(QStringLiteral("Gate"), CameraConnectionKind::uniFiProtect);
    show();
    // No learned type: the way back stays.
    open(EventTypeDestination{door.id, QStringLiteral("gone")});
    ASSERT_TRUE(find<WorkspaceEmptyState>(u"automation.eventType.unavailable"_qs));
    auto* back = view->currentPage()->findChild<WorkspacePageHeader*>()->backButton();
    ASSERT_TRUE(back);
    back->click();
    settle();
    EXPECT_TRUE(view->model().path().isEmpty());

    const auto found = protectEvents(door.id, R"({"type":"add","item":{"id":"s","device":"cam1","type":"smartDetectZone",
        "smartDetectTypes":["vehicle"],"licensePlate":"AB 123"}})");
    ASSERT_FALSE(found.empty());
    CameraEvent sample = found.front();
    sample.routingValid = false;
    catalog.observe(sample);
    CameraEventRule other(QUuid::createUuid(), QUuid::createUuid(), sample.typeID, QStringLiteral("Elsewhere"));
    CameraEventRule mine(QUuid::createUuid(), door.id, sample.typeID, QStringLiteral("Mine"));
    mine.enabled = false;
    ASSERT_TRUE(catalog.upsertRule(other));
    ASSERT_TRUE(catalog.upsertRule(mine));
    open(EventTypeDestination{door.id, sample.typeID});
    EXPECT_EQ(header(), eventDisplayName(sample.typeName));
    EXPECT_EQ(find<WorkspacePill>(u"automation.eventType.state"_qs)->title(), QStringLiteral("Observed"));
    EXPECT_EQ(texts(u"automation.eventType.count"_qs), QStringList{u"1 message received"_qs});
    EXPECT_EQ(texts(u"automation.eventType.phase"_qs), QStringList{u"Detection started"_qs});
    EXPECT_EQ(texts(u"automation.eventType.plate"_qs), QStringList{u"AB 123"_qs});
    EXPECT_TRUE(find<QWidget>(u"automation.eventType.routingWarning"_qs));
    EXPECT_EQ(texts(u"automation.eventType.ruleName"_qs), QStringList{u"Mine"_qs});

    // Protocol details open on request.
    EXPECT_FALSE(find<WorkspacePanel>(u"automation.eventType.protocol"_qs));
    find<WorkspaceButton>(u"automation.eventType.technical"_qs)->click();
    EXPECT_EQ(texts(u"automation.eventType.provider"_qs), QStringList{u"UniFi Protect"_qs});
    EXPECT_EQ(texts(u"automation.eventType.rawTitle"_qs), QStringList{sample.typeName});

    // "Connect actions" hands a fresh rule over each time and saves nothing.
    const QByteArray before = storedConfiguration();
    auto* connectButton = find<WorkspaceButton>(u"automation.eventType.connect"_qs);
    ASSERT_TRUE(connectButton);
    connectButton->click();
    settle();
    ASSERT_TRUE(std::holds_alternative<CameraEventRule>(view->model().path().last()));
    const auto first = std::get<CameraEventRule>(view->model().path().last());
    view->model().goBack();
    settle();
    find<WorkspaceButton>(u"automation.eventType.connect"_qs)->click();
    settle();
    const auto second = std::get<CameraEventRule>(view->model().path().last());
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.typeID, sample.typeID);
    EXPECT_EQ(first.cameraID, door.id);
    EXPECT_EQ(storedConfiguration(), before);

    // "Inspect event and payload" opens the sample.
    view->model().goBack();
    settle();
    find<WorkspaceButton>(u"automation.eventType.inspect"_qs)->click();
    settle();
    EXPECT_TRUE(qobject_cast<CameraEventSampleView*>(view->currentPage()));
    EXPECT_EQ(header(), QStringLiteral("Event details"));
}

// Two types of one camera with one name: each page says which topic it is; a type of its own name
// does not need to.
TEST_F(CameraEventsPagesTest, ATypePageNamesItsTopicWhenAnotherTypeSharesItsName)
{
    const CameraRecord door = addCamera(QStringLiteral("Front door"), CameraConnectionKind::onvif);
    for (const auto& [id, title] : {std::pair{u"engine"_qs, u"RuleEngine/TamperDetector/Tamper"_qs},
                                    {u"source"_qs, u"VideoSource/Tamper"_qs},
                                    {u"motion"_qs, u"RuleEngine/CellMotionDetector/Motion"_qs}}) {
        EventTypeDescriptor descriptor;
        descriptor.id = id;
        descriptor.title = title;
        descriptor.isAdvertised = true;
        catalog.learn(door.id, descriptor);
    }
    show();
    const struct {
        QString id;
        QString subtitle;
    } cases[] = {
        {u"engine"_qs, u"Front door \u00B7 RuleEngine/TamperDetector/Tamper"_qs},
        {u"source"_qs, u"Front door \u00B7 VideoSource/Tamper"_qs},
        {u"motion"_qs, u"Front door"_qs},
    };
    for (const auto& c : cases) {
        open(EventTypeDestination{door.id, c.id});
        EXPECT_EQ(header(true).toStdString(), c.subtitle.toStdString());
        view->model().goBack();
        settle();
    }
}

TEST_F(CameraEventsPagesTest, SamplePageShowsEveryFieldAsPlainTextAndSearchesPaths)
{
    const CameraRecord door = addCamera(QStringLiteral("Gate"), CameraConnectionKind::uniFiProtect);
    const auto found = protectEvents(door.id, R"({"type":"add","item":{"id":"s","device":"cam1","type":"smartDetectZone",
        "smartDetectTypes":["vehicle"],"licensePlate":"AB 123","<b>x</b>":"a/b"}})");
    ASSERT_FALSE(found.empty());
    CameraEvent sample = found.front();
    sample.occurredAt.reset();
    sample.rawPayload = QString(20'000, u'r');
    show();
    open(AutomationDestination(sample));
    auto* page = qobject_cast<CameraEventSampleView*>(view->currentPage());
    ASSERT_TRUE(page);
    EXPECT_TRUE(header(true).startsWith(QStringLiteral("Gate \u00B7 ")));
    EXPECT_TRUE(texts(u"automation.sample.cameraTime"_qs).isEmpty());
    EXPECT_EQ(texts(u"automation.sample.routing"_qs), QStringList{u"This event belongs to the selected camera."_qs});

    const auto fields = automation::sampleFields(sample, QStringLiteral("Gate"));
    QStringList expected;
    for (const auto& field : fields)
        expected.append(field.path);
    EXPECT_EQ(texts(u"automation.sample.fieldPath"_qs), expected);
    const QStringList values = texts(u"automation.sample.fieldValue"_qs);
    EXPECT_TRUE(values.contains(u"\"a/b\""_qs));
    for (auto* label : page->findChildren<DesignLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();

    page->setSearch(QStringLiteral("PLATE"));
    QStringList shown;
    for (QWidget* row : page->shownRows())
        shown.append(row->accessibleName());
    EXPECT_TRUE(shown.contains(u"event.payload.plate.text"_qs)) << shown.join(u' ').toStdString();
    page->setSearch(QStringLiteral(" "));
    EXPECT_TRUE(page->shownRows().isEmpty());
    EXPECT_TRUE(find<WorkspacePanel>(u"automation.sample.fields"_qs));

    // The message as received: read-only, on request.
    EXPECT_FALSE(find<QPlainTextEdit>(u"automation.sample.raw"_qs));
    find<WorkspaceButton>(u"automation.sample.original"_qs)->click();
    auto* raw = find<QPlainTextEdit>(u"automation.sample.raw"_qs);
    ASSERT_TRUE(raw);
    EXPECT_TRUE(raw->isReadOnly());
    EXPECT_EQ(raw->toPlainText(), sample.rawPayload);
}

// As a user would: an ONVIF camera's events page, "Monitor events" turned on, motion from the
// device, then its type and its sample. Under Xvfb, ORLENTIS_SCREENSHOT_DIR keeps the steps.
TEST_F(CameraEventsPagesTest, AsAUserMonitoringAnOnvifCameraShowsItsMotion)
{
    FakeOnvifDevice device;
    ASSERT_TRUE(device.isReady());
    CameraRecord camera = rtspCamera(QStringLiteral("Front door"));
    camera.kind = CameraConnectionKind::onvif;
    camera.endpoint = device.url().toString();
    camera.username = QStringLiteral("admin");
    camera.password = QStringLiteral("secret");
    camera.profileToken = QStringLiteral("profile_1");
    ASSERT_TRUE(finished(cameras.upsert(camera)).has_value());

    CameraEventCoordinator::Dependencies dependencies;
    dependencies.makeOnvif = [](const QUrl& endpoint, const QString& username, const QString& password,
                                const QString& connectionID, std::vector<OnvifEventCameraBinding> bindings) {
        OnvifClient::Options options;
        options.certificatePins = std::make_shared<OnvifCertificatePins>(nullptr);
        auto client = std::make_shared<OnvifClient>(endpoint, username, password, std::move(options));
        return std::make_unique<OnvifCameraEventStream>(
            std::make_unique<OnvifEventStream>(client, connectionID, std::move(bindings), OnvifEventStream::Options{}));
    };
    dependencies.admissionStore = store;
    CameraEventCoordinator coordinator(catalog, std::move(dependencies));
    // As the application's monitoring service does: configure again when the monitored set changes.
    const auto configure = [&] {
        coordinator.configure(cameras.cameras(), {}, {}, kCatalogSpace.rawValue, QStringLiteral("device-A"),
                              {QStringLiteral("device-A")}, true);
    };
    QObject::connect(&catalog, &CameraAutomationCatalog::monitoredCameraIDsChanged, &coordinator, configure);
    configure();

    view = new CameraAutomationView(AutomationsPageInputs{.catalog = &catalog, .cameras = &cameras, .snapshots = &snapshots,
                                                          .devices = [this] { return devices; }, .coordinator = &coordinator},
                                    {});
    view->resize(1200, 900);
    view->show();
    settle();
    const QString shots = qEnvironmentVariable("ORLENTIS_SCREENSHOT_DIR");
    const auto shot = [&](const QString& name) {
        if (!shots.isEmpty() && QDir().mkpath(shots))
            view->grab().save(shots + QLatin1Char('/') + name + QStringLiteral(".png"));
    };

    // From the cameras section, as a person starts.
    view->model().select(WorkspaceSection::cameras);
    settle();
    QAbstractButton* card = nullptr;
    for (auto* button : view->currentPage()->findChildren<AutomationCardButton*>()) {
        if (button->accessibleName() == camera.name)
            card = button;
    }
    ASSERT_TRUE(card);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 20));
    settle();
    ASSERT_TRUE(qobject_cast<CameraEventsView*>(view->currentPage()));
    auto* monitor = find<ToggleSwitch>(u"automation.cameraEvents.monitor"_qs);
    ASSERT_TRUE(monitor);
    QTest::mouseClick(monitor, Qt::LeftButton);
    settle();
    ASSERT_TRUE(catalog.monitoredCameraIDs().contains(camera.id));

    const auto waitFor = [&](const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 30'000) {
            QTest::qWait(50);
        }
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return !visible(u"automation.cameraEvents.type"_qs).isEmpty(); }));
    EXPECT_TRUE(waitFor([&] { return texts(u"automation.cameraEvents.statusText"_qs) == QStringList{u"Connected"_qs}; }));
    shot(QStringLiteral("events-page"));
    const auto rows = visible(u"automation.cameraEvents.type"_qs);
    QAbstractButton* motion = nullptr;
    for (auto* row : rows) {
        if (row->accessibleName().contains(QStringLiteral("otion")))
            motion = qobject_cast<QAbstractButton*>(row);
    }
    ASSERT_TRUE(motion) << rows.front()->accessibleName().toStdString();
    QTest::mouseClick(motion, Qt::LeftButton, {}, QPoint(20, 20));
    settle();
    ASSERT_TRUE(qobject_cast<CameraEventTypeView*>(view->currentPage()));
    shot(QStringLiteral("event-type"));
    auto* inspect = find<WorkspaceButton>(u"automation.eventType.inspect"_qs);
    ASSERT_TRUE(inspect);
    QTest::mouseClick(inspect, Qt::LeftButton);
    settle();
    auto* sample = qobject_cast<CameraEventSampleView*>(view->currentPage());
    ASSERT_TRUE(sample);
    const QStringList paths = texts(u"automation.sample.fieldPath"_qs);
    EXPECT_TRUE(paths.contains(u"camera.name"_qs));
    EXPECT_TRUE(std::any_of(paths.cbegin(), paths.cend(), [](const QString& path) { return path.startsWith(u"event.payload"); }))
        << paths.join(u' ').toStdString();
    EXPECT_TRUE(texts(u"automation.sample.fieldValue"_qs).contains(u"\"Front door\""_qs));
    shot(QStringLiteral("event-sample"));
    coordinator.stop();
    delete view;
    view = nullptr;
}

// A very long name (an action's, an automation's) stays on one line in "Connected automations",
// shortened, the whole text in the tooltip; a stored name's control characters are not shown.
TEST_F(CameraEventsPagesTest, LongNamesStayOnOneLineInConnectedAutomations)
{
    const CameraRecord door = addCamera(QStringLiteral("Front door"), CameraConnectionKind::uniFiProtect);
    EventTypeDescriptor descriptor;
    descriptor.id = u"zone"_qs;
    descriptor.title = u"Zone"_qs;
    catalog.learn(door.id, descriptor);
    const QString longName = QStringLiteral("Announce ") + QString(2000, u'x');
    CameraActionDefinition announce(QUuid::createUuid(), longName, CameraActionKind::speech);
    CameraActionDefinition snapshot(QUuid::createUuid(), QStringLiteral("Snap\tshot"), CameraActionKind::snapshot);
    ASSERT_TRUE(catalog.upsertAction(announce));
    ASSERT_TRUE(catalog.upsertAction(snapshot));
    CameraEventRule rule(QUuid::createUuid(), door.id, descriptor.id, QStringLiteral("Gate ") + QString(2000, u'g'));
    ASSERT_TRUE(catalog.upsertRule(rule));
    ASSERT_TRUE(catalog.upsertAssignment(CameraActionAssignment(QUuid::createUuid(), rule.id, snapshot.id)));
    ASSERT_TRUE(catalog.upsertAssignment(CameraActionAssignment(QUuid::createUuid(), rule.id, announce.id)));
    show();

    const auto expectOneLine = [&](const QString& name, const QString& whole) {
        SCOPED_TRACE(name.toStdString());
        auto* label = find<ElidedLabel>(name);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), whole);
        EXPECT_TRUE(label->isElided());
        EXPECT_EQ(label->toolTip(), plainToolTip(whole));
        EXPECT_LE(label->height(), label->sizeHint().height()) << "one line high";
        EXPECT_LE(label->mapTo(view, QPoint(label->width(), 0)).x(), view->width()) << "inside the page";
    };
    open(CameraDestination{door.id});
    expectOneLine(u"automation.cameraEvents.ruleActions"_qs, QStringLiteral("Snap shot \u00B7 ") + longName);
    expectOneLine(u"automation.cameraEvents.ruleTitle"_qs, rule.name);
    open(EventTypeDestination{door.id, descriptor.id});
    expectOneLine(u"automation.eventType.ruleName"_qs, rule.name);
}
