// orlentis-fleet-gallery <folder>: an organization's fleet list (rows, empty, loading failures), a fleet
// device's page with its unregister confirmation, and the shared account sections, light and dark, as
// PNG files. The fleet comes from a local stand-in of the service that lists one organization's devices.
#include "GallerySupport.h"
#include "NimbraAccount/AccountModel.h"
#include "NimbraAccount/InMemoryAccountStore.h"
#include "NimbraDevice/NetworkConnectivity.h"
#include "NimbraTransport/QtNetworkTransport.h"
#include "NimbraUI/AccountSection.h"
#include "NimbraUI/NoticeSection.h"
#include "NimbraUI/SupportSection.h"
#include "OrlentisAccountUI/AccountModel.h"
#include "OrlentisAccountUI/DeviceViews.h"
#include "OrlentisAccountUI/EnterpriseAdministration.h"
#include "OrlentisAccountUI/EnterpriseDeviceControls.h"
#include "OrlentisAccountUI/FleetListView.h"
#include "OrlentisAccounts/BackendConfiguration.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignStyle.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/WorkspacePage.h"
#include "OrlentisDesign/WorkspacePanel.h"
#include "Platform/DefaultsDatabase.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <cstdio>

using namespace orlentis;
using tools::settle;

namespace {

const QString kThisID = QString(43, u'D');
const QString kOrganization = QStringLiteral("ORG-1");

// Answers every request with `status` and `body` (a fleet page), whatever it asks.
class FleetService : public QTcpServer {
public:
    int status = 200;
    QByteArray body = "{}";

    FleetService()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->peek(1 << 20);
                    if (request.indexOf("\r\n\r\n") < 0)
                        return;
                    socket->readAll();
                    socket->write("HTTP/1.1 " + QByteArray::number(status) + " OK\r\nContent-Type: application/json\r\n"
                                  "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
    }
};

QByteArray fleetPage(bool more)
{
    const auto ago = [](int minutes) { return QDateTime::currentDateTimeUtc().addSecs(-60 * minutes).toString(Qt::ISODate); };
    const auto device = [](QString id, QString name, QString platform, QString model, QString seen, QString serial,
                           QString state, QString statusAt) {
        QJsonObject object{{"id", id}, {"name", name}, {"platform", platform}, {"model", model}, {"lastSeenAt", seen},
                           {"linked", false}, {"serial", serial}};
        if (!state.isEmpty())
            object.insert("deploymentState", state);
        if (!statusAt.isEmpty())
            object.insert("statusAt", statusAt);
        return object;
    };
    const QJsonArray devices{
        device(kThisID, "Front desk workstation", "Linux", "ThinkPad T14", ago(2), "PF3ABC12", "playing", ago(2)),
        device("FLEET-1", "Lobby Mac mini", "Mac", "Mac mini (M2)", ago(60 * 5), "C02XK1Q2", "Playing", ago(60 * 5)),
        device("FLEET-2", "R&D Mac", "Mac", "MacBook Pro 14-inch", ago(60 * 24 * 3), "C02ZP9T7", "online", ago(60 * 24 * 3)),
        device("FLEET-3", "Warehouse Display With A Rather Long Name For Its Row", "Apple TV", "Apple TV 4K", ago(60 * 24 * 9), "",
               "failed: camera unreachable", ago(60 * 24 * 9)),
        device("FLEET-4", "Reception iPad", "iPad", "iPad Air", ago(40), "DMPX21", "", ""),
    };
    QJsonObject page{{"asOf", ago(0)}, {"devices", devices}, {"stateVersion", 3}};
    if (more)
        page.insert("nextDeviceCursor", "a+b/c=5");
    return QJsonDocument(page).toJson(QJsonDocument::Compact);
}

std::unique_ptr<AccountModel> makeModel(const QUrl& service, const QString& folder, int index)
{
    BackendConfiguration configuration = BackendConfiguration::production();
    configuration.nimbra.baseURL = service;
    auto defaults = DefaultsDatabase::open(folder + QStringLiteral("/fleet-defaults-%1.sqlite").arg(index));
    auto store = std::make_shared<InMemoryAccountStore>();
    (void)store->save(StoredAccount{.accountID = "ACCOUNT-0001", .token = "TOKEN", .appleUserID = "U1",
                                    .email = "dana@example.com", .name = "Dana Whitfield"});
    auto model = std::make_unique<AccountModel>(AccountModel::Services{
        .client = BackendClient(configuration, nimbra::ClientIdentity{.bundleID = "com.tessmor.Orlentis", .version = "1.2",
                                                                      .build = "7", .channel = {"direct"}}),
        .store = store,
        .defaults = defaults ? *defaults : nullptr,
        .device = DeviceDescription{.id = kThisID, .model = "Linux", .osVersion = "12", .locale = "en_US",
                                    .name = "Front desk workstation"},
        .systemDeviceName = QStringLiteral("frontdesk"),
        .networkEnabled = false,
        .openURL = [](const QUrl&) { return true; },
    });
    model->enterprise().setOrganizationID(kOrganization);
    return model;
}

void write(QWidget* widget, const QString& path)
{
    const QImage image = tools::render(widget, 2, LibraryPalette::background(Appearance::shared().colorScheme()));
    image.save(path);
    std::printf("%s\n", qPrintable(path));
}

void writeWithDialog(QWidget* window, QWidget* dialog, const QString& path)
{
    QImage image = tools::render(window, 2, LibraryPalette::background(Appearance::shared().colorScheme()));
    dialog->adjustSize();
    settle(50);
    const QImage top = tools::render(dialog, 2, dialog->palette().window().color());
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(), window->size()), QColor(0, 0, 0, 60));
    painter.drawImage(QPoint((window->width() - dialog->width()) / 2, 60), top);
    painter.end();
    image.save(path);
    std::printf("%s\n", qPrintable(path));
}

// A page holding one panel, as the organization section shows the fleet.
std::unique_ptr<WorkspacePage> pageWith(QWidget* content, const QString& title, int height)
{
    auto page = std::make_unique<WorkspacePage>(820);
    auto* panel = new WorkspacePanel(title);
    panel->addWidget(content);
    page->addWidget(panel);
    page->resize(700, height);
    page->show();
    return page;
}

std::unique_ptr<nimbra::AccountModel> makeSharedModel(const QString& folder, int index, std::optional<nimbra::StoredAccount> account,
                                                      bool online)
{
    auto defaults = DefaultsDatabase::open(folder + QStringLiteral("/shared-defaults-%1.sqlite").arg(index));
    nimbra::AccountModel::Options options{
        .device = nimbra::DeviceDescription{.id = QStringLiteral("3F2A9C10-55AA-4E21-9B7D-0C1E2F3A4B5C"),
                                            .model = QStringLiteral("ThinkPad"), .osVersion = QStringLiteral("Linux"),
                                            .locale = QStringLiteral("en_US")},
        .appName = QStringLiteral("Orlentis"),
    };
    if (!online) {
        class Silent final : public nimbra::PathMonitor {
        public:
            void start(std::function<void(bool)>) override {}
            void cancel() override {}
        };
        options.connectivity = std::make_shared<nimbra::NetworkConnectivity>([] { return std::make_shared<Silent>(); });
    }
    nimbra::NimbraClient client(nimbra::NimbraConfiguration{.projectID = QStringLiteral("orlentis"),
                                                            .baseURL = QUrl(QStringLiteral("http://127.0.0.1:9")),
                                                            .authCallbackScheme = QStringLiteral("orlentis")},
                                nimbra::ClientIdentity{.bundleID = QStringLiteral("com.tessmor.Orlentis"),
                                                       .version = QStringLiteral("1.2"), .build = QStringLiteral("7"),
                                                       .channel = nimbra::DistributionChannel::direct(),
                                                       .platform = nimbra::ClientPlatform::linux},
                                std::make_shared<nimbra::QtNetworkTransport>(), [] { return true; });
    return std::make_unique<nimbra::AccountModel>(std::move(client), std::make_unique<nimbra::InMemoryAccountStore>(std::move(account)),
                                                  defaults ? *defaults : nullptr, nimbra::AccountModel::Storage::standard(),
                                                  std::move(options));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setStyle(new DesignStyle);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("fleet-gallery");
    QDir().mkpath(folder);
    QTemporaryDir data;
    FleetService service;
    const QUrl serviceURL(QStringLiteral("http://127.0.0.1:%1").arg(service.serverPort()));
    int index = 0;

    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Appearance::shared().setColorSchemeOverride(scheme);
        QApplication::setPalette(Appearance::standardPalette(scheme));
        const QString suffix = scheme == ColorScheme::dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        const auto fleetScene = [&](const QString& name, int height, const std::function<void(AccountModel&)>& prepare) {
            auto model = makeModel(serviceURL, data.path(), ++index);
            prepare(*model);
            auto* list = new FleetListView(*model, {});
            auto page = pageWith(list, QStringLiteral("Devices"), height);
            settle(300);
            write(page.get(), folder + u'/' + name + suffix);
        };

        fleetScene(QStringLiteral("fleet-list"), 620, [&](AccountModel& model) {
            service.status = 200;
            service.body = fleetPage(false);
            QCoro::waitFor(model.enterprise().reloadEnterpriseFleet(kOrganization));
        });
        fleetScene(QStringLiteral("fleet-empty"), 300, [&](AccountModel& model) {
            service.status = 200;
            service.body = R"({"asOf":"2026-12-14T12:00:00Z","devices":[],"stateVersion":1})";
            QCoro::waitFor(model.enterprise().reloadEnterpriseFleet(kOrganization));
        });
        fleetScene(QStringLiteral("fleet-failure"), 320, [&](AccountModel& model) {
            service.status = 503;
            service.body = "{}";
            QCoro::waitFor(model.enterprise().reloadEnterpriseFleet(kOrganization));
        });
        fleetScene(QStringLiteral("fleet-failure-after-rows"), 720, [&](AccountModel& model) {
            service.status = 200;
            service.body = fleetPage(true);
            QCoro::waitFor(model.enterprise().reloadEnterpriseFleet(kOrganization));
            service.status = 503;
            service.body = "{}";
            QCoro::waitFor(model.enterprise().appendEnterpriseFleet(kOrganization, model.enterprise().deviceCursor()));
        });
        {
            service.status = 200;
            service.body = fleetPage(false);
            auto model = makeModel(serviceURL, data.path(), ++index);
            QCoro::waitFor(model->enterprise().reloadEnterpriseFleet(kOrganization));
            DeviceDetailView page(*model, QStringLiteral("FLEET-2"), true, [] {});
            page.resize(760, 520);
            page.show();
            settle(300);
            write(&page, folder + QStringLiteral("/fleet-device") + suffix);
            auto* controls = page.findChild<EnterpriseDeviceControls*>();
            controls->confirmUnregister();
            settle(200);
            writeWithDialog(&page, controls->confirmation(), folder + QStringLiteral("/fleet-unregister-confirmation") + suffix);
            controls->confirmation()->done(0);
            settle(50);
        }

        // The shared account sections, as a host would stack them.
        const nimbra::StoredAccount dana{.accountID = QStringLiteral("ACCOUNT-0001"), .token = QStringLiteral("TOKEN"),
                                 .appleUserID = QStringLiteral("U1"), .email = QStringLiteral("dana@example.com"),
                                 .name = QStringLiteral("Dana Whitfield")};
        nimbra::StoredAccount expired = dana;
        expired.token.clear();
        const QList<std::tuple<QString, std::optional<nimbra::StoredAccount>, bool>> states{
            {QStringLiteral("sections-signed-out-offline"), std::nullopt, false},
            {QStringLiteral("sections-signed-in"), dana, true},
            {QStringLiteral("sections-expired"), expired, true},
        };
        for (const auto& [name, account, online] : states) {
            auto model = makeSharedModel(data.path(), ++index, account, online);
            if (name == u"sections-signed-in")
                model->setNotice(nimbra::AccountModel::Notice{QStringLiteral("Could Not Delete Account"),
                                                              QStringLiteral("The service could not be reached. Try again later.")});
            WorkspacePage page(820);
            page.addWidget(new nimbra::AccountSection(*model, QStringLiteral("Connect to the internet to sign in.")));
            auto* support = new nimbra::SupportSection(*model, QStringLiteral("Logs of the last day are sent with your description."),
                                                       [] {});
            if (name == u"sections-signed-in") {
                support->setDescription(QStringLiteral("The lobby camera drops every few minutes since the update."));
                support->setEmail(QStringLiteral("dana@example.com"));
                support->setMessage(QStringLiteral("Sent. Reference REF-7."));
            }
            page.addWidget(support);
            page.addWidget(new nimbra::NoticeSection(*model));
            page.resize(700, 900);
            page.show();
            settle(300);
            write(&page, folder + u'/' + name + suffix);
        }
    }
    return 0;
}
