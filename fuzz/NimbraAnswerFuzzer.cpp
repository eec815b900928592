#include "NimbraTransport/DiagnosticDescription.h"
#include "NimbraTransport/NimbraClient.h"

#include "JsonRecordRoundTrip.h"

#include <QUrlQuery>

#include <cstdlib>

using namespace nimbra;

namespace {

// A query value or path identifier from the service or a caller must stay inside its own item or
// segment: no injected "&", "#", "/" or dot segment.
void checkAddress(const QString& text)
{
    static const NimbraClient client(NimbraConfiguration{.projectID = QStringLiteral("p"),
                                                         .baseURL = QUrl(QStringLiteral("https://service.test")),
                                                         .authCallbackScheme = {}},
                                     ClientIdentity{}, nullptr, {});
    const auto segment = NimbraClient::pathSegment(text);
    const QStringList segments{QStringLiteral("apps"), segment.value_or(QStringLiteral("x"))};
    const auto url = client.endpointURL(segments, {{QStringLiteral("cursor"), text}});
    if (!url)
        return;
    if (url->hasFragment() || url->path(QUrl::FullyEncoded).count(u'/') != 4)
        std::abort();
    const QUrlQuery query(url->query(QUrl::FullyEncoded));
    if (query.queryItems().size() != 1)
        std::abort();
}

void checkDescription(const QString& text)
{
    const QString cut = DiagnosticDescription::truncate(text);
    if (DiagnosticDescription::count(cut) > DiagnosticDescription::limit || !text.startsWith(cut))
        std::abort();
}

} // namespace

// Answers of the service client's own calls, its addresses, and the support description cut.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    switch (data[0] % 3) {
    case 0:
        orlentis::fuzz::decodeSelectedRecord<NimbraClient::AppleStartResponse, NimbraClient::DiagnosticTicket,
                                             NimbraClient::AppsBody>(data + 1, size - 1);
        break;
    case 1: checkAddress(QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1))); break;
    default: checkDescription(QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1))); break;
    }
    return 0;
}
