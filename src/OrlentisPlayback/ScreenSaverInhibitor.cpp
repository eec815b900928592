#include "OrlentisPlayback/ScreenSaverInhibitor.h"

#include "NimbraCore/NimbraLogger.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace orlentis {

namespace {

constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";
// A bus that answers slowly must not hold up the window that just appeared.
constexpr int kTimeoutMilliseconds = 500;

} // namespace

ScreenSaverInhibitor& ScreenSaverInhibitor::shared()
{
    static ScreenSaverInhibitor inhibitor;
    return inhibitor;
}

void ScreenSaverInhibitor::inhibit()
{
    if (m_cookie)
        return;
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusInterface screenSaver(m_service, QString::fromLatin1(kPath), QString::fromLatin1(kInterface), bus);
    if (!screenSaver.isValid())
        return;
    screenSaver.setTimeout(kTimeoutMilliseconds);
    const QString application = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Orlentis")
                                                                              : QCoreApplication::applicationName();
    QDBusReply<std::uint32_t> reply = screenSaver.call(QStringLiteral("Inhibit"), application, QString::fromLatin1(kReason));
    if (reply.isValid())
        m_cookie = reply.value();
    else
        nimbra::NimbraLogger(QStringLiteral("Playback")).info(QStringLiteral("The screen saver could not be held off"));
}

void ScreenSaverInhibitor::release()
{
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
