#pragma once

#include <QByteArray>

#include <cstdint>

namespace orlentis::test {

// Builds bitstreams for parser fixtures, most significant bit first.
class BitWriter {
public:
    BitWriter& bits(std::uint64_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            bit((value >> i) & 1);
        return *this;
    }
    BitWriter& bit(bool set)
    {
        if (m_used == 0)
            m_bytes.append('\0');
        if (set)
            m_bytes.back() = char(m_bytes.back() | (0x80 >> m_used));
        m_used = (m_used + 1) % 8;
        return *this;
    }
    // Exponential-Golomb ue(v).
    BitWriter& ue(std::uint64_t value)
    {
        const std::uint64_t code = value + 1;
        int length = 0;
        while ((code >> length) > 1)
            ++length;
        bits(0, length);
        return bits(code, length + 1);
    }
    BitWriter& se(std::int64_t value) { return ue(value > 0 ? std::uint64_t(2 * value - 1) : std::uint64_t(-2 * value)); }
    // rbsp_trailing_bits: a one bit, then zeros to the byte boundary.
    BitWriter& trailing()
    {
        bit(true);
        while (m_used != 0)
            bit(false);
        return *this;
    }
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    int m_used = 0;
};

// Inserts emulation prevention bytes so the payload can travel as a NAL unit.
inline QByteArray withEmulationPrevention(const QByteArray& rbsp)
{
    QByteArray nal;
    int zeros = 0;
    for (char c : rbsp) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (zeros >= 2 && byte <= 3) {
            nal.append('\x03');
            zeros = 0;
        }
        nal.append(c);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return nal;
}

} // namespace orlentis::test
