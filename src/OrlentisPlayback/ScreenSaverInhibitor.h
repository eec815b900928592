#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <set>

namespace orlentis {

// Keeps the screen awake through the session bus's org.freedesktop.ScreenSaver: `Inhibit` with a
// reason, `UnInhibit` with the cookie it gave. Several holders share the one inhibition (the
// playback views' foreground count and the managed display): it is taken when the first holder
// arrives and given back when the last one leaves. Without a session bus or screen saver it does
// nothing. Main thread only.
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
    bool isInhibiting() const { return m_cookie.has_value(); }

    // For tests: the service name asked (the standard one unless changed).
    void setServiceName(QString name) { m_service = std::move(name); }

private:
    void begin(const QString& reason);
    void end();

    QString m_service = QStringLiteral("org.freedesktop.ScreenSaver");
    std::set<Holder> m_holders;
    std::optional<std::uint32_t> m_cookie;
};

} // namespace orlentis
