// orlentis-settings-gallery: every page of the Settings workspace (Playback, the Auto Start picker,
// Menu Bar, Captures with and without waiting captures, Support, and the notes of the sections this
// build leaves to the account side), light and dark, wide and narrow, at 1x and 2x, as PNG files.
// Runs on a throw-away home in a temporary folder.
#include "GallerySupport.h"
#include "CameraCapture/CaptureFiles.h"
#include "CameraCapture/PhotoCaptureLibrary.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignStyle.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisMenuBar/MenuBarPreferences.h"
#include "OrlentisSettings/AutoStartPickerView.h"
#include "OrlentisSettings/SettingsWorkspaceView.h"
#include "OrlentisShellSeams/AutoStartPreferences.h"
#include "Platform/DefaultsDatabase.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextStream>

#include <qcoro/qcorotask.h>

using namespace orlentis;
using tools::settle;
using tools::wait;

namespace {

template <typename T>
void wait(QCoro::Task<T> task)
{
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        co_await task;
        done = true;
    };
    auto running = run();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QImage grab(QWidget* widget, qreal ratio)
{
    return tools::render(widget, ratio, LibraryPalette::background(Appearance::shared().colorScheme()));
}

CameraRecord camera(const QString& name, const QString& host)
{
    CameraRecord record;
    record.id = QUuid::createUuid();
    record.name = name;
    record.endpoint = QStringLiteral("rtsp://%1/stream1").arg(host);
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
    QApplication::setStyle(new DesignStyle);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("settings-gallery");
    QDir().mkpath(folder);

    QDir().mkpath(home.path() + "/config/Orlentis");
    auto db = DefaultsDatabase::open(home.path() + "/config/Orlentis/defaults.sqlite");
    if (!db) {
        QTextStream(stderr) << "cannot open the defaults database\n";
        return 1;
    }
    auto store = std::make_shared<OfflineDefaultsStore>(*db);
    const SpaceStore space{store, SpaceID(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"))};
    CameraCatalog cameras(space, nullptr);
    CameraGroupCatalog groups(space, nullptr);
    AutoStartPreferences autoStart(space);
    MenuBarPreferences menuBar(store, space);
    CaptureFiles files(home.path() + "/captures");
    PhotoCaptureLibrary captures(files, true, &PhotoCaptureLibrary::requestPictureAccess,
                                 &PhotoCaptureLibrary::importPictureAsset);

    const QList<CameraRecord> library{
        camera(QStringLiteral("Front Door"), QStringLiteral("192.168.1.20")),
        camera(QStringLiteral("Camera 10"), QStringLiteral("192.168.1.30")),
        camera(QStringLiteral("Camera 2"), QStringLiteral("192.168.1.31")),
        camera(QStringLiteral("Garage with a rather long name that needs more than one line"),
               QStringLiteral("garage-camera-with-a-very-long-host-name.example.internal:8554/streams/main")),
    };
    for (const auto& record : library)
        wait(cameras.upsert(record));
    CameraGroupRecord outside = CameraGroupRecord::make(QUuid::createUuid(), QStringLiteral("Outside"),
                                                        CameraGroupLayoutMode::automatic, 1, {}, {}, {});
    outside.setCameraIDs({library[0].id, library[1].id, library[2].id});
    wait(groups.upsert(outside));
    autoStart.setTarget(AutoStartTarget::group(outside.id));
    menuBar.setCameraIDs({library[0].id, library[2].id});

    // Two captures the Pictures folder refused (it is a file), with the export's message.
    {
        QFile blocker(home.path() + "/Pictures");
        blocker.open(QIODevice::WriteOnly);
    }
    for (const auto& [name, photo] : {std::pair{QStringLiteral("Front Door"), true}, {QStringLiteral("Garage"), false}}) {
        auto asset = files.stage(CameraSnapshot(QByteArray("jpeg"), nimbra::Date::now()), name);
        if (asset) {
            if (!photo)
                asset->kind = CaptureAsset::Kind::video;
            wait(captures.save(*asset));
        }
    }

    bool ok = true;
    const auto save = [&](const QImage& image, const QString& name) {
        if (!image.save(folder + u'/' + name + QStringLiteral(".png")))
            ok = false;
    };
    const auto workspace = [&](const QString& section, QSize size, PhotoCaptureLibrary* library) {
        SettingsPageInputs inputs;
        inputs.section = section;
        auto* view = new SettingsWorkspaceView(inputs, {.autoStart = &autoStart,
                                                        .cameras = &cameras,
                                                        .groups = &groups,
                                                        .menuBar = &menuBar,
                                                        .captures = library,
                                                        .openURL = [](const QUrl&) {}});
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(size);
        view->show();
        settle();
        // Wrapped texts settle their heights over a second pass.
        view->resize(size + QSize(1, 0));
        settle();
        view->resize(size);
        settle();
        return std::unique_ptr<SettingsWorkspaceView>(view);
    };
    CaptureFiles emptyFiles(home.path() + "/no-captures");
    PhotoCaptureLibrary noCaptures(emptyFiles, true, &PhotoCaptureLibrary::requestPictureAccess,
                                   &PhotoCaptureLibrary::importPictureAsset);

    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        QApplication::setPalette(Appearance::standardPalette(scheme));
        Appearance::shared().setColorSchemeOverride(scheme);
        const QString schemeName = scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (qreal ratio : {1.0, 2.0}) {
            const QString suffix = QStringLiteral("-%1@%2x").arg(schemeName).arg(int(ratio));
            for (const auto& [width, widthName] : {std::pair{1100, QStringLiteral("wide")}, {720, QStringLiteral("narrow")}}) {
                for (const QString& section : {QStringLiteral("account"), QStringLiteral("playback"),
                                               QStringLiteral("menuBar"), QStringLiteral("captures"),
                                               QStringLiteral("support")}) {
                    auto view = workspace(section, QSize(width, 820), &captures);
                    save(grab(view.get(), ratio), QStringLiteral("settings-%1-%2").arg(section, widthName) + suffix);
                }
                auto empty = workspace(QStringLiteral("captures"), QSize(width, 820), &noCaptures);
                save(grab(empty.get(), ratio), QStringLiteral("settings-captures-empty-%1").arg(widthName) + suffix);
            }
            {
                AutoStartPickerView picker(autoStart, cameras, groups, [] {});
                picker.setAttribute(Qt::WA_DontShowOnScreen);
                picker.resize(picker.sizeHint());
                picker.show();
                settle();
                save(grab(&picker, ratio), QStringLiteral("auto-start-picker") + suffix);
                picker.resize(AutoStartPickerView::kMinimumWidth, AutoStartPickerView::kMinimumHeight);
                picker.searchField()->setText(QStringLiteral("nothing here"));
                settle();
                save(grab(&picker, ratio), QStringLiteral("auto-start-picker-no-matches") + suffix);
            }
        }
    }
    QTextStream(stdout) << (ok ? "wrote " : "failed writing ") << folder << '\n';
    return ok ? 0 : 1;
}
