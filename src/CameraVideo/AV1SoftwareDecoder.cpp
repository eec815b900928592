#include "CameraVideo/AV1SoftwareDecoder.h"

#include "CameraVideo/AV1PlaneConverters.h"
#include "CameraVideo/VideoPictureLimits.h"
#include "NimbraCore/NimbraLogger.h"

#include <dav1d/dav1d.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

static_assert(DAV1D_ERR(EAGAIN) == orlentis::AV1SoftwareDecoder::kAgain);

namespace orlentis {

namespace {

const nimbra::NimbraLogger& av1Log()
{
    static const nimbra::NimbraLogger logger(QStringLiteral("AV1"));
    return logger;
}

// dav1d may call this on any of its worker threads.
void logBridge(void*, const char* format, va_list arguments)
{
    if (!format)
        return;
    char buffer[512] = {};
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    const QString text = QString::fromUtf8(buffer, qsizetype(std::strlen(buffer))).trimmed();
    if (text.isEmpty())
        return;
    av1Log().warning(QStringLiteral("dav1d: ") + text);
}

constexpr std::int32_t kPixelBufferMissingPlane = -6682;

} // namespace

QString AV1SoftwareDecoder::Failure::localizedDescription() const
{
    switch (kind) {
    case Kind::open:
        return QStringLiteral("The AV1 decoder could not start (dav1d %1).").arg(code);
    case Kind::send:
        return QStringLiteral("The AV1 decoder rejected the data (dav1d %1).").arg(code);
    case Kind::picture:
        return QStringLiteral("The AV1 decoder could not decode the frame (dav1d %1).").arg(code);
    case Kind::unsupportedPicture:
        return QStringLiteral("The AV1 picture format is not supported: ") + text + u'.';
    case Kind::pixelBuffer:
        return QStringLiteral("A pixel buffer could not be created (%1).").arg(code);
    case Kind::pictureTooLarge:
        return VideoPictureLimits::exceededMessage();
    }
    return {};
}

nimbra::ErrorInfo AV1SoftwareDecoder::Failure::errorInfo() const
{
    nimbra::ErrorInfo info;
    info.typeName = QStringLiteral("CameraVideo.AV1SoftwareDecoder.Failure");
    info.code = code;
    info.localizedDescription = localizedDescription();
    // Codes and picture layouts only: nothing here comes from a user or a camera's address.
    info.safeLogText = info.localizedDescription;
    return info;
}

std::expected<std::unique_ptr<AV1SoftwareDecoder>, AV1SoftwareDecoder::Failure>
AV1SoftwareDecoder::open(int threads, int frameDelay, DecoderThreadBudget::Lease lease)
{
    Dav1dSettings settings;
    dav1d_default_settings(&settings);
    settings.n_threads = threads;
    const int delay = std::max(1, std::min(threads, frameDelay));
    settings.max_frame_delay = delay;
    settings.logger.cookie = nullptr;
    settings.logger.callback = logBridge;
    settings.frame_size_limit = unsigned(VideoPictureLimits::kMaximumPixels);
    Dav1dContext* context = nullptr;
    const int result = dav1d_open(&context, &settings);
    if (result != 0)
        return std::unexpected(Failure{Failure::Kind::open, result, {}});
    if (!context)
        return std::unexpected(Failure{Failure::Kind::open, 0, {}});
    return std::unique_ptr<AV1SoftwareDecoder>(new AV1SoftwareDecoder(context, threads, delay, std::move(lease)));
}

AV1SoftwareDecoder::AV1SoftwareDecoder(Dav1dContext* context, int threads, int frameDelay,
                                       DecoderThreadBudget::Lease lease)
    : m_context(context), m_threads(threads), m_frameDelay(frameDelay), m_lease(std::move(lease))
{
}

AV1SoftwareDecoder::~AV1SoftwareDecoder()
{
    if (m_context)
        dav1d_close(&m_context);
}

int AV1SoftwareDecoder::defaultThreadCount()
{
    return std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
}

QString AV1SoftwareDecoder::version()
{
    return QString::fromUtf8(dav1d_version());
}

std::optional<AV1SoftwareDecoder::PoolKey> AV1SoftwareDecoder::poolKey() const
{
    if (!m_pool)
        return std::nullopt;
    return PoolKey{m_pool->width(), m_pool->height(), m_pool->pixelFormat()};
}

void AV1SoftwareDecoder::flush()
{
    if (m_context)
        dav1d_flush(m_context);
}

std::expected<std::vector<AV1SoftwareDecoder::Picture>, AV1SoftwareDecoder::Failure>
AV1SoftwareDecoder::decode(const QByteArray& temporalUnit, std::optional<std::chrono::nanoseconds> presentationTime)
{
    std::vector<Picture> pictures;
    if (!m_context || temporalUnit.isEmpty())
        return pictures;

    Dav1dData data{};
    std::uint8_t* bytes = dav1d_data_create(&data, std::size_t(temporalUnit.size()));
    if (!bytes)
        return std::unexpected(Failure{Failure::Kind::send, -12, {}});
    std::memcpy(bytes, temporalUnit.constData(), std::size_t(temporalUnit.size()));
    data.m.timestamp = presentationTime ? std::int64_t(presentationTime->count()) : INT64_MIN;

    for (;;) {
        const int sent = dav1d_send_data(m_context, &data);
        if (sent < 0 && sent != kAgain) {
            dav1d_data_unref(&data);
            return std::unexpected(Failure{Failure::Kind::send, sent, {}});
        }
        Dav1dPicture picture{};
        const int got = dav1d_get_picture(m_context, &picture);
        if (got == 0) {
            auto converted = makePicture(picture);
            dav1d_picture_unref(&picture);
            if (!converted) {
                dav1d_data_unref(&data);
                return std::unexpected(converted.error());
            }
            pictures.push_back(std::move(*converted));
        } else if (got != kAgain) {
            dav1d_data_unref(&data);
            return std::unexpected(Failure{Failure::Kind::picture, got, {}});
        }
        if (data.sz == 0) {
            dav1d_data_unref(&data);
            return pictures;
        }
    }
}

std::expected<AV1SoftwareDecoder::Picture, AV1SoftwareDecoder::Failure>
AV1SoftwareDecoder::makePicture(const Dav1dPicture& picture)
{
    const int bits = picture.p.bpc;
    if (bits != 8 && bits != 10)
        return std::unexpected(Failure{Failure::Kind::unsupportedPicture, 0, QStringLiteral("%1 bits per component").arg(bits)});
    if (!picture.data[0])
        return std::unexpected(Failure{Failure::Kind::unsupportedPicture, 0, QStringLiteral("no luma plane")});

    const bool tenBit = bits == 10;
    const bool fullRange = picture.seq_hdr && picture.seq_hdr->color_range;
    std::uint32_t format = 0;
    switch (picture.p.layout) {
    case DAV1D_PIXEL_LAYOUT_I400:
    case DAV1D_PIXEL_LAYOUT_I420:
        format = tenBit ? (fullRange ? PixelFormat::yuv420Full10 : PixelFormat::yuv420Video10)
                        : (fullRange ? PixelFormat::yuv420Full8 : PixelFormat::yuv420Video8);
        break;
    case DAV1D_PIXEL_LAYOUT_I422:
        format = tenBit ? (fullRange ? PixelFormat::yuv422Full10 : PixelFormat::yuv422Video10)
                        : (fullRange ? PixelFormat::yuv422Full8 : PixelFormat::yuv422Video8);
        break;
    case DAV1D_PIXEL_LAYOUT_I444:
        format = tenBit ? (fullRange ? PixelFormat::yuv444Full10 : PixelFormat::yuv444Video10)
                        : (fullRange ? PixelFormat::yuv444Full8 : PixelFormat::yuv444Video8);
        break;
    }

    const int width = picture.p.w;
    const int height = picture.p.h;
    if (!VideoPictureLimits::allows(width, height))
        return std::unexpected(Failure{Failure::Kind::pictureTooLarge, 0, {}});
    auto buffer = makePixelBuffer(width, height, format);
    if (!buffer)
        return std::unexpected(buffer.error());
    PixelBuffer& out = **buffer;
    if (!out.planes[0] || !out.planes[1])
        return std::unexpected(Failure{Failure::Kind::pixelBuffer, kPixelBufferMissingPlane, {}});

    const std::int32_t chromaWidth = out.chromaWidth();
    const std::int32_t chromaHeight = out.chromaHeight();
    const auto* luma = static_cast<const std::uint8_t*>(picture.data[0]);
    if (tenBit)
        orlentis_av1_copy_luma_10(out.planes[0], out.bytesPerRow[0], luma, picture.stride[0], width, height);
    else
        orlentis_av1_copy_luma_8(out.planes[0], out.bytesPerRow[0], luma, picture.stride[0], width, height);

    const auto* u = static_cast<const std::uint8_t*>(picture.data[1]);
    const auto* v = static_cast<const std::uint8_t*>(picture.data[2]);
    if (picture.p.layout == DAV1D_PIXEL_LAYOUT_I400 || !u || !v) {
        if (tenBit)
            orlentis_av1_fill_chroma_10(out.planes[1], out.bytesPerRow[1], chromaWidth, chromaHeight);
        else
            orlentis_av1_fill_chroma_8(out.planes[1], out.bytesPerRow[1], chromaWidth, chromaHeight);
    } else if (tenBit) {
        orlentis_av1_interleave_chroma_10(out.planes[1], out.bytesPerRow[1], u, v, picture.stride[1], chromaWidth, chromaHeight);
    } else {
        orlentis_av1_interleave_chroma_8(out.planes[1], out.bytesPerRow[1], u, v, picture.stride[1], chromaWidth, chromaHeight);
    }

    if (const Dav1dSequenceHeader* header = picture.seq_hdr) {
        out.colorTags = av1ColorTags(std::min(int(header->pri), 255), std::min(int(header->trc), 255),
                                     std::min(int(header->mtrx), 255));
    }

    Picture result;
    result.pixelBuffer = std::move(*buffer);
    if (picture.m.timestamp != INT64_MIN)
        result.presentationTime = std::chrono::nanoseconds(picture.m.timestamp);
    result.isKeyFrame = picture.frame_hdr && picture.frame_hdr->frame_type == DAV1D_FRAME_TYPE_KEY;
    return result;
}

std::expected<std::shared_ptr<PixelBuffer>, AV1SoftwareDecoder::Failure>
AV1SoftwareDecoder::makePixelBuffer(int width, int height, std::uint32_t format)
{
    const PoolKey key{width, height, format};
    if (!m_pool || poolKey() != key) {
        if (width <= 0 || height <= 0)
            return std::unexpected(Failure{Failure::Kind::pixelBuffer, kPixelBufferMissingPlane, {}});
        m_pool = std::make_unique<PixelBufferPool>(width, height, format);
        ++m_poolsCreated;
    }
    return m_pool->makeBuffer();
}

} // namespace orlentis
