#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace orlentis {

// Keeps the screen awake through the session bus's org.freedesktop.ScreenSaver: `Inhibit` with a
// reason, `UnInhibit` with the cookie it gave. Without a session bus or screen saver it does
// nothing. Main thread only.
class ScreenSaverInhibitor {
public:
    static constexpr const char* kReason = "Playing live camera video";

    static ScreenSaverInhibitor& shared();

    void inhibit();
    void release();
    bool isInhibiting() const { return m_cookie.has_value(); }

    // For tests: the service name asked (the standard one unless changed).
    void setServiceName(QString name) { m_service = std::move(name); }

private:
    QString m_service = QStringLiteral("org.freedesktop.ScreenSaver");
    std::optional<std::uint32_t> m_cookie;
};

} // namespace orlentis
