#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

namespace orlentis {

// The libavformat calls recording and movie checks make, bound when first needed rather than at
// start: the library brings two dozen libraries of its own that playback never uses.
struct AvformatLibrary {
    decltype(&::avformat_alloc_output_context2) allocOutputContext2 = nullptr;
    decltype(&::avformat_new_stream) newStream = nullptr;
    decltype(&::avformat_free_context) freeContext = nullptr;
    decltype(&::avformat_write_header) writeHeader = nullptr;
    decltype(&::av_interleaved_write_frame) interleavedWriteFrame = nullptr;
    decltype(&::av_write_trailer) writeTrailer = nullptr;
    decltype(&::avio_open2) openIO = nullptr;
    decltype(&::avio_closep) closeIO = nullptr;
    decltype(&::avio_flush) flushIO = nullptr;
    decltype(&::av_find_input_format) findInputFormat = nullptr;
    decltype(&::avformat_open_input) openInput = nullptr;
    decltype(&::avformat_close_input) closeInput = nullptr;

    // The library of the major version these headers describe, loaded once; null when it cannot
    // be loaded, and then nothing is recorded or read.
    static const AvformatLibrary* shared();
};

} // namespace orlentis
