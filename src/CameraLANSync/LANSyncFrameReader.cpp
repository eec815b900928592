#include "CameraLANSync/LANSyncFrameReader.h"

#include "CameraLANSync/LANSync.h"

#include <QtEndian>

#include <algorithm>

namespace orlentis {

qsizetype LANSyncFrameReader::feed(QByteArrayView bytes)
{
    qsizetype taken = 0;
    if (m_error || isComplete())
        return 0;
    if (!m_length) {
        const qsizetype headerBytes = std::min<qsizetype>(4 - m_header.size(), bytes.size());
        m_header.append(bytes.first(headerBytes));
        taken += headerBytes;
        if (m_header.size() < 4)
            return taken;
        const std::int64_t length = qFromBigEndian<quint32>(m_header.constData());
        if (length > m_limit) {
            m_error = LANSyncError::frameTooLarge(length);
            return taken;
        }
        m_length = length;
    }
    const qsizetype payloadBytes = qsizetype(std::min<std::int64_t>(*m_length - m_payload.size(), bytes.size() - taken));
    m_payload.append(bytes.sliced(taken, payloadBytes));
    return taken + payloadBytes;
}

std::int64_t LANSyncFrameReader::missing() const
{
    if (m_error)
        return 0;
    if (!m_length)
        return 4 - m_header.size();
    return *m_length - m_payload.size();
}

std::expected<QByteArray, LANSyncError> LANSyncFrameReader::frame(QByteArrayView payload)
{
    if (payload.size() > LANSync::maximumFrameBytes)
        return std::unexpected(LANSyncError::frameTooLarge(payload.size()));
    QByteArray frame(4 + payload.size(), Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    std::copy(payload.begin(), payload.end(), frame.begin() + 4);
    return frame;
}

} // namespace orlentis
