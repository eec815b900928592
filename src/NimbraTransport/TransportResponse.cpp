#include "NimbraTransport/TransportResponse.h"

namespace nimbra {

TransportResponse TransportResponse::make(std::int64_t status, const std::map<QString, QString>& headers,
                                          QByteArray body)
{
    TransportResponse response{.status = status, .headers = {}, .body = std::move(body)};
    for (const auto& [name, value] : headers)
        response.headers.try_emplace(name.toLower(), value);
    return response;
}

std::optional<QString> TransportResponse::header(QStringView name) const
{
    const auto found = headers.find(name.toString().toLower());
    if (found == headers.end())
        return std::nullopt;
    return found->second;
}

} // namespace nimbra
