#include "MosaicLayout/CameraMosaicLayoutEngine.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace orlentis {

namespace {

struct Pack {
    QList<CameraMosaicTileFrame> frames;
    double contentHeight = 0;
};

class Packer {
public:
    Packer(const QList<CameraMosaicLayoutItem>& items, double width, double scale, CameraGroupLayoutMode mode)
        : m_items(items), m_width(width), m_scale(scale), m_mode(mode)
    {
    }

    // std::round rounds halves away from zero, which the pixel grid needs on both sides of 0.
    double rounded(double value) const { return std::round(value * m_scale) / m_scale; }

    // `wideTiles`: automatic mode only, how many leading tiles span two columns.
    Pack pack(int columns, int wideTiles) const
    {
        const int n = columns < 1 ? 1 : columns;
        const double columnWidth = m_width / n;
        std::vector<double> bottoms(std::size_t(n), 0.0);
        Pack result;
        result.frames.reserve(m_items.size());
        for (qsizetype index = 0; index < m_items.size(); ++index) {
            const auto& item = m_items[index];
            int span = 1;
            if (m_mode == CameraGroupLayoutMode::custom)
                span = std::clamp(item.tileScale, 1, n);
            else if (index < wideTiles && n >= 2)
                span = 2;

            int column = 0;
            double top = 0;
            double roundedTop = 0;
            for (int j = 0; j + span <= n; ++j) {
                const double candidate = *std::max_element(bottoms.begin() + j, bottoms.begin() + j + span);
                const double roundedCandidate = rounded(candidate);
                if (j == 0 || roundedCandidate < roundedTop) {
                    column = j;
                    top = candidate;
                    roundedTop = roundedCandidate;
                }
            }

            double aspect = item.aspectRatio;
            aspect = std::isfinite(aspect) ? std::max(aspect, 0.01) : 1.0;
            double height = span * (columnWidth / aspect);
            const double pixel = 1.0 / m_scale;
            if (std::isnan(height) || height < pixel)
                height = pixel;

            const double bottom = top + height;
            std::fill(bottoms.begin() + column, bottoms.begin() + column + span, bottom);

            const double x = rounded(column * columnWidth);
            const double y = rounded(top);
            const double right = rounded((column + span) * columnWidth);
            const double roundedBottom = rounded(bottom);
            result.frames.append({item.id, QRectF(x, y, right - x, roundedBottom - y)});
            result.contentHeight = std::max(result.contentHeight, roundedBottom);
        }
        return result;
    }

private:
    const QList<CameraMosaicLayoutItem>& m_items;
    double m_width;
    double m_scale;
    CameraGroupLayoutMode m_mode;
};

CameraMosaicLayoutResult result(double width, const Pack& pack, int columns)
{
    return {QSizeF(width, pack.contentHeight > 0 ? pack.contentHeight : 0), pack.frames,
            CameraMosaicPrimaryAxis::horizontal, columns};
}

int ceilHalf(int value)
{
    return int(std::ceil(value / 2.0));
}

// The largest number of two-column leading tiles that still fits, searched by halving as the
// layout has always done (it is not an optimiser: its answers are what users' mosaics look like).
Pack wideTileSearch(const Packer& packer, int columns, int count, double height)
{
    int hi = count;
    int lo = -1;
    int k = count / 2;
    std::set<int> tried;
    for (;;) {
        tried.insert(k);
        Pack last = packer.pack(columns, k);
        const double m = last.contentHeight;
        bool tooTall = false;
        if (m > height) {
            tooTall = true;
            hi = k;
            k -= ceilHalf(k - std::max(lo, 0));
        } else if (m < height) {
            lo = k;
            k += ceilHalf(hi - k);
        } else {
            return last;
        }
        if (!tried.contains(k))
            continue;
        return tooTall ? packer.pack(columns, k) : last;
    }
}

} // namespace

CameraMosaicLayoutResult CameraMosaicLayoutEngine::layout(const QList<CameraMosaicLayoutItem>& items, const QSizeF& size,
                                                          CameraGroupLayoutMode mode, int groupScale, double displayScale)
{
    if (items.isEmpty() || !(size.width() > 0) || !(size.height() > 0))
        return {size, {}, CameraMosaicPrimaryAxis::horizontal, 1};

    const double scale = std::isfinite(displayScale) && displayScale > 0 ? displayScale : 1.0;
    const Packer packer(items, 0, scale, mode);
    const double width = packer.rounded(size.width());
    const Packer sized(items, width, scale, mode);

    if (mode == CameraGroupLayoutMode::custom) {
        const int columns = std::clamp(groupScale, 1, maximumScale);
        const Pack pack = sized.pack(columns, 0);
        return {QSizeF(width, pack.contentHeight), pack.frames, CameraMosaicPrimaryAxis::horizontal, columns};
    }

    const double height = sized.rounded(size.height());
    for (int columns = 1; columns <= maximumScale; ++columns) {
        Pack pack = sized.pack(columns, 0);
        if (!(height >= pack.contentHeight))
            continue;
        if (columns == 1)
            return result(width, pack, 1);
        return result(width, wideTileSearch(sized, columns, int(items.size()), height), columns);
    }
    return result(width, sized.pack(maximumScale, 0), maximumScale);
}

} // namespace orlentis
