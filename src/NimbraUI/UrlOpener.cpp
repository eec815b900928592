#include "NimbraUI/UrlOpener.h"

#include <QDesktopServices>

namespace nimbra {

SystemUrlOpener::SystemUrlOpener(Launch launch)
    : m_launch(launch ? std::move(launch) : Launch([](const QUrl& url) { return QDesktopServices::openUrl(url); }))
{
}

bool SystemUrlOpener::isOpenable(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"https" || scheme == u"http");
}

bool SystemUrlOpener::open(const QUrl& url)
{
    return isOpenable(url) && m_launch(url);
}

} // namespace nimbra
