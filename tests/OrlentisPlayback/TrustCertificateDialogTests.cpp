#include "OrlentisPlayback/TrustCertificateDialog.h"

#include "CameraONVIF/OnvifCertificatePins.h"
#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "CameraPlayback/OnvifStreamRegistry.h"
#include "CameraProtect/FakeProtectConsole.h"
#include "CameraProtect/UniFiProtectCertificatePins.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisPlayback/CameraPTZPanelSection.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"
#include "OrlentisPlayback/CameraPlaybackView.h"
#include "Support/FakeOnvifDevice.h"
#include "Support/FileSizeLimit.h"
#include "Support/TestCamera.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFutureWatcher>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

const QUuid kSystemID(QStringLiteral("{5a1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}"));

QString fingerprintOf(const QSslCertificate& certificate)
{
    return QString::fromLatin1(QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256).toHex(':').toUpper());
}

// Screenshots for people to look at, when a folder is named for them.
void shoot(QWidget& widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("ORLENTIS_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    widget.grab().save(folder + u'/' + name + QStringLiteral(".png"));
}

} // namespace

TEST(TrustCertificateDialogTests, FingerprintsReadAsOpensslPrintsThem)
{
    CertificateChange change;
    change.host = QStringLiteral("unvr.local");
    change.pinned = QByteArray::fromHex("00ff10a0b1c2d3e4f5061728394a5b6c7d8e9fa0b1c2d3e4f5061728394a5b6c");
    change.presented = QByteArray("not a certificate");
    EXPECT_EQ(change.pinnedFingerprint(),
              QStringLiteral("00:FF:10:A0:B1:C2:D3:E4:F5:06:17:28:39:4A:5B:6C:7D:8E:9F:A0:B1:C2:D3:E4:F5:06:17:28:39:4A:5B:6C"));
    EXPECT_EQ(TrustCertificateDialog::wrappedFingerprint(change.pinnedFingerprint()),
              QStringLiteral("00:FF:10:A0:B1:C2:D3:E4:F5:06:17:28:39:4A:5B:6C\n7D:8E:9F:A0:B1:C2:D3:E4:F5:06:17:28:39:4A:5B:6C"));
    TrustCertificateDialog dialog(change);
    EXPECT_TRUE(dialog.cancelButton()->isDefault());
    EXPECT_FALSE(dialog.trustButton()->isDefault());
    // Only sentences of a recorded change offer the dialog.
    EXPECT_EQ(TrustCertificateDialog::offer(QStringLiteral("The camera is not reachable."), nullptr, {}), nullptr);
    EXPECT_EQ(TrustCertificateDialog::offer(CertificateChanges::changedSentence(QStringLiteral("nobody.local")), nullptr, {}), nullptr);
}

// A Protect console whose certificate changed after it was pinned: the error card offers the
// dialog, Cancel keeps the stored pin byte for byte, Trust pins the new leaf and the camera plays
// on from the console.
TEST(TrustCertificateDialogTests, ErrorCardOffersTheDialogForAChangedConsoleCertificate)
{
    test::FakeProtectConsole console;
    ASSERT_TRUE(console.isValid());
    const QString host = QStringLiteral("127.0.0.1");
    const QSslCertificate first = console.certificate->certificate;
    const QSslCertificate second = console.otherCertificate->certificate;
    auto pins = UniFiProtectCertificatePins::shared();
    ASSERT_EQ(pins->evaluate(host, console.port(), first), UniFiProtectCertificatePins::Verdict::pinnedNow);
    console.swapCertificate();
    const OfflineDefaultsKey<std::optional<QString>> pinKey(
        QStringLiteral("protect.certificate.v1.127.0.0.1:") + QString::number(console.port()), std::nullopt);
    const auto storedPin = [&] { return OfflineDefaultsStore::shared()->valueSynchronously(pinKey); };
    const auto pinnedBefore = storedPin();
    ASSERT_TRUE(pinnedBefore.has_value());

    UniFiProtectSystemRecord system;
    system.id = kSystemID;
    system.name = QStringLiteral("Console");
    system.host = host;
    system.port = console.port();
    system.apiKey = QStringLiteral("key-1");
    UniFiProtectSystemCatalog systems(SpaceStore{OfflineDefaultsStore::shared(), SpaceID(QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301"))});
    auto written = systems.upsert(system);
    ASSERT_TRUE(test::waitUntil([&] { return written.isFinished(); }));
    ASSERT_EQ(systems.systems().size(), 1);

    CameraRecord camera;
    camera.id = QUuid::createUuid();
    camera.name = QStringLiteral("Porch");
    camera.kind = CameraConnectionKind::uniFiProtect;
    UniFiProtectCameraReference reference;
    reference.systemID = kSystemID;
    reference.cameraID = QStringLiteral("cam1");
    camera.uniFiProtect = reference;

    QWidget window;
    window.resize(720, 480);
    auto* view = new CameraPlaybackView(camera, nullptr, &systems, {}, &window);
    view->resize(window.size());
    window.show();
    view->appear();
    auto* trust = view->errorCard()->findChild<QPushButton*>(QStringLiteral("trustCertificateButton"));
    ASSERT_TRUE(trust);
    ASSERT_TRUE(test::waitUntil([&] { return view->errorCard()->isVisible(); }, 30000));
    EXPECT_EQ(*view->session().errorMessage(), CertificateChanges::changedSentence(host));
    EXPECT_TRUE(trust->isVisible());
    EXPECT_EQ(trust->text(), QStringLiteral("Trust New Certificate…"));
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        Appearance::shared().setColorSchemeOverride(scheme);
        QApplication::setPalette(Appearance::standardPalette(scheme));
        QApplication::processEvents();
        shoot(window, scheme == ColorScheme::light ? QStringLiteral("error-card-light") : QStringLiteral("error-card-dark"));
    }
    Appearance::shared().setColorSchemeOverride(std::nullopt);
    QApplication::setPalette(Appearance::standardPalette(ColorScheme::light));

    const auto openDialog = [&] {
        trust->click();
        TrustCertificateDialog* dialog = nullptr;
        test::waitUntil([&] { return (dialog = window.findChild<TrustCertificateDialog*>()) && dialog->isVisible(); }, 5000);
        return dialog;
    };
    TrustCertificateDialog* dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("previousFingerprint"))->text(),
              TrustCertificateDialog::wrappedFingerprint(fingerprintOf(first)));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("newFingerprint"))->text(),
              TrustCertificateDialog::wrappedFingerprint(fingerprintOf(second)));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("trustCertificateHost"))->text(), host + u':' + QString::number(console.port()));
    EXPECT_TRUE(dialog->cancelButton()->isDefault());
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        Appearance::shared().setColorSchemeOverride(scheme);
        QApplication::setPalette(Appearance::standardPalette(scheme));
        QApplication::processEvents();
        shoot(*dialog, scheme == ColorScheme::light ? QStringLiteral("trust-dialog-light") : QStringLiteral("trust-dialog-dark"));
    }
    Appearance::shared().setColorSchemeOverride(std::nullopt);
    QApplication::setPalette(Appearance::standardPalette(ColorScheme::light));

    // Cancel: the stored pin's bytes stay as they were, and the card stays.
    const qsizetype streamRequests = console.requests("GET", "/proxy/protect/integration/v1/cameras/cam1/rtsps-stream").size();
    dialog->cancelButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !window.findChild<TrustCertificateDialog*>(); }, 5000));
    EXPECT_EQ(storedPin(), pinnedBefore);
    EXPECT_EQ(pins->certificate(host, console.port()), first.toDer());
    EXPECT_TRUE(view->errorCard()->isVisible());

    // Trust: the new leaf is pinned and the camera plays on from the console.
    dialog = openDialog();
    ASSERT_TRUE(dialog);
    dialog->trustButton()->click();
    EXPECT_EQ(pins->certificate(host, console.port()), second.toDer());
    EXPECT_NE(storedPin(), pinnedBefore);
    ASSERT_TRUE(test::waitUntil(
        [&] { return console.requests("GET", "/proxy/protect/integration/v1/cameras/cam1/rtsps-stream").size() > streamRequests; },
        30000));
    EXPECT_FALSE(CertificateChanges::shared().forHost(host, console.port()).has_value());
    view->disappear();
}

// An ONVIF device whose certificate changed while its stream address was cached: the address is
// not played, and the change shows as on a start without the cache: the error card with its
// sentence and Trust New Certificate…, and PTZ unavailable with the same sentence. Once trusted,
// the address is asked of the device again and the camera plays.
TEST(TrustCertificateDialogTests, AChangedOnvifCertificateShowsAlsoWhenTheStreamAddressIsCached)
{
    test::TestCamera rtsp;
    ASSERT_NE(rtsp.port(), 0);
    test::FakeOnvifDevice device({QStringLiteral("--https"), QStringLiteral("--stream-uri"), rtsp.url()});
    ASSERT_TRUE(device.isReady());
    const QUrl endpoint = device.url(QStringLiteral("/onvif/device_service"), true);
    const QString sentence = CertificateChanges::changedSentence(endpoint.host());
    const auto anyOther = QSslCertificate::fromPath(QStringLiteral("/etc/ssl/certs/*.pem"), QSsl::Pem,
                                                    QSslCertificate::PatternSyntax::Wildcard);
    ASSERT_FALSE(anyOther.isEmpty());
    OnvifCertificatePins::shared()->pin(endpoint.host(), endpoint.port(), anyOther.first());

    CameraRecord camera;
    camera.id = QUuid::createUuid();
    camera.name = QStringLiteral("Dome");
    camera.kind = CameraConnectionKind::onvif;
    camera.endpoint = endpoint.toString();
    camera.username = QStringLiteral("admin");
    camera.password = QStringLiteral("secret");
    auto store = OfflineDefaultsStore::shared();
    const OnvifResolvedStream cached{rtsp.url(), QStringLiteral("profile_1"),
                                     device.url(QStringLiteral("/onvif/media_service"), true).toString()};
    ASSERT_TRUE(store->setSynchronously(std::optional<OnvifResolvedStream>(cached),
                                        OnvifStreamRegistry::Key::from(camera).storageKey()).has_value());
    ASSERT_TRUE(store->setSynchronously(true, LibraryKeys::ptzEnabled(camera.id)).has_value());

    QWidget window;
    window.resize(720, 480);
    auto* view = new CameraPlaybackView(camera, nullptr, nullptr, {}, &window);
    view->resize(window.size());
    window.show();
    view->appear();
    auto* trust = view->errorCard()->findChild<QPushButton*>(QStringLiteral("trustCertificateButton"));
    ASSERT_TRUE(trust);
    ASSERT_TRUE(test::waitUntil([&] { return view->errorCard()->isVisible(); }, 30000));
    EXPECT_EQ(view->session().errorMessage(), sentence);
    EXPECT_TRUE(trust->isVisible());
    EXPECT_EQ(rtsp.count("DESCRIBE"), 0);

    const CameraPTZController& ptz = view->session().ptz();
    ASSERT_TRUE(test::waitUntil([&] { return ptz.availability().kind == CameraPTZController::AvailabilityKind::unavailable; },
                                30000));
    EXPECT_EQ(ptz.availability().message, sentence);
    EXPECT_EQ(CameraPTZPanelSection::statusText(ptz), sentence);

    trust->click();
    TrustCertificateDialog* dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (dialog = window.findChild<TrustCertificateDialog*>()) && dialog->isVisible(); },
                                5000));
    dialog->trustButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return view->session().hasReceivedVideoFrame(); }, 60000));
    EXPECT_FALSE(view->errorCard()->isVisible());
    EXPECT_EQ(device.count(QStringLiteral("GetStreamUri")), 1);
    view->disappear();
}

// PTZ switched off, and the ONVIF device's certificate changed: the open window's PTZ section says
// so, with Trust New Certificate… beside the sentence, whatever the mode. Once the person trusts the
// new certificate, there or on the error card, PTZ comes back in the same window and the camera plays.
TEST(TrustCertificateDialogTests, PTZShowsAChangedCertificateAndComesBackInTheOpenWindowOnceTrusted)
{
    for (const QString& trustedOn : {QStringLiteral("ptzTrustCertificateButton"), QStringLiteral("trustCertificateButton")}) {
        SCOPED_TRACE(trustedOn.toStdString());
        test::TestCamera rtsp;
        ASSERT_NE(rtsp.port(), 0);
        test::FakeOnvifDevice device({QStringLiteral("--https"), QStringLiteral("--stream-uri"), rtsp.url()});
        ASSERT_TRUE(device.isReady());
        const QUrl endpoint = device.url(QStringLiteral("/onvif/device_service"), true);
        const QString sentence = CertificateChanges::changedSentence(endpoint.host());
        const auto anyOther = QSslCertificate::fromPath(QStringLiteral("/etc/ssl/certs/*.pem"), QSsl::Pem,
                                                        QSslCertificate::PatternSyntax::Wildcard);
        ASSERT_FALSE(anyOther.isEmpty());
        OnvifCertificatePins::shared()->pin(endpoint.host(), endpoint.port(), anyOther.first());

        CameraRecord camera;
        camera.id = QUuid::createUuid();
        camera.name = QStringLiteral("Dome");
        camera.kind = CameraConnectionKind::onvif;
        camera.endpoint = endpoint.toString();
        camera.username = QStringLiteral("admin");
        camera.password = QStringLiteral("secret");

        QWidget window;
        window.resize(900, 640);
        auto* view = new CameraPlaybackView(camera, nullptr, nullptr, {}, &window);
        view->resize(window.size());
        window.show();
        view->appear();
        view->toggleCameraControls();
        const CameraPTZController& ptz = view->session().ptz();
        ASSERT_FALSE(ptz.isEnabled());
        auto* section = view->findChild<CameraPTZPanelSection*>();
        ASSERT_TRUE(section);
        auto* status = section->findChild<QLabel*>(QStringLiteral("ptzStatus"));
        auto* trust = section->findChild<QPushButton*>(QStringLiteral("ptzTrustCertificateButton"));
        ASSERT_TRUE(status && trust);
        ASSERT_TRUE(test::waitUntil([&] { return section->isVisible() && status->isVisible() && status->text() == sentence; }, 30000))
            << "PTZ is hidden without its reason: " << status->text().toStdString();
        EXPECT_TRUE(trust->isVisible());
        EXPECT_EQ(trust->text(), TrustCertificateDialog::actionTitle());
        ASSERT_TRUE(test::waitUntil([&] { return view->errorCard()->isVisible(); }, 30000));
        if (trustedOn == u"ptzTrustCertificateButton") {
            for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
                Appearance::shared().setColorSchemeOverride(scheme);
                QApplication::setPalette(Appearance::standardPalette(scheme));
                QApplication::processEvents();
                shoot(window, scheme == ColorScheme::light ? QStringLiteral("ptz-certificate-light") : QStringLiteral("ptz-certificate-dark"));
            }
            Appearance::shared().setColorSchemeOverride(std::nullopt);
            QApplication::setPalette(Appearance::standardPalette(ColorScheme::light));
        }

        auto* offering = window.findChild<QPushButton*>(trustedOn);
        ASSERT_TRUE(offering);
        offering->click();
        TrustCertificateDialog* dialog = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (dialog = window.findChild<TrustCertificateDialog*>()) && dialog->isVisible(); },
                                    5000));
        EXPECT_EQ(dialog->change().host, endpoint.host());
        dialog->trustButton()->click();

        ASSERT_TRUE(test::waitUntil([&] { return ptz.isAvailable(); }, 30000)) << "PTZ stays away until the window is reopened";
        EXPECT_TRUE(section->isVisible());
        EXPECT_FALSE(trust->isVisible());
        EXPECT_NE(status->text(), sentence);
        ASSERT_TRUE(test::waitUntil([&] { return view->session().hasReceivedVideoFrame(); }, 60000));
        EXPECT_FALSE(view->errorCard()->isVisible());
        view->disappear();
    }
}

// The device's certificate changes while its window is open with PTZ on, as a reset or a firmware
// update does: the next move meets it, the pad gives way to the sentence with Trust New
// Certificate…, and once the new certificate is trusted the camera moves again.
TEST(TrustCertificateDialogTests, ACertificateChangedWhileTheWindowIsOpenHoldsPTZUntilTrusted)
{
    test::TestCamera rtsp;
    ASSERT_NE(rtsp.port(), 0);
    test::FakeOnvifDevice device({QStringLiteral("--https"), QStringLiteral("--stream-uri"), rtsp.url()});
    ASSERT_TRUE(device.isReady());
    const QUrl endpoint = device.url(QStringLiteral("/onvif/device_service"), true);
    CameraRecord camera;
    camera.id = QUuid::createUuid();
    camera.name = QStringLiteral("Dome");
    camera.kind = CameraConnectionKind::onvif;
    camera.endpoint = endpoint.toString();
    camera.username = QStringLiteral("admin");
    camera.password = QStringLiteral("secret");
    ASSERT_TRUE(OfflineDefaultsStore::shared()->setSynchronously(true, LibraryKeys::ptzEnabled(camera.id)).has_value());

    QWidget window;
    window.resize(900, 640);
    auto* view = new CameraPlaybackView(camera, nullptr, nullptr, {}, &window);
    view->resize(window.size());
    window.show();
    view->appear();
    view->toggleCameraControls();
    const CameraPTZController& ptz = view->session().ptz();
    ASSERT_TRUE(test::waitUntil([&] { return ptz.showsControls() && view->session().hasReceivedVideoFrame(); }, 30000));
    const auto panRight = [&]() -> QWidget* {
        for (auto* button : window.findChildren<QWidget*>(QStringLiteral("ptzHoldButton"))) {
            if (button->isVisible() && button->accessibleName() == u"Pan Right")
                return button;
        }
        return nullptr;
    };
    // The pad may give way under the held button, as it would under a person's finger.
    const auto hold = [&](QWidget* button) {
        QPointer<QWidget> held(button);
        QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
        QTest::qWait(300);
        if (held)
            QTest::mouseRelease(held, Qt::LeftButton, {}, held->rect().center());
    };

    ASSERT_TRUE(device.changeCertificate());
    ASSERT_TRUE(panRight());
    hold(panRight());
    auto* section = view->findChild<CameraPTZPanelSection*>();
    ASSERT_TRUE(section);
    auto* status = section->findChild<QLabel*>(QStringLiteral("ptzStatus"));
    auto* trust = section->findChild<QPushButton*>(QStringLiteral("ptzTrustCertificateButton"));
    ASSERT_TRUE(test::waitUntil([&] { return trust->isVisible(); }, 30000)) << status->text().toStdString();
    EXPECT_EQ(status->text(), CertificateChanges::changedSentence(endpoint.host()));
    EXPECT_FALSE(panRight()) << "the pad gives way while the certificate is refused";
    EXPECT_FALSE(ptz.errorMessage().has_value());

    trust->click();
    TrustCertificateDialog* dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (dialog = window.findChild<TrustCertificateDialog*>()) && dialog->isVisible(); },
                                5000));
    dialog->trustButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return panRight() != nullptr; }, 30000)) << status->text().toStdString();
    EXPECT_FALSE(trust->isVisible());
    const qsizetype moves = device.count(QStringLiteral("ContinuousMove"));
    hold(panRight());
    EXPECT_TRUE(test::waitUntil([&] { return device.count(QStringLiteral("ContinuousMove")) > moves; }, 10000));
    EXPECT_FALSE(ptz.errorMessage().has_value());
    view->disappear();
}


// Trusting a new certificate whose pin could not be saved keeps the old pin (as a restart would),
// leaves the change to be trusted again and keeps the dialog open saying why; the next try that
// is saved trusts it, for the next start too.
TEST(TrustCertificateDialogTests, ANewCertificateThatCouldNotBeSavedIsNotTrustedAndTheDialogSaysWhy)
{
    const auto certificates = QSslCertificate::fromPath(QStringLiteral("/etc/ssl/certs/*.pem"), QSsl::Pem,
                                                        QSslCertificate::PatternSyntax::Wildcard);
    ASSERT_GE(certificates.size(), 2);
    const QSslCertificate& old = certificates[0];
    const QSslCertificate& presented = certificates[1];
    const int port = 8443;
    for (const auto store : {CertificateChange::Store::onvif, CertificateChange::Store::protect}) {
        const bool onvif = store == CertificateChange::Store::onvif;
        SCOPED_TRACE(onvif ? "ONVIF" : "Protect");
        const QString host = onvif ? QStringLiteral("192.0.2.10") : QStringLiteral("192.0.2.11");
        // The pinned leaf's SHA-256, from the pins in use or from a fresh read of the settings.
        const auto pinned = [&](bool stored) -> std::optional<QByteArray> {
            if (onvif) {
                auto pins = stored ? std::make_shared<OnvifCertificatePins>(OfflineDefaultsStore::shared())
                                   : OnvifCertificatePins::shared();
                return pins->pinnedFingerprint(host, port);
            }
            auto pins = stored ? std::make_shared<UniFiProtectCertificatePins>(OfflineDefaultsStore::shared())
                               : UniFiProtectCertificatePins::shared();
            const auto der = pins->certificate(host, port);
            return der ? std::optional(CertificateChange::sha256(*der)) : std::nullopt;
        };
        if (onvif)
            OnvifCertificatePins::shared()->pin(host, port, old);
        else
            UniFiProtectCertificatePins::shared()->pin(host, port, old);
        const QByteArray oldPin = CertificateChange::sha256(old.toDer());
        const QByteArray newPin = CertificateChange::sha256(presented.toDer());
        ASSERT_EQ(pinned(true), oldPin);
        CertificateChanges::shared().record({store, host, port, oldPin, presented.toDer()});

        QWidget window;
        window.show();
        int trusted = 0;
        QPointer<TrustCertificateDialog> dialog = TrustCertificateDialog::offer(
            CertificateChanges::changedSentence(host), &window, [&] { ++trusted; });
        ASSERT_TRUE(dialog);
        {
            const test::FileSizeLimit full;
            dialog->trustButton()->click();
        }
        QApplication::processEvents();
        EXPECT_EQ(pinned(false), oldPin) << "not trusted while its pin is not stored";
        EXPECT_EQ(pinned(true), oldPin);
        EXPECT_TRUE(CertificateChanges::shared().forHost(host, port).has_value()) << "left to be trusted again";
        EXPECT_EQ(trusted, 0);
        ASSERT_TRUE(dialog && dialog->isVisible()) << "the dialog stays open";
        auto* error = dialog->findChild<QLabel*>(QStringLiteral("trustCertificateError"));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->text().toStdString(),
                  "The new certificate could not be saved: the settings file cannot grow past the file size limit set for Orlentis (ulimit -f).");
        shoot(*dialog, onvif ? QStringLiteral("trust-dialog-not-saved") : QStringLiteral("trust-dialog-not-saved-protect"));

        dialog->trustButton()->click();
        ASSERT_TRUE(test::waitUntil([&] { return trusted == 1; }));
        EXPECT_TRUE(!dialog || !dialog->isVisible());
        EXPECT_EQ(pinned(false), newPin);
        EXPECT_EQ(pinned(true), newPin);
        EXPECT_FALSE(CertificateChanges::shared().forHost(host, port).has_value());
    }
}
