// orlentis-account-gallery <folder>: the settings' account page, device pages and their alerts in
// their states, light and dark, as PNG files. The account model runs on an in-memory store against
// a local stand-in of the service that opens sign-in attempts and answers nothing else.
#include "GallerySupport.h"
#include "OrlentisAccountUI/AccountSettingsView.h"
#include "OrlentisAccountUI/DeviceViews.h"
#include "OrlentisAccountUI/OurAppsSettingsView.h"
#include "OrlentisAccounts/BackendConfiguration.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignStyle.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "Platform/DefaultsDatabase.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <cstdio>

using namespace orlentis;
using tools::settle;

namespace {

// Answers auth/apple/start with an authorization address for the state it was sent; nothing else.
class StartOnlyService : public QTcpServer {
public:
    StartOnlyService()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    const QByteArray request = socket->peek(1 << 20);
                    const qsizetype head = request.indexOf("\r\n\r\n");
                    if (head < 0)
                        return;
                    const QByteArray body = request.mid(head + 4);
                    const QJsonObject sent = QJsonDocument::fromJson(body).object();
                    if (sent.isEmpty() && request.contains("POST"))
                        return; // the body is still on its way
                    socket->readAll();
                    if (!request.contains("auth/apple/start"))
                        return; // stays silent
                    const QString url = QStringLiteral("https://appleid.apple.com/auth/authorize?state=%1&nonce=%2")
                                            .arg(sent.value("state").toString(), sent.value("nonceHash").toString());
                    const QByteArray answer = QJsonDocument(QJsonObject{{"authorizationURL", url}}).toJson();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                  + QByteArray::number(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer);
                    socket->disconnectFromHost();
                });
            }
        });
    }
};

struct Scene {
    std::unique_ptr<AccountModel> model;
    std::unique_ptr<AccountSettingsView> view;
};

DeviceInventory inventory(const QString& thisID)
{
    const auto device = [](QString id, QString name, QString platform, QString seen) {
        return DeviceInventory::Device{.id = std::move(id), .name = std::move(name), .platform = std::move(platform),
                                       .model = QStringLiteral("m"), .lastSeenAt = std::move(seen), .linked = true};
    };
    const QString hourAgo = QDateTime::currentDateTimeUtc().addSecs(-3 * 3600).toString(Qt::ISODate);
    const QString yesterday = QDateTime::currentDateTimeUtc().addDays(-1).toString(Qt::ISODate);
    return DeviceInventory{
        .asOf = QDateTime::currentDateTimeUtc().toString(Qt::ISODate),
        .devices = {device(thisID, QStringLiteral("Front desk workstation"), QStringLiteral("Linux"), hourAgo),
                    device(QString(43, u'P'), QStringLiteral("Dana's iPhone"), QStringLiteral("iPhone"), yesterday),
                    device(QString(43, u'M'), QStringLiteral("Studio MacBook Pro"), QStringLiteral("Mac"), {}),
                    device(QString(43, u'T'), QStringLiteral("Living Room"), QStringLiteral("Apple TV"),
                           QStringLiteral("2026-09-02T10:00:00Z"))},
    };
}

std::unique_ptr<AccountModel> makeModel(const QUrl& service, const QString& folder, int index)
{
    BackendConfiguration configuration = BackendConfiguration::production();
    configuration.nimbra.baseURL = service;
    auto defaults = DefaultsDatabase::open(folder + QStringLiteral("/defaults-%1.sqlite").arg(index));
    return std::make_unique<AccountModel>(AccountModel::Services{
        .client = BackendClient(configuration, nimbra::ClientIdentity{.bundleID = "com.tessmor.Orlentis",
                                                                      .version = "1.2", .build = "7",
                                                                      .channel = {"direct"}}),
        .store = std::make_shared<InMemoryAccountStore>(),
        .defaults = defaults ? *defaults : nullptr,
        .device = DeviceDescription{.id = QString(43, u'D'), .model = "Linux", .osVersion = "12",
                                    .locale = "en_US", .name = "Front desk workstation"},
        .systemDeviceName = QStringLiteral("frontdesk"),
        .networkEnabled = false,
        .openURL = [](const QUrl&) { return true; },
    });
}

void write(QWidget* widget, const QString& path)
{
    QImage image(widget->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(LibraryPalette::background(Appearance::shared().colorScheme()));
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    image.save(path);
    std::printf("%s\n", qPrintable(path));
}

void writeWithDialog(QWidget* window, QWidget* dialog, const QString& path)
{
    QImage image(window->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(LibraryPalette::background(Appearance::shared().colorScheme()));
    window->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    dialog->adjustSize();
    settle(50);
    QImage top(dialog->size() * 2, QImage::Format_ARGB32_Premultiplied);
    top.setDevicePixelRatio(2);
    top.fill(dialog->palette().window().color());
    dialog->render(&top, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(), window->size()), QColor(0, 0, 0, 60));
    const QPoint at((window->width() - dialog->width()) / 2, 80);
    painter.drawImage(at, top);
    std::printf("%s\n", qPrintable(path));
    image.save(path);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setStyle(new DesignStyle);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("account-gallery");
    QDir().mkpath(folder);
    QTemporaryDir data;
    StartOnlyService service;
    const QUrl serviceURL(QStringLiteral("http://127.0.0.1:%1").arg(service.serverPort()));
    const StoredAccount dana{.accountID = QStringLiteral("ACCOUNT-0001"), .token = QStringLiteral("TOKEN"),
                             .appleUserID = QStringLiteral("U1"), .email = QStringLiteral("dana@example.com"),
                             .name = QStringLiteral("Dana Whitfield")};
    int index = 0;

    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Appearance::shared().setColorSchemeOverride(scheme);
        QApplication::setPalette(Appearance::standardPalette(scheme));
        const QString suffix = scheme == ColorScheme::dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        const auto scene = [&](const std::function<void(AccountModel&)>& prepare, const QString& name,
                               const std::function<void(AccountSettingsView&)>& after = {}) {
            auto model = makeModel(serviceURL, data.path(), ++index);
            prepare(*model);
            auto view = std::make_unique<AccountSettingsView>(*model);
            view->resize(760, 980);
            view->show();
            settle();
            if (after) {
                after(*view);
                settle(300);
            }
            if (auto* alert = view->findChild<QMessageBox*>(); alert && alert->isVisible()) {
                writeWithDialog(view.get(), alert, folder + u'/' + name + suffix);
                alert->done(0);
            } else {
                write(view.get(), folder + u'/' + name + suffix);
            }
            view.reset();
            settle(20);
        };

        scene([](AccountModel&) {}, QStringLiteral("account-signed-out"));
        scene([](AccountModel&) {}, QStringLiteral("account-signing-in"), [](AccountSettingsView& view) {
            view.signInButton()->click();
            settle(600);
        });
        scene(
            [&](AccountModel& model) {
                StoredAccount expired = dana;
                expired.token.clear();
                model.persist(expired);
            },
            QStringLiteral("account-expired"));
        scene(
            [&](AccountModel& model) {
                model.persist(dana);
                model.adoptInventory(inventory(QString(43, u'D')), dana.token);
            },
            QStringLiteral("account-signed-in"));
        scene(
            [&](AccountModel& model) {
                model.persist(dana);
                model.adoptInventory(inventory(QString(43, u'D')), dana.token);
                QCoro::waitFor(model.loadInventory()); // the stand-in answers nothing: the refresh fails
            },
            QStringLiteral("account-refresh-failed"));
        scene(
            [&](AccountModel& model) {
                model.persist(dana);
                model.adoptInventory(inventory(QString(43, u'D')), dana.token);
            },
            QStringLiteral("device-removed"), [](AccountSettingsView& view) { view.openDevice(QString(43, u'X')); });
        scene(
            [&](AccountModel& model) {
                model.persist(dana);
                model.adoptInventory(inventory(QString(43, u'D')), dana.token);
            },
            QStringLiteral("device-other"), [](AccountSettingsView& view) { view.openDevice(QString(43, u'P')); });
        scene(
            [&](AccountModel& model) {
                model.persist(dana);
                model.adoptInventory(inventory(QString(43, u'D')), dana.token);
            },
            QStringLiteral("device-this"), [](AccountSettingsView& view) { view.openDevice(QString(43, u'D')); });
        scene(
            [&](AccountModel& model) {
                model.persist(dana);
                model.adoptInventory(inventory(QString(43, u'D')), dana.token);
            },
            QStringLiteral("account-delete-confirmation"), [](AccountSettingsView& view) { view.confirmDelete(); });
        scene(
            [&](AccountModel& model) {
                model.setNotice(AccountModel::Notice{QStringLiteral("Sign In Failed"),
                                                     QStringLiteral("Apple sign-in could not be completed. Try again.")});
            },
            QStringLiteral("account-notice"));
        {
            auto model = makeModel(serviceURL, data.path(), ++index);
            OurAppsSettingsView page(*model);
            page.resize(760, 600);
            page.show();
            settle(300);
            write(&page, folder + QStringLiteral("/our-apps") + suffix);
        }
    }
    return 0;
}
