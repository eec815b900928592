#include "VideoFixtures.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace orlentis::test {

std::optional<QString> makeQuadrantClip(const QString& folder, const ClipRecipe& recipe)
{
    const auto& colours = recipe.grey ? kGreyQuadrants : kColourQuadrants;
    const auto name = [](QRgb rgb) { return QStringLiteral("0x%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0')); };
    const int w = recipe.width / 2, h = recipe.height / 2;
    const QString source = QStringLiteral("color=c=%1:s=%2x%3:r=10:d=%4,format=rgb24,"
                                          "drawbox=x=%5:y=0:w=%5:h=%6:color=%7:t=fill,"
                                          "drawbox=x=0:y=%6:w=%5:h=%6:color=%8:t=fill,"
                                          "drawbox=x=%5:y=%6:w=%5:h=%6:color=%9:t=fill,"
                                          "scale=out_color_matrix=bt709:out_range=tv,format=")
                               .arg(name(colours[0]))
                               .arg(recipe.width)
                               .arg(recipe.height)
                               .arg(recipe.seconds)
                               .arg(w)
                               .arg(h)
                               .arg(name(colours[1]), name(colours[2]), name(colours[3]))
        + recipe.pixelFormat;
    const QString path = folder + u'/' + recipe.name + QStringLiteral(".mp4");
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                          QStringLiteral("lavfi"), QStringLiteral("-i"), source};
    arguments += recipe.encoder;
    arguments += {QStringLiteral("-colorspace"), QStringLiteral("bt709"), QStringLiteral("-color_primaries"),
                  QStringLiteral("bt709"), QStringLiteral("-color_trc"), QStringLiteral("bt709"),
                  QStringLiteral("-color_range"), QStringLiteral("tv"), path};
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg failed for " << recipe.name.toStdString() << ": "
                      << ffmpeg.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return path;
}

std::array<QRgb, 4> quadrantColours(const QImage& image)
{
    const int w = image.width(), h = image.height();
    return {image.pixel(w / 4, h / 4), image.pixel(3 * w / 4, h / 4), image.pixel(w / 4, 3 * h / 4),
            image.pixel(3 * w / 4, 3 * h / 4)};
}

int colourDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

std::vector<VectorWidth> runnableVectorWidths()
{
    std::vector<VectorWidth> widths{VectorWidth::none};
    if (widestVectorWidth() != VectorWidth::none)
        widths.push_back(VectorWidth::ssse3);
    if (widestVectorWidth() == VectorWidth::avx2)
        widths.push_back(VectorWidth::avx2);
    return widths;
}

} // namespace orlentis::test
