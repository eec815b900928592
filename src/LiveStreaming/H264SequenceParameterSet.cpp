#include "LiveStreaming/H264SequenceParameterSet.h"

#include "LiveStreaming/BitReader.h"

#include <algorithm>
#include <array>

namespace orlentis {

namespace {

// Profiles whose SPS carries chroma format, bit depths and scaling matrices.
constexpr std::array<std::int64_t, 13> kHighProfiles{100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};

enum class ScalingListResult { ok, failed };

// Skips one scaling list. A delta code with more than 31 leading zeros ends the list after those
// 32 bits; a code cut off by the end of the data fails the parse.
ScalingListResult skipScalingList(BitReader& reader, int size)
{
    int lastScale = 8;
    int nextScale = 8;
    for (int j = 0; j < size; ++j) {
        if (nextScale == 0)
            continue;
        int zeros = 0;
        bool overlong = false;
        for (;;) {
            const auto bit = reader.readBits(1);
            if (!bit)
                return ScalingListResult::failed;
            if (*bit == 1)
                break;
            if (++zeros == 32) {
                overlong = true;
                break;
            }
        }
        if (overlong)
            return ScalingListResult::ok;
        const auto suffix = reader.readBits(zeros);
        if (!suffix)
            return ScalingListResult::failed;
        const std::uint64_t codeNum = (std::uint64_t{1} << zeros) - 1 + *suffix;
        // se(v): odd codes are positive, even codes negative.
        const std::int64_t delta = (codeNum & 1) ? static_cast<std::int64_t>((codeNum + 1) / 2)
                                                 : -static_cast<std::int64_t>(codeNum / 2);
        nextScale = static_cast<int>(((lastScale + delta) % 256 + 256) % 256);
        if (nextScale != 0)
            lastScale = nextScale;
    }
    return ScalingListResult::ok;
}

} // namespace

QByteArray H264SequenceParameterSet::rawByteSequencePayload(QByteArrayView nal)
{
    QByteArray rbsp;
    rbsp.reserve(nal.size());
    int zeros = 0;
    for (char c : nal) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (zeros >= 2 && byte == 0x03) {
            zeros = 0;
            continue;
        }
        rbsp.append(c);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return rbsp;
}

std::optional<H264SequenceParameterSet> H264SequenceParameterSet::parse(QByteArrayView nal)
{
    if (nal.size() < 5 || (static_cast<std::uint8_t>(nal[0]) & 0x1F) != 7)
        return std::nullopt;
    const QByteArray rbsp = rawByteSequencePayload(nal);
    if (rbsp.size() < 4)
        return std::nullopt;

    H264SequenceParameterSet sps;
    sps.profile = static_cast<std::uint8_t>(rbsp[1]);
    sps.level = static_cast<std::uint8_t>(rbsp[3]);
    BitReader reader(rbsp);
    reader.skipBits(32);

    if (!reader.readExpGolomb()) // seq_parameter_set_id
        return std::nullopt;

    std::uint32_t chromaFormat = 1;
    if (std::ranges::find(kHighProfiles, sps.profile) != kHighProfiles.end()) {
        const auto chroma = reader.readExpGolomb();
        if (!chroma)
            return std::nullopt;
        chromaFormat = *chroma;
        if (chromaFormat == 3 && !reader.readBits(1)) // separate_colour_plane_flag
            return std::nullopt;
        if (!reader.readExpGolomb() || !reader.readExpGolomb()) // bit depths
            return std::nullopt;
        if (!reader.readBits(1)) // qpprime_y_zero_transform_bypass_flag
            return std::nullopt;
        const auto matrixPresent = reader.readFlag();
        if (!matrixPresent)
            return std::nullopt;
        if (*matrixPresent) {
            const int lists = chromaFormat == 3 ? 12 : 8;
            for (int i = 0; i < lists; ++i) {
                const auto listPresent = reader.readFlag();
                if (!listPresent)
                    return std::nullopt;
                if (*listPresent && skipScalingList(reader, i < 6 ? 16 : 64) == ScalingListResult::failed)
                    return std::nullopt;
            }
        }
    }

    if (!reader.readExpGolomb()) // log2_max_frame_num_minus4
        return std::nullopt;
    const auto pocType = reader.readExpGolomb();
    if (!pocType)
        return std::nullopt;
    if (*pocType == 0) {
        if (!reader.readExpGolomb())
            return std::nullopt;
    } else if (*pocType == 1) {
        if (!reader.readBits(1) || !reader.readExpGolomb() || !reader.readExpGolomb())
            return std::nullopt;
        const auto cycle = reader.readExpGolomb();
        if (!cycle)
            return std::nullopt;
        for (std::uint32_t i = 0; i < std::min<std::uint32_t>(*cycle, 256); ++i) {
            if (!reader.readExpGolomb())
                return std::nullopt;
        }
    }

    if (!reader.readExpGolomb() || !reader.readBits(1)) // max_num_ref_frames, gaps flag
        return std::nullopt;
    const auto widthInMbsMinus1 = reader.readExpGolomb();
    const auto heightInMapUnitsMinus1 = widthInMbsMinus1 ? reader.readExpGolomb() : std::nullopt;
    const auto frameMbsOnly = heightInMapUnitsMinus1 ? reader.readBits(1) : std::nullopt;
    if (!frameMbsOnly)
        return std::nullopt;
    std::int64_t width = (std::int64_t{*widthInMbsMinus1} + 1) * 16;
    std::int64_t height = (2 - std::int64_t{*frameMbsOnly}) * (std::int64_t{*heightInMapUnitsMinus1} + 1) * 16;

    if (*frameMbsOnly == 0)
        reader.readBits(1); // mb_adaptive_frame_field_flag
    reader.readBits(1);     // direct_8x8_inference_flag
    const auto cropping = reader.readFlag();
    if (!cropping)
        return std::nullopt;
    if (*cropping) {
        std::int64_t offsets[4];
        for (auto& offset : offsets) {
            const auto value = reader.readExpGolomb();
            if (!value)
                return std::nullopt;
            offset = *value;
        }
        const std::int64_t unitX = (chromaFormat == 0 || chromaFormat == 3) ? 1 : 2;
        const std::int64_t unitY = (chromaFormat == 1 || chromaFormat > 3 ? 2 : 1) * (2 - std::int64_t{*frameMbsOnly});
        width -= unitX * (offsets[0] + offsets[1]);
        height -= unitY * (offsets[2] + offsets[3]);
    }
    if (width < 1 || height < 1)
        return std::nullopt;
    sps.width = width;
    sps.height = height;

    // From here on a cut-off VUI only costs the frame rate.
    const auto vuiPresent = reader.readFlag();
    if (!vuiPresent || !*vuiPresent)
        return sps;
    const auto aspect = reader.readFlag();
    if (!aspect)
        return sps;
    if (*aspect) {
        const auto idc = reader.readBits(8);
        if (!idc || (*idc == 255 && !reader.skipBits(32)))
            return sps;
    }
    const auto overscan = reader.readFlag();
    if (!overscan || (*overscan && !reader.skipBits(1)))
        return sps;
    const auto signalType = reader.readFlag();
    if (!signalType)
        return sps;
    if (*signalType) {
        if (!reader.skipBits(4))
            return sps;
        const auto colour = reader.readFlag();
        if (!colour || (*colour && !reader.skipBits(24)))
            return sps;
    }
    const auto chromaLoc = reader.readFlag();
    if (!chromaLoc || (*chromaLoc && (!reader.readExpGolomb() || !reader.readExpGolomb())))
        return sps;
    const auto timing = reader.readFlag();
    if (!timing)
        return sps;
    if (*timing) {
        const auto unitsInTick = reader.readBits(32);
        const auto timeScale = reader.readBits(32);
        const auto fixed = reader.readFlag();
        if (!unitsInTick || !timeScale || !fixed)
            return sps;
        if (*unitsInTick != 0 && *timeScale != 0) {
            sps.frameRate = static_cast<double>(*timeScale) / (2.0 * static_cast<double>(*unitsInTick));
            sps.fixedFrameRate = *fixed;
        }
    }
    // Hypothetical reference decoder parameters, then the bitstream restriction with the reorder depth.
    bool anyHrd = false;
    for (int i = 0; i < 2; ++i) {
        const auto hrd = reader.readFlag();
        if (!hrd)
            return sps;
        if (*hrd) {
            anyHrd = true;
            const auto count = reader.readExpGolomb();
            if (!count || *count > 31 || !reader.skipBits(8))
                return sps;
            for (std::int64_t j = 0; j <= *count; ++j) {
                if (!reader.readExpGolomb() || !reader.readExpGolomb() || !reader.skipBits(1))
                    return sps;
            }
            if (!reader.skipBits(20))
                return sps;
        }
    }
    if ((anyHrd && !reader.skipBits(1)) || !reader.skipBits(1)) // low_delay_hrd_flag, pic_struct_present_flag
        return sps;
    const auto restriction = reader.readFlag();
    if (!restriction || !*restriction || !reader.skipBits(1))
        return sps;
    for (int i = 0; i < 4; ++i) {
        if (!reader.readExpGolomb())
            return sps;
    }
    const auto reorder = reader.readExpGolomb();
    if (reorder && *reorder <= 16)
        sps.reorderedFrames = static_cast<int>(*reorder);
    return sps;
}

} // namespace orlentis
