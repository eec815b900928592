// orlentis-automation-gallery <folder>: the Automations workspace in each section, a run's page and
// its questions, a camera's events pages (events page, event type, sample), the action editor for
// each kind and the rule editor, light and dark, wide (1320) and narrow (860), as PNG files. Runs on a throw-away
// profile with sample cameras, automations, actions and runs; the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.
#include "GallerySupport.h"
#include "OrlentisAutomationUI/CameraActionEditorView.h"
#include "OrlentisAutomationUI/CameraAutomationView.h"
#include "OrlentisAutomationUI/CameraEventRuleEditorView.h"

#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "Platform/DefaultsDatabase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

using namespace orlentis;
using tools::settle;
using tools::wait;

namespace {

QImage grab(QWidget* widget)
{
    return tools::render(widget, 1, LibraryPalette::background(Appearance::shared().colorScheme()));
}

QImage overlay(QWidget* window, QWidget* dialog)
{
    QImage image = grab(window);
    dialog->adjustSize();
    settle();
    const QImage top = grab(dialog);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(), window->size()), QColor(0, 0, 0, 60));
    painter.drawImage(QPoint((window->width() - dialog->width()) / 2, 80), top);
    return image;
}

CameraRecord camera(const QString& name, CameraConnectionKind kind)
{
    CameraRecord record;
    record.id = QUuid::createUuid();
    record.name = name;
    record.kind = kind;
    record.endpoint = QStringLiteral("rtsp://192.168.1.20/stream");
    return record;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    tools::isolateHome(home);
    QApplication app(argc, argv);
    QTextStream err(stderr);
    if (app.arguments().size() != 2) {
        err << "usage: orlentis-automation-gallery <output folder>\n";
        return 2;
    }
    const QString folder = app.arguments()[1];
    QDir().mkpath(folder);

    auto db = DefaultsDatabase::open(home.path() + QStringLiteral("/config/Orlentis/defaults.sqlite"));
    if (!db) {
        err << "cannot open the defaults database\n";
        return 1;
    }
    auto store = std::make_shared<OfflineDefaultsStore>(*db);
    const SpaceID space(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3399"));
    CameraSnapshotStore snapshots(home.path() + QStringLiteral("/cache/Orlentis/CameraSnapshots"));
    CameraCatalog cameras(SpaceStore{store, space}, &snapshots);
    CameraAutomationCatalog catalog(SpaceStore{store, space});

    const CameraRecord door = camera(QStringLiteral("Front door"), CameraConnectionKind::onvif);
    const CameraRecord yard = camera(QStringLiteral("Back yard"), CameraConnectionKind::uniFiProtect);
    const CameraRecord garage = camera(QStringLiteral("Garage"), CameraConnectionKind::rtsp);
    const CameraRecord desk = camera(QStringLiteral("Desk webcam"), CameraConnectionKind::attached);
    for (const auto& record : {door, yard, garage, desk})
        wait(cameras.upsert(record));
    (void)catalog.setMonitoring(door.id, true);
    (void)catalog.setMonitoring(yard.id, true);

    CameraActionDefinition chime(QUuid::createUuid(), QStringLiteral("Announce visitor"), CameraActionKind::speech);
    CameraActionDefinition shot(QUuid::createUuid(), QStringLiteral("Door snapshot"), CameraActionKind::snapshot);
    shot.repeatTimeoutSeconds = 60;
    CameraActionDefinition clip(QUuid::createUuid(), QStringLiteral("Record the driveway"), CameraActionKind::recording);
    clip.recordingDurationSeconds = 5400;
    CameraActionDefinition hook(QUuid::createUuid(), QStringLiteral("Notify the home hub"), CameraActionKind::url);
    hook.requestURL = QStringLiteral("https://hub.example.net:8443/hooks/camera?name={{camera.name}}");
    // A name as long as one may be: cards and rows keep it on one line.
    CameraActionDefinition gate(QUuid::createUuid(),
                                QStringLiteral("Announce at the gate that a visitor is waiting, then again in the "
                                               "garden and in the kitchen, and once more when the door opens"),
                                CameraActionKind::speech);
    for (const auto& action : {chime, shot, clip, hook, gate})
        (void)catalog.upsertAction(action);

    CameraEventRule motion(QUuid::createUuid(), door.id, QStringLiteral("tns1:RuleEngine/CellMotionDetector/Motion"),
                           QStringLiteral("tns1:RuleEngine/CellMotionDetector/Motion"));
    CameraEventRule person(QUuid::createUuid(), yard.id, QStringLiteral("smartDetectZone"), QStringLiteral("Person in the garden"));
    person.conditions.resize(2);
    person.enabled = false;
    CameraEventRule gone(QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("ring"), QStringLiteral("Doorbell ring"));
    for (const auto& rule : {motion, person, gone})
        (void)catalog.upsertRule(rule);
    EventTypeDescriptor learned;
    learned.id = motion.typeID;
    learned.title = motion.typeID;
    catalog.learn(door.id, learned);
    for (const auto& [rule, action] :
         {std::pair{motion, shot}, {motion, chime}, {motion, gate}, {person, clip}, {person, hook}})
        (void)catalog.upsertAssignment(CameraActionAssignment(QUuid::createUuid(), rule.id, action.id));

    const auto now = nimbra::Date::now();
    const auto record = [&](const QString& name, const CameraRecord& cam, double ago, CameraActionExecution::Status status,
                            const QString& message, QStringList outputs = {}) {
        CameraActionExecution run;
        run.id = QUuid::createUuid();
        run.actionName = name;
        run.cameraID = cam.id;
        run.deviceID = QStringLiteral("this-device");
        run.status = status;
        run.message = message;
        run.outputURLs = std::move(outputs);
        run.createdAt = now.addingSeconds(-ago);
        run.updatedAt = run.createdAt;
        catalog.recordExecution(run);
        return run;
    };
    using Status = CameraActionExecution::Status;
    const QString captures = home.path() + QStringLiteral("/data/Orlentis/Captures/one");
    QDir().mkpath(captures);
    QFile picture(captures + QStringLiteral("/Front door.jpg"));
    if (picture.open(QIODevice::WriteOnly))
        picture.write("jpeg");
    picture.close();
    record(QStringLiteral("Record the driveway"), yard, 7200, Status::cancelled, QString());
    record(QStringLiteral("Notify the home hub"), yard, 3600, Status::failed,
           QStringLiteral("The server at hub.example.net answered 503 Service Unavailable. The request was tried "
                          "three times over 45 seconds before the action gave up; check that the hub is running."));
    record(QStringLiteral("Announce visitor"), door, 620, Status::suppressed,
           QStringLiteral("Skipped: the action ran less than a minute ago."));
    const auto shown = record(QStringLiteral("Door snapshot"), door, 95, Status::succeeded,
                              QStringLiteral("Saved one picture."),
                              {QUrl::fromLocalFile(captures + QStringLiteral("/Front door.jpg")).toString()});
    record(QStringLiteral("Announce visitor"), door, 12, Status::running, QString());
    const QList<CameraActionDevice> devices{{QStringLiteral("this-device"), QStringLiteral("Front desk"), true}};
    // An observed sample, so the rule editor shows its sample check.
    CameraEvent observed;
    observed.id = QUuid::createUuid();
    observed.cameraID = door.id;
    observed.typeID = motion.typeID;
    observed.typeName = motion.typeID;
    observed.sourceID = QStringLiteral("VideoSourceToken=1");
    observed.phase = CameraEventPhase::started;
    observed.receivedAt = now.addingSeconds(-30);
    observed.routingValid = true;
    observed.payload = EventValue::Object{{QStringLiteral("active"), EventValue(true)}};
    observed.native = EventValue::Object{
        {QStringLiteral("source"), EventValue::Object{{QStringLiteral("Rule"), EventValue(QStringLiteral("MyMotionDetectorRule"))}}}};
    catalog.observe(observed);
    const CameraEventRule fresh(QUuid::createUuid(), door.id, motion.typeID, QString());

    // The front door's event types: two advertised zones, an observed plate reader with a sample
    // whose peer-chosen key and raw message show as text.
    for (const auto& [id, title] : {std::pair{QStringLiteral("zone-10"), QStringLiteral("Zone 10")},
                                    std::pair{QStringLiteral("zone-2"), QStringLiteral("Zone 2")}}) {
        EventTypeDescriptor zone;
        zone.id = id;
        zone.title = title;
        catalog.learn(door.id, zone);
    }
    CameraEvent plate;
    plate.id = QUuid::createUuid();
    plate.cameraID = door.id;
    plate.provider = CameraEventProvider::onvif;
    plate.typeID = QStringLiteral("tns1:RuleEngine/LicensePlateDetector/Plate");
    plate.typeName = QStringLiteral("RuleEngine/LicensePlateDetector/Plate");
    plate.phase = CameraEventPhase::started;
    plate.occurredAt = now.addingSeconds(-42);
    plate.receivedAt = now.addingSeconds(-41);
    plate.routingValid = true;
    plate.payload = EventValue::Object{{QStringLiteral("plate"), EventValue::Object{{QStringLiteral("text"), "KA 1234"}}},
                                       {QStringLiteral("active"), true},
                                       {QStringLiteral("<b>lane name</b>"), "north/entry"}};
    plate.rawPayload = QStringLiteral(
        "<tt:Message UtcTime=\"2026-06-05T15:04:05Z\" PropertyOperation=\"Changed\"><tt:Source>"
        "<tt:SimpleItem Name=\"VideoSourceToken\" Value=\"VS1\"/></tt:Source><tt:Data>"
        "<tt:SimpleItem Name=\"PlateNumber\" Value=\"KA 1234\"/></tt:Data></tt:Message>");
    catalog.observe(plate);
    catalog.observe(plate);
    const LearnedCameraEventType* plateType = nullptr;
    for (const auto& type : catalog.learnedTypes()) {
        if (type.descriptor.id == plate.typeID)
            plateType = &type;
    }
    EventTypeDescriptor plateDescriptor = plateType ? plateType->descriptor : EventTypeDescriptor{};
    plateDescriptor.fieldTypes = {{QStringLiteral("event.payload.active"), QStringLiteral("boolean")},
                                  {QStringLiteral("event.payload.plate.text"), QStringLiteral("string")}};
    catalog.learn(door.id, plateDescriptor);
    CameraEventRule plateRule(QUuid::createUuid(), door.id, plate.typeID, QStringLiteral("Known car arrives"));
    (void)catalog.upsertRule(plateRule);
    (void)catalog.upsertAssignment(CameraActionAssignment(QUuid::createUuid(), plateRule.id, hook.id));
    const auto click = [](QWidget* page, const QString& name) {
        if (auto* button = page->findChild<QAbstractButton*>(name))
            button->click();
        settle();
    };

    const auto save = [&](const QImage& image, const QString& name) {
        image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    };
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        QApplication::setPalette(Appearance::standardPalette(scheme));
        Appearance::shared().setColorSchemeOverride(scheme);
        const QString schemeName = scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const auto& [width, widthName] : {std::pair{1320, "wide"}, std::pair{860, "narrow"}}) {
            const QString suffix = QStringLiteral("-%1-%2").arg(QString::fromLatin1(widthName), schemeName);
            CameraAutomationView view(AutomationsPageInputs{.catalog = &catalog, .cameras = &cameras, .snapshots = &snapshots,
                                                            .devices = [&] { return devices; }});
            view.setAttribute(Qt::WA_DontShowOnScreen);
            view.resize(width, 1000);
            view.show();
            for (const WorkspaceSection section : kAllWorkspaceSections) {
                view.model().select(section);
                settle();
                save(grab(&view), QStringLiteral("automation-") + title(section).toLower().replace(u' ', u'-') + suffix);
            }
            view.model().navigate(AutomationDestination(shown));
            settle();
            save(grab(&view), QStringLiteral("automation-execution") + suffix);
            view.model().goBack();
            // A camera's events pages.
            view.model().navigate(AutomationDestination(CameraDestination{door.id}));
            settle();
            save(grab(&view), QStringLiteral("automation-camera-events") + suffix);
            click(view.currentPage(), QStringLiteral("automation.cameraEvents.deviceOptions"));
            click(view.currentPage(), QStringLiteral("automation.cameraEvents.allChip"));
            save(grab(&view), QStringLiteral("automation-camera-events-all") + suffix);
            view.model().goBack();
            view.model().navigate(AutomationDestination(CameraDestination{garage.id}));
            settle();
            save(grab(&view), QStringLiteral("automation-camera-events-rtsp") + suffix);
            view.model().goBack();
            view.model().navigate(AutomationDestination(EventTypeDestination{door.id, plate.typeID}));
            settle();
            click(view.currentPage(), QStringLiteral("automation.eventType.technical"));
            save(grab(&view), QStringLiteral("automation-event-type") + suffix);
            view.model().goBack();
            view.model().navigate(AutomationDestination(EventTypeDestination{door.id, QStringLiteral("zone-2")}));
            settle();
            save(grab(&view), QStringLiteral("automation-event-type-available") + suffix);
            view.model().goBack();
            view.model().navigate(AutomationDestination(EventTypeDestination{door.id, QStringLiteral("forgotten")}));
            settle();
            save(grab(&view), QStringLiteral("automation-event-type-unavailable") + suffix);
            view.model().goBack();
            view.model().navigate(AutomationDestination(plate));
            settle();
            click(view.currentPage(), QStringLiteral("automation.sample.original"));
            save(grab(&view), QStringLiteral("automation-event-sample") + suffix);
            // The whole page: every field row and the original message below them.
            view.resize(width, 2400);
            settle();
            save(grab(&view), QStringLiteral("automation-event-sample-full") + suffix);
            view.resize(width, 1000);
            view.model().goBack();
            view.model().navigate(AutomationDestination(CameraDestination{QUuid::createUuid()}));
            settle();
            save(grab(&view), QStringLiteral("automation-missing-camera") + suffix);
            // The rule editor: a new rule with its library open, then an existing one with its
            // timing, a filter and the sample check open, edited (the unsaved bar shows).
            view.resize(width, 1700);
            view.model().navigate(AutomationDestination(fresh));
            settle();
            save(grab(&view), QStringLiteral("automation-rule-new") + suffix);
            view.model().goBack();
            view.model().navigate(AutomationDestination(motion));
            settle();
            if (auto* editor = qobject_cast<CameraEventRuleEditorView*>(view.currentPage())) {
                editor->state().setShowTiming(true);
                editor->state().setShowFilters(true);
                editor->state().addCondition();
                editor->state().setEnabled(false);
                settle();
                save(grab(&view), QStringLiteral("automation-rule-edit") + suffix);
                editor->state().discardAndClose();
                settle();
            }
            if (width < 1000) {
                // Narrower still: the columns stack.
                view.resize(640, 2400);
                view.model().navigate(AutomationDestination(motion));
                settle();
                save(grab(&view), QStringLiteral("automation-rule-stacked-") + schemeName);
                view.model().goBack();
            }
            // The action editor of each kind, tall enough to show the whole form, with its
            // advanced settings open; and a new action with its choices.
            CameraActionDefinition freshAction(QUuid::createUuid(), QString(), CameraActionKind::snapshot);
            for (const auto& action : {chime, shot, clip, hook, freshAction}) {
                view.resize(width, 1700);
                view.model().navigate(AutomationDestination(action));
                settle();
                if (auto* editor = qobject_cast<CameraActionEditorView*>(view.currentPage())) {
                    if (action.id != freshAction.id)
                        editor->model()->setShowingAdvanced(true);
                    // A name with a tab in it: the sentence under the field.
                    if (action.id == clip.id)
                        editor->model()->edit([](auto& a) { a.name += QStringLiteral("\t2"); });
                    if (action.id == hook.id) {
                        editor->model()->addHeader();
                        editor->model()->setHeaderName(editor->model()->headers().last().id, QStringLiteral("X-Token"));
                        editor->model()->edit([](auto& a) {
                            a.requestBodyTemplate = QStringLiteral("{\"camera\": \"{{camera.name}}\", \"plate\": \"{{event.payload.plate.text}}\"}");
                            a.requestRetryCount = 2;
                        });
                    }
                    settle();
                }
                const QString kind = action.id == freshAction.id ? QStringLiteral("new") : rawValue(action.kind);
                save(grab(&view), QStringLiteral("automation-editor-") + kind + suffix);
                view.model().goBack();
                settle();
            }
            view.resize(width, 1000);
            view.model().select(WorkspaceSection::actions);
            settle();
            view.model().requestDeletion(chime);
            settle();
            if (QMessageBox* alert = view.alert()) {
                save(overlay(&view, alert), QStringLiteral("automation-delete-alert") + suffix);
                alert->reject();
                settle();
            }
        }
    }
    // An empty Space: the empty states.
    CameraAutomationCatalog empty(SpaceStore{store, SpaceID(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3398"))});
    CameraCatalog noCameras(SpaceStore{store, SpaceID(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3398"))}, &snapshots);
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        QApplication::setPalette(Appearance::standardPalette(scheme));
        Appearance::shared().setColorSchemeOverride(scheme);
        const QString schemeName = scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
        CameraAutomationView view(AutomationsPageInputs{.catalog = &empty, .cameras = &noCameras, .snapshots = &snapshots,
                                                        .devices = [&] { return devices; }});
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(1320, 900);
        view.show();
        for (const WorkspaceSection section : kAllWorkspaceSections) {
            view.model().select(section);
            settle();
            save(grab(&view), QStringLiteral("automation-empty-") + title(section).toLower().replace(u' ', u'-') +
                                  QStringLiteral("-") + schemeName);
        }
    }
    return 0;
}
