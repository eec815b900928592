#include "CameraRTSP/RtspMessageParser.h"

#include <QList>

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace orlentis;

namespace {

struct Parsed {
    QList<RtspFrame> frames;
    bool failed = false;
};

// The engine's way: frames read by index over a growing buffer, consumed bytes dropped per chunk.
Parsed byIndex(QByteArrayView input, qsizetype chunk)
{
    Parsed parsed;
    QByteArray buffer;
    for (qsizetype offset = 0; offset < input.size() && !parsed.failed; offset += chunk) {
        buffer.append(input.sliced(offset, std::min(chunk, input.size() - offset)));
        qsizetype index = 0;
        while (index < buffer.size()) {
            const qsizetype before = index;
            auto frame = RtspMessageParser::nextFrame(QByteArrayView(buffer), index);
            if (!frame) {
                if (index != before)
                    __builtin_trap(); // an error must leave the index alone
                parsed.failed = true;
                break;
            }
            if (!*frame) {
                if (index != before)
                    __builtin_trap();
                break;
            }
            if (index <= before || index > buffer.size())
                __builtin_trap();
            parsed.frames << std::move(**frame);
        }
        buffer.remove(0, index);
    }
    return parsed;
}

Parsed byConsuming(QByteArrayView input, qsizetype chunk)
{
    Parsed parsed;
    QByteArray buffer;
    for (qsizetype offset = 0; offset < input.size() && !parsed.failed; offset += chunk) {
        buffer.append(input.sliced(offset, std::min(chunk, input.size() - offset)));
        while (!buffer.isEmpty()) {
            auto frame = RtspMessageParser::nextFrame(buffer);
            if (!frame) {
                parsed.failed = true;
                break;
            }
            if (!*frame)
                break;
            parsed.frames << std::move(**frame);
        }
    }
    return parsed;
}

} // namespace

// The first byte picks the chunk size the input arrives in. The parser is stateless, so both
// forms, in chunks or whole, must find the same frames and the same failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype chunk = 1 + data[0];
    const QByteArrayView input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const Parsed whole = byIndex(input, input.size() + 1);
    const Parsed indexed = byIndex(input, chunk);
    const Parsed consumed = byConsuming(input, chunk);
    if (indexed.frames != whole.frames || indexed.failed != whole.failed)
        __builtin_trap();
    if (consumed.frames != indexed.frames || consumed.failed != indexed.failed)
        __builtin_trap();
    for (const RtspFrame& frame : whole.frames) {
        if (const auto* response = std::get_if<RtspResponse>(&frame)) {
            (void)response->header(u"WWW-Authenticate");
            (void)response->headerValues(u"Session");
        }
    }
    return 0;
}
