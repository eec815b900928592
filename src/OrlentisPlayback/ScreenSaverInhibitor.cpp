#include "OrlentisPlayback/ScreenSaverInhibitor.h"

#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/ProcessWide.h"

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
    QDBusReply<std::uint32_t> reply = screenSaver.call(QStringLiteral("Inhibit"), application, reason);
    if (reply.isValid())
        m_cookie = reply.value();
    else
        nimbra::NimbraLogger(QStringLiteral("Playback")).info(QStringLiteral("The screen saver could not be held off"));
}

void ScreenSaverInhibitor::end()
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
