#pragma once

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace orlentis {

// Reads bits most significant first from bytes it does not own. Every read is bounds-checked: a
// read of more than 32 bits, or one past the last bit, fails and consumes nothing.
class BitReader {
public:
    explicit BitReader(QByteArrayView bytes) : m_bytes(bytes) {}

    std::size_t bitsLeft() const { return static_cast<std::size_t>(m_bytes.size()) * 8 - m_position; }

    std::optional<std::uint32_t> readBits(int count)
    {
        if (count < 0 || count > 32 || static_cast<std::size_t>(count) > bitsLeft())
            return std::nullopt;
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i) {
            const auto byte = static_cast<std::uint8_t>(m_bytes[static_cast<qsizetype>(m_position >> 3)]);
            value = (value << 1) | ((byte >> (7 - (m_position & 7))) & 1u);
            ++m_position;
        }
        return static_cast<std::uint32_t>(value);
    }

    std::optional<bool> readFlag()
    {
        const auto bit = readBits(1);
        return bit ? std::optional<bool>(*bit != 0) : std::nullopt;
    }

    bool skipBits(std::size_t count)
    {
        if (count > bitsLeft())
            return false;
        m_position += count;
        return true;
    }

    // Exponential-Golomb code (H.264 ue(v), AV1 uvlc()): at most 31 leading zero bits.
    std::optional<std::uint32_t> readExpGolomb()
    {
        const std::size_t start = m_position;
        int zeros = 0;
        for (;;) {
            const auto bit = readBits(1);
            if (!bit || (*bit == 0 && ++zeros > 31)) {
                m_position = start;
                return std::nullopt;
            }
            if (*bit == 1)
                break;
        }
        const auto suffix = readBits(zeros);
        if (!suffix) {
            m_position = start;
            return std::nullopt;
        }
        return static_cast<std::uint32_t>((std::uint64_t{1} << zeros) - 1 + *suffix);
    }

private:
    QByteArrayView m_bytes;
    std::size_t m_position = 0;
};

} // namespace orlentis
