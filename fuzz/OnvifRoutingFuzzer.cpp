#include "CameraONVIF/OnvifEndpointRouting.h"

#include <QStringList>
#include <QUrl>

#include <cstddef>
#include <cstdint>

// fuzz-link: CameraONVIF

using namespace orlentis;

namespace {

bool isDowngrade(const QUrl& from, const QUrl& to)
{
    return from.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0
           && to.scheme().compare(QStringLiteral("http"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Three addresses a device chooses (split at NUL): a redirect is never followed to another host,
// downward to http or with credentials, and what the routing learns never moves a request to
// another host or from https to http.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QStringList parts = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).split(QChar(u'\0'));
    const QUrl initial(parts.value(0));
    const QUrl response(parts.value(1));
    const QUrl proposed(parts.value(2));

    if (const auto next = OnvifEndpointRouting::redirectedRequest(initial, response, proposed)) {
        if (next->host().compare(initial.host(), Qt::CaseInsensitive) != 0 || isDowngrade(initial, *next)
            || isDowngrade(response, *next) || !next->userName().isEmpty() || !next->password().isEmpty())
            __builtin_trap();
    }

    OnvifEndpointRouting routing;
    routing.recordResponse(initial, response);
    routing.recordResponse(response, proposed);
    for (const QUrl& url : {initial, response, proposed}) {
        QUrl resolved;
        {
            std::lock_guard guard(routing.lock());
            resolved = routing.resolve(url);
        }
        const auto before = OnvifEndpointRouting::Origin::from(url);
        if (before && (resolved.host().compare(url.host(), Qt::CaseInsensitive) != 0 || isDowngrade(url, resolved)))
            __builtin_trap();
    }
    const QUrl endpoint(QStringLiteral("http://camera.local/onvif/device_service"));
    const QUrl service = routing.serviceURL(proposed, endpoint);
    if (service.host() != endpoint.host())
        __builtin_trap();
    return 0;
}
