#include "NimbraTransport/NimbraRequest.h"

namespace nimbra {

std::optional<QByteArray> NimbraRequest::header(QByteArrayView name) const
{
    for (const auto& [field, value] : headers) {
        if (field.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

void NimbraRequest::setHeader(const QByteArray& name, const QByteArray& value)
{
    for (auto& [field, existing] : headers) {
        if (field.compare(name, Qt::CaseInsensitive) == 0) {
            existing = value;
            return;
        }
    }
    headers.append({name, value});
}

} // namespace nimbra
