#include "OrlentisPlayback/ScreenSaverInhibitor.h"

#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/ProcessWide.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QVariantMap>

namespace orlentis {

namespace {

constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";
// A bus that answers slowly must not hold up the window that just appeared.
constexpr int kTimeoutMilliseconds = 500;

constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalInterface = "org.freedesktop.portal.Inhibit";
constexpr const char* kPortalRequestInterface = "org.freedesktop.portal.Request";
// Inhibit's flags: 1 logout, 2 user switch, 4 suspend, 8 idle.
constexpr std::uint32_t kPortalIdleFlag = 8;
// The portal is often started by its first call: the answer is waited for off the main loop's way.
constexpr int kPortalTimeoutMilliseconds = 25000;

nimbra::NimbraLogger logger()
{
    return nimbra::NimbraLogger(QStringLiteral("Playback"));
}

} // namespace

ScreenSaverInhibitor& ScreenSaverInhibitor::shared()
{
    static nimbra::ProcessWide<ScreenSaverInhibitor> inhibitor;
    return *inhibitor;
}

void ScreenSaverInhibitor::hold(Holder holder, const QString& reason)
{
    const bool first = m_holders.empty();
    m_holders.insert(holder);
    if (first)
        begin(reason);
}

void ScreenSaverInhibitor::release(Holder holder)
{
    if (m_holders.erase(holder) == 0 || !m_holders.empty())
        return;
    end();
}

void ScreenSaverInhibitor::begin(const QString& reason)
{
    if (m_cookie || !m_portalRequest.isEmpty() || m_portalPending)
        return;
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Owned, not merely activatable: a desktop that has a screen saver runs it.
    if (!bus.interface() || !bus.interface()->isServiceRegistered(m_service)) {
        beginThroughPortal(reason);
        return;
    }
    QDBusInterface screenSaver(m_service, QString::fromLatin1(kPath), QString::fromLatin1(kInterface), bus);
    if (!screenSaver.isValid())
        return;
    screenSaver.setTimeout(kTimeoutMilliseconds);
    const QString application = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Orlentis")
                                                                              : QCoreApplication::applicationName();
    QDBusReply<std::uint32_t> reply = screenSaver.call(QStringLiteral("Inhibit"), application, reason);
    if (reply.isValid()) {
        m_cookie = reply.value();
        logger().info(QStringLiteral("The screen is kept awake through %1").arg(m_service));
    } else {
        logger().info(QStringLiteral("The screen saver could not be held off"));
    }
}

void ScreenSaverInhibitor::beginThroughPortal(const QString& reason)
{
    auto message = QDBusMessage::createMethodCall(m_portalService, QString::fromLatin1(kPortalPath),
                                                  QString::fromLatin1(kPortalInterface), QStringLiteral("Inhibit"));
    const QVariantMap options{
        {QStringLiteral("reason"), reason},
        {QStringLiteral("handle_token"), QStringLiteral("orlentis%1").arg(++m_portalTokens)},
    };
    // No window identifier: the hold is the application's, whichever window plays.
    message << QString() << kPortalIdleFlag << options;
    auto wanted = std::make_shared<bool>(true);
    m_portalPending = wanted;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, kPortalTimeoutMilliseconds));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [this, wanted](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *call;
        if (m_portalPending == wanted)
            m_portalPending.reset();
        if (reply.isError()) {
            logger().info(QStringLiteral("The screen saver could not be held off: there is no %1 and the desktop portal "
                                         "did not answer (%2)")
                              .arg(m_service, reply.error().name()));
            return;
        }
        const QString handle = reply.value().path();
        if (!*wanted) {
            // Released while the portal was answering.
            closePortalRequest(handle);
            return;
        }
        m_portalRequest = handle;
        logger().info(QStringLiteral("The screen is kept awake through the desktop portal (%1): there is no %2")
                          .arg(QString::fromLatin1(kPortalInterface), m_service));
    });
}

void ScreenSaverInhibitor::closePortalRequest(const QString& handle) const
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || handle.isEmpty())
        return;
    // Nothing waits for the answer: the portal ends the hold when the request closes.
    bus.call(QDBusMessage::createMethodCall(m_portalService, handle, QString::fromLatin1(kPortalRequestInterface),
                                            QStringLiteral("Close")),
             QDBus::NoBlock);
}

void ScreenSaverInhibitor::end()
{
    if (m_portalPending) {
        *m_portalPending = false;
        m_portalPending.reset();
    }
    if (!m_portalRequest.isEmpty()) {
        closePortalRequest(m_portalRequest);
        m_portalRequest.clear();
    }
    if (!m_cookie)
        return;
    const std::uint32_t cookie = *m_cookie;
    m_cookie.reset();
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusInterface screenSaver(m_service, QString::fromLatin1(kPath), QString::fromLatin1(kInterface), bus);
    screenSaver.setTimeout(kTimeoutMilliseconds);
    screenSaver.call(QStringLiteral("UnInhibit"), cookie);
}

} // namespace orlentis
