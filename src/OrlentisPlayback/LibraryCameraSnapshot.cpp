#include "OrlentisPlayback/LibraryCameraSnapshot.h"

#include <QBuffer>
#include <QImageReader>

namespace orlentis {

std::optional<LibraryCameraSnapshot> LibraryCameraSnapshot::decode(const std::optional<CameraSnapshot>& snapshot)
{
    if (!snapshot || snapshot->jpegData().isEmpty())
        return std::nullopt;
    QByteArray data = snapshot->jpegData();
    // JPEG only: a stored frame is always one, and no other decoder sees these bytes.
    if (data.size() < 3 || static_cast<unsigned char>(data[0]) != 0xFF || static_cast<unsigned char>(data[1]) != 0xD8
        || static_cast<unsigned char>(data[2]) != 0xFF)
        return std::nullopt;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setAllocationLimit(kAllocationLimitMiB);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > kMaximumSide || size.height() > kMaximumSide)
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return LibraryCameraSnapshot{std::move(image), snapshot->capturedAt()};
}

} // namespace orlentis
