#include "LiveStreaming/H264AnnexBAssembler.h"

#include <algorithm>
#include <cstring>

namespace orlentis {

namespace {

std::uint8_t nalType(const QByteArray& nal)
{
    return static_cast<std::uint8_t>(nal[0]) & 0x1F;
}

} // namespace

QByteArray H264AnnexBAssembler::AccessUnit::avccData() const
{
    qsizetype total = 0;
    for (const QByteArray& nal : nals)
        total += 4 + nal.size();
    QByteArray data;
    data.reserve(total);
    for (const QByteArray& nal : nals) {
        const auto size = static_cast<std::uint32_t>(nal.size());
        const char prefix[4] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
        data.append(prefix, 4);
        data.append(nal);
    }
    return data;
}

// Position of the first 00 00 01 at or after `from`, or -1.
qsizetype H264AnnexBAssembler::findStartCode(qsizetype from) const
{
    const char* data = m_buffer.constData();
    const qsizetype size = m_buffer.size();
    qsizetype i = std::max<qsizetype>(from, 0);
    while (i + 2 < size) {
        // memchr finds the candidate 0x01 bytes quickly in long slice data.
        const void* one = std::memchr(data + i + 2, 0x01, static_cast<std::size_t>(size - i - 2));
        if (!one)
            return -1;
        const qsizetype at = static_cast<const char*>(one) - data - 2;
        if (data[at] == 0 && data[at + 1] == 0)
            return at;
        i = at + 1;
    }
    return -1;
}

// End of the unit starting at `start` whose next start code is at `startCode`, less trailing zeros
// (which include the leading zero of a four-byte start code).
qsizetype H264AnnexBAssembler::unitEnd(qsizetype start, qsizetype startCode) const
{
    qsizetype end = startCode;
    while (end > start && m_buffer[end - 1] == 0)
        --end;
    return end;
}

std::vector<H264AnnexBAssembler::AccessUnit> H264AnnexBAssembler::append(QByteArrayView bytes)
{
    std::vector<AccessUnit> out;
    m_buffer.append(bytes.data(), bytes.size());

    if (!m_synchronized) {
        qsizetype position = findStartCode(m_searchFrom);
        if (position < 0) {
            if (m_buffer.size() > kMaximumBufferedBytes) {
                m_discardedBytes += m_buffer.size();
                m_buffer.clear();
                m_searchFrom = 0;
            } else {
                m_searchFrom = std::max<qsizetype>(m_buffer.size() - 2, 0);
            }
            return out;
        }
        if (position > 0 && m_buffer[position - 1] == 0)
            --position;
        m_discardedBytes += position;
        m_buffer.remove(0, position);
        m_synchronized = true;
        m_headPayload = m_buffer[2] == 1 ? 3 : 4;
        m_searchFrom = m_headPayload;
    }

    qsizetype head = 0; // start of the head start code
    for (;;) {
        const qsizetype next = findStartCode(std::max(m_searchFrom, m_headPayload));
        if (next < 0)
            break;
        const qsizetype end = unitEnd(m_headPayload, next);
        if (end > m_headPayload)
            handleUnit(m_buffer.mid(m_headPayload, end - m_headPayload), out);
        head = next;
        m_headPayload = next + 3;
        m_searchFrom = m_headPayload;
    }
    m_searchFrom = std::max(m_headPayload, m_buffer.size() - 2);

    if (head > 0) {
        m_buffer.remove(0, head);
        m_headPayload -= head;
        m_searchFrom -= head;
    }
    if (m_buffer.size() > kMaximumBufferedBytes) {
        m_discardedBytes += m_buffer.size();
        m_buffer.clear();
        m_synchronized = false;
        m_searchFrom = 0;
    }
    return out;
}

std::vector<H264AnnexBAssembler::AccessUnit> H264AnnexBAssembler::flush()
{
    std::vector<AccessUnit> out;
    if (m_synchronized) {
        const qsizetype end = unitEnd(m_headPayload, m_buffer.size());
        if (end > m_headPayload)
            handleUnit(m_buffer.mid(m_headPayload, end - m_headPayload), out);
        m_buffer.clear();
        m_synchronized = false;
        m_searchFrom = 0;
    }
    if (m_pendingHasSlice)
        closePending(out);
    return out;
}

void H264AnnexBAssembler::handleUnit(QByteArray nal, std::vector<AccessUnit>& out)
{
    const auto header = static_cast<std::uint8_t>(nal[0]);
    const std::uint8_t type = header & 0x1F;
    if ((header & 0x80) || type == 0 || type >= 24) {
        m_discardedBytes += nal.size();
        return;
    }
    switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: {
        // first_mb_in_slice == 0 (ue(v) "1") starts a new picture.
        const bool firstSliceOfPicture = nal.size() > 1 && (static_cast<std::uint8_t>(nal[1]) & 0x80);
        if (firstSliceOfPicture && m_pendingHasSlice)
            closePending(out);
        m_pendingHasSlice = true;
        if (type == 5)
            m_pendingIsKeyFrame = true;
        addPending(std::move(nal));
        return;
    }
    case 7:
    case 8:
        if (m_pendingHasSlice)
            closePending(out);
        (type == 7 ? m_sequenceParameterSet : m_pictureParameterSet) = nal;
        addPending(std::move(nal));
        return;
    case 9:
        if (m_pendingHasSlice)
            closePending(out);
        return;
    case 6:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
        if (m_pendingHasSlice)
            closePending(out);
        addPending(std::move(nal));
        return;
    default: // 10 to 13, 19 to 23
        addPending(std::move(nal));
        return;
    }
}

void H264AnnexBAssembler::addPending(QByteArray nal)
{
    if (m_pending.size() < kMaximumUnitsPerAccessUnit && m_pendingBytes + nal.size() <= kMaximumBufferedBytes) {
        m_pendingBytes += nal.size();
        m_pending.push_back(std::move(nal));
        return;
    }
    m_discardedBytes += m_pendingBytes + nal.size();
    m_pending.clear();
    m_pendingBytes = 0;
    m_pendingHasSlice = false;
    m_pendingIsKeyFrame = false;
}

void H264AnnexBAssembler::closePending(std::vector<AccessUnit>& out)
{
    AccessUnit unit;
    unit.isKeyFrame = m_pendingIsKeyFrame;
    unit.sequenceParameterSet = m_sequenceParameterSet;
    unit.pictureParameterSet = m_pictureParameterSet;
    const bool carriesSps = std::ranges::any_of(m_pending, [](const QByteArray& nal) { return nalType(nal) == 7; });
    const bool prependSets = m_pendingIsKeyFrame && m_sequenceParameterSet && m_pictureParameterSet && !carriesSps;
    unit.nals.reserve(m_pending.size() + (prependSets ? 2 : 0));
    if (prependSets) {
        unit.nals.push_back(*m_sequenceParameterSet);
        unit.nals.push_back(*m_pictureParameterSet);
    }
    unit.nals.insert(unit.nals.end(), m_pending.begin(), m_pending.end());
    out.push_back(std::move(unit));

    m_pending.clear(); // keeps its storage for the next access unit
    m_pendingBytes = 0;
    m_pendingHasSlice = false;
    m_pendingIsKeyFrame = false;
}

} // namespace orlentis
