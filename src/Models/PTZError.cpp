#include "Models/PTZError.h"

namespace orlentis {

PTZError PTZError::transport(const nimbra::ErrorInfo& error)
{
    PTZError result(Case::transport, error.localizedDescription);
    result.m_transport = error;
    return result;
}

QString PTZError::errorDescription() const
{
    if (m_case == Case::unsupported)
        return QStringLiteral("This camera does not support pan, tilt or zoom.");
    return m_message;
}

nimbra::ErrorInfo PTZError::errorInfo() const
{
    if (m_case == Case::transport)
        return m_transport;
    nimbra::ErrorInfo info;
    info.typeName = QStringLiteral("Models.PTZError");
    info.code = static_cast<std::int64_t>(m_case);
    info.localizedDescription = errorDescription();
    return info;
}

} // namespace orlentis
