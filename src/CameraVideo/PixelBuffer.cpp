#include "CameraVideo/PixelBuffer.h"

namespace orlentis {

namespace PixelFormat {

namespace {

struct Layout {
    bool tenBit;
    bool fullRange;
    int shiftX;
    int shiftY;
};

Layout layout(std::uint32_t format)
{
    switch (format) {
    case yuv420Video8: return {false, false, 1, 1};
    case yuv420Full8: return {false, true, 1, 1};
    case yuv422Video8: return {false, false, 1, 0};
    case yuv422Full8: return {false, true, 1, 0};
    case yuv444Video8: return {false, false, 0, 0};
    case yuv444Full8: return {false, true, 0, 0};
    case yuv420Video10: return {true, false, 1, 1};
    case yuv420Full10: return {true, true, 1, 1};
    case yuv422Video10: return {true, false, 1, 0};
    case yuv422Full10: return {true, true, 1, 0};
    case yuv444Video10: return {true, false, 0, 0};
    case yuv444Full10: return {true, true, 0, 0};
    default: return {false, false, 1, 1};
    }
}

} // namespace

bool isTenBit(std::uint32_t format)
{
    return layout(format).tenBit;
}

bool isFullRange(std::uint32_t format)
{
    return layout(format).fullRange;
}

int chromaShiftX(std::uint32_t format)
{
    return layout(format).shiftX;
}

int chromaShiftY(std::uint32_t format)
{
    return layout(format).shiftY;
}

QString name(std::uint32_t format)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text.append(QChar(char((format >> shift) & 0xFF)));
    return text;
}

} // namespace PixelFormat

int PixelBuffer::chromaWidth() const
{
    const int shift = PixelFormat::chromaShiftX(pixelFormat);
    return (width + shift) >> shift;
}

int PixelBuffer::chromaHeight() const
{
    const int shift = PixelFormat::chromaShiftY(pixelFormat);
    return (height + shift) >> shift;
}

PixelBufferPool::PixelBufferPool(int width, int height, std::uint32_t pixelFormat)
    : m_width(width), m_height(height), m_pixelFormat(pixelFormat), m_free(std::make_shared<FreeList>())
{
}

PixelBufferPool::~PixelBufferPool()
{
    std::lock_guard lock(m_free->lock);
    m_free->open = false;
    m_free->buffers.clear();
}

std::shared_ptr<PixelBuffer> PixelBufferPool::makeBuffer()
{
    std::unique_ptr<PixelBuffer> buffer;
    {
        std::lock_guard lock(m_free->lock);
        if (!m_free->buffers.empty()) {
            buffer = std::move(m_free->buffers.back());
            m_free->buffers.pop_back();
        }
    }
    if (!buffer) {
        buffer = std::make_unique<PixelBuffer>();
        buffer->width = m_width;
        buffer->height = m_height;
        buffer->pixelFormat = m_pixelFormat;
        const int bytesPerSample = PixelFormat::isTenBit(m_pixelFormat) ? 2 : 1;
        // Rows start on 64-byte boundaries, as the converters' vector loads like.
        const auto aligned = [](std::ptrdiff_t bytes) { return (bytes + 63) & ~std::ptrdiff_t(63); };
        const std::ptrdiff_t lumaRow = aligned(std::ptrdiff_t(m_width) * bytesPerSample);
        const std::ptrdiff_t chromaRow = aligned(std::ptrdiff_t(buffer->chromaWidth()) * 2 * bytesPerSample);
        const std::size_t lumaBytes = std::size_t(lumaRow) * std::size_t(m_height);
        buffer->storage.resize(lumaBytes + std::size_t(chromaRow) * std::size_t(buffer->chromaHeight()) + 64);
        buffer->planes[0] = buffer->storage.data();
        buffer->planes[1] = buffer->storage.data() + lumaBytes;
        buffer->bytesPerRow[0] = lumaRow;
        buffer->bytesPerRow[1] = chromaRow;
    }
    buffer->colorTags = {};
    PixelBuffer* raw = buffer.release();
    std::weak_ptr<FreeList> freeList = m_free;
    return std::shared_ptr<PixelBuffer>(raw, [freeList](PixelBuffer* done) {
        std::unique_ptr<PixelBuffer> owned(done);
        if (auto list = freeList.lock()) {
            std::lock_guard lock(list->lock);
            if (list->open && list->buffers.size() < kMaximumIdle)
                list->buffers.push_back(std::move(owned));
        }
    });
}

} // namespace orlentis
