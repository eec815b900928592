#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>

namespace orlentis {

// Keeps the screen awake through the session bus's org.freedesktop.ScreenSaver: `Inhibit` with a
// reason, `UnInhibit` with the cookie it gave. Where that name has no owner (compositors whose idle
// only the desktop portal holds), through org.freedesktop.portal.Inhibit instead: `Inhibit` with the
// idle flag, held until the request it returns is closed. The log says which was used. Several
// holders share the one inhibition (the playback views' foreground count and the managed display):
// it is taken when the first holder arrives and given back when the last one leaves. Without a
// session bus, screen saver or portal it does nothing. Main thread only.
class ScreenSaverInhibitor {
public:
    static constexpr const char* kReason = "Playing live camera video";

    enum class Holder { foregroundPlayback, managedDisplay };

    static ScreenSaverInhibitor& shared();

    // Each holder counts once however often it holds; the reason is the first holder's.
    void hold(Holder holder, const QString& reason);
    void release(Holder holder);
    bool holds(Holder holder) const { return m_holders.contains(holder); }

    // The foreground playback's hold.
    void inhibit() { hold(Holder::foregroundPlayback, QString::fromLatin1(kReason)); }
    void release() { release(Holder::foregroundPlayback); }
    // Held through either service; the portal's hold counts once its request handle has come back.
    bool isInhibiting() const { return m_cookie.has_value() || !m_portalRequest.isEmpty(); }

    // For tests: the service names asked (the standard ones unless changed).
    void setServiceName(QString name) { m_service = std::move(name); }
    void setPortalServiceName(QString name) { m_portalService = std::move(name); }

private:
    void begin(const QString& reason);
    void end();
    void beginThroughPortal(const QString& reason);
    void closePortalRequest(const QString& handle) const;

    QString m_service = QStringLiteral("org.freedesktop.ScreenSaver");
    QString m_portalService = QStringLiteral("org.freedesktop.portal.Desktop");
    std::set<Holder> m_holders;
    std::optional<std::uint32_t> m_cookie;
    // The portal's request handle while it holds; the hold asked for and not yet answered.
    QString m_portalRequest;
    std::shared_ptr<bool> m_portalPending;
    unsigned m_portalTokens = 0;
};

} // namespace orlentis
