#include "CameraProtect/UniFiProtectError.h"

namespace orlentis {

namespace {

const QString& cancelledText()
{
    static const QString text = QStringLiteral("The Protect request was cancelled because the system changed.");
    return text;
}

} // namespace

OrlentisError UniFiProtectError::asOrlentisError() const
{
    if (const auto* error = orlentisError())
        return *error;
    if (const auto* error = ptzError())
        return OrlentisError::failed(error->errorDescription());
    return OrlentisError::failed(cancelledText());
}

PTZError UniFiProtectError::asPTZError() const
{
    if (const auto* error = ptzError())
        return *error;
    return PTZError::transport(asOrlentisError().errorInfo());
}

QString UniFiProtectError::sentence() const
{
    return asOrlentisError().errorDescription();
}

QString UniFiProtectError::text() const
{
    if (const auto* error = orlentisError())
        return error->text().isEmpty() ? error->errorDescription() : error->text();
    if (const auto* error = ptzError())
        return error->errorDescription();
    return cancelledText();
}

nimbra::ErrorInfo UniFiProtectError::errorInfo() const
{
    return asOrlentisError().errorInfo();
}

} // namespace orlentis
