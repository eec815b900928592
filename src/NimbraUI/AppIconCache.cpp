#include "NimbraUI/AppIconCache.h"

#include "NimbraCore/ProcessWide.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QHostAddress>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <vector>

namespace nimbra {

namespace {

// A 256-pixel icon decodes in a few megabytes; a picture that claims more is refused unread.
constexpr int kAllocationLimitMiB = 64;

std::optional<QImage> thumbnail(const QByteArray& bytes, int maximumPixels)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kAllocationLimitMiB);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    if (std::max(size.width(), size.height()) > maximumPixels) {
        const QSize bounded = size.scaled(maximumPixels, maximumPixels, Qt::KeepAspectRatio);
        // The reader scales before it rotates.
        reader.setScaledSize(reader.transformation() & QImageIOHandler::TransformationRotate90 ? bounded.transposed()
                                                                                                : bounded);
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (std::max(image.width(), image.height()) > maximumPixels)
        image = image.scaled(maximumPixels, maximumPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::vector<double> gaussianKernel(double sigma)
{
    const int radius = int(std::ceil(sigma * 3));
    std::vector<double> kernel(std::size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        kernel[std::size_t(i + radius)] = std::exp(-(i * i) / (2 * sigma * sigma));
        sum += kernel[std::size_t(i + radius)];
    }
    for (auto& value : kernel)
        value /= sum;
    return kernel;
}

} // namespace

AppIconCache::AppIconCache(Limits limits, QObject* parent)
    : QObject(parent), m_limits(limits), m_network(std::make_unique<QNetworkAccessManager>())
{
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_network->setCookieJar(nullptr);
}

AppIconCache::~AppIconCache() = default;

AppIconCache& AppIconCache::shared()
{
    static auto* cache = new nimbra::ProcessWide<AppIconCache>(
        [] { return nimbra::neverDeleted(new AppIconCache(Limits{})); });
    return **cache;
}

std::optional<AppIcon> AppIconCache::cachedIcon(const QUrl& url) const
{
    const auto found = m_icons.constFind(url);
    if (found == m_icons.constEnd())
        return std::nullopt;
    return *found;
}

bool AppIconCache::isFetchable(const QUrl& url) const
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return true;
    return m_limits.allowsLoopbackHTTP && scheme == u"http" && QHostAddress(url.host()).isLoopback();
}

QCoro::Task<std::optional<AppIcon>> AppIconCache::icon(QUrl url)
{
    // Plain statements around every co_await: GCC 12 mishandles variables declared in an if
    // condition that live across a suspension.
    std::optional<AppIcon> cached = cachedIcon(url);
    if (cached)
        co_return cached;
    QPointer<AppIconCache> self(this);
    std::shared_ptr<std::optional<AppIcon>> inFlight = m_reads.value(url);
    if (inFlight) {
        // One download per address: wait for the one in flight.
        while (self && m_reads.value(url) == inFlight)
            co_await qCoro(this, &AppIconCache::loadEnded);
        std::optional<AppIcon> shared = *inFlight;
        co_return shared;
    }
    auto read = std::make_shared<std::optional<AppIcon>>();
    m_reads.insert(url, read);
    std::optional<QByteArray> bytes = co_await fetch(url);
    std::optional<AppIcon> loaded;
    if (bytes) {
        QFuture<std::optional<AppIcon>> decoding = QtConcurrent::run([data = std::move(*bytes)] { return decode(data); });
        loaded = co_await decoding;
    }
    if (!self)
        co_return loaded;
    *read = loaded;
    m_reads.remove(url);
    if (loaded)
        m_icons.insert(url, *loaded);
    Q_EMIT loadEnded(url);
    co_return loaded;
}

QCoro::Task<std::optional<QByteArray>> AppIconCache::fetch(QUrl url)
{
    if (!isFetchable(url))
        co_return std::nullopt;
    ++m_downloads;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QNetworkReply* reply = m_network->get(request);
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    const qint64 limit = m_limits.maximumBytes;
    // Read as it arrives, so an endless body is cut at the limit instead of filling memory.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, tooLarge, limit] {
        body->append(reply->read(limit + 1 - body->size()));
        if (body->size() > limit && !*tooLarge) {
            *tooLarge = true;
            reply->abort();
        }
    });
    QTimer::singleShot(m_limits.transferTimeout, reply, [reply] { reply->abort(); });
    co_await qCoro(reply).waitForFinished();
    reply->deleteLater();
    if (*tooLarge || reply->error() != QNetworkReply::NoError)
        co_return std::nullopt;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299)
        co_return std::nullopt;
    body->append(reply->read(limit + 1 - body->size()));
    if (body->size() > limit)
        co_return std::nullopt;
    co_return *body;
}

std::optional<AppIcon> AppIconCache::decode(const QByteArray& bytes)
{
    auto image = thumbnail(bytes, kIconPixels);
    if (!image)
        return std::nullopt;
    AppIcon icon{*image, std::nullopt};
    if (const auto small = thumbnail(bytes, kGlowPixels)) {
        QImage made = glow(*small);
        if (!made.isNull())
            icon.glow = made;
    }
    return icon;
}

QImage AppIconCache::glow(const QImage& small)
{
    const QImage source = small.convertToFormat(QImage::Format_ARGB32);
    const int width = source.width();
    const int height = source.height();
    if (width == 0 || height == 0)
        return {};
    const auto kernel = gaussianKernel(6.0);
    const int radius = int(kernel.size() / 2);
    // Two passes of the separable blur; edge pixels extend outwards.
    std::vector<std::array<double, 4>> across(std::size_t(width * height));
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            std::array<double, 4> sum{};
            for (int k = -radius; k <= radius; ++k) {
                const QRgb pixel = line[std::clamp(x + k, 0, width - 1)];
                const double weight = kernel[std::size_t(k + radius)];
                sum[0] += weight * qRed(pixel);
                sum[1] += weight * qGreen(pixel);
                sum[2] += weight * qBlue(pixel);
                sum[3] += weight * qAlpha(pixel);
            }
            across[std::size_t(y * width + x)] = sum;
        }
    }
    QImage result(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            std::array<double, 4> sum{};
            for (int k = -radius; k <= radius; ++k) {
                const auto& value = across[std::size_t(std::clamp(y + k, 0, height - 1) * width + x)];
                const double weight = kernel[std::size_t(k + radius)];
                for (int c = 0; c < 4; ++c)
                    sum[std::size_t(c)] += weight * value[std::size_t(c)];
            }
            // Saturation 1.35 around the pixel's luma, as a colour-controls filter does.
            const double luma = 0.2126 * sum[0] + 0.7152 * sum[1] + 0.0722 * sum[2];
            const auto channel = [&](double value) { return std::clamp(int(std::lround(luma + (value - luma) * 1.35)), 0, 255); };
            line[x] = qRgba(channel(sum[0]), channel(sum[1]), channel(sum[2]), std::clamp(int(std::lround(sum[3])), 0, 255));
        }
    }
    return result;
}

} // namespace nimbra
