#pragma once

#include <QUrl>

#include <functional>

namespace nimbra {

// Hands an address to the system and says whether it was accepted.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QUrl& url) = 0;
};

// The desktop's opener. Only http and https count: the desktop launcher starts for any scheme and
// reports success whether or not anything can handle it, so another scheme ("macappstore:", a
// file, a desktop entry) is refused here and launches nothing, and the caller's fallback runs.
class SystemUrlOpener final : public UrlOpener {
public:
    using Launch = std::function<bool(const QUrl&)>;

    // An empty launcher is QDesktopServices::openUrl.
    explicit SystemUrlOpener(Launch launch = {});
    bool open(const QUrl& url) override;

    static bool isOpenable(const QUrl& url);

private:
    Launch m_launch;
};

} // namespace nimbra
