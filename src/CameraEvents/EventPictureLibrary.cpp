#include "CameraEvents/EventPictureLibrary.h"

namespace orlentis {

namespace {

QCoro::Task<EventPictureLibrary::Outcome> unavailable()
{
    co_return std::unexpected(CaptureFailure(QStringLiteral("Exporting to Pictures is not available.")));
}

QCoro::Task<> nothing()
{
    co_return;
}

} // namespace

EventPictureLibrary EventPictureLibrary::standard()
{
    // Stands in until the application's Pictures export is built: a capture meant for Pictures
    // then stays in the captures folder, waiting for export.
    return {
        [] { return unavailable(); },
        [](CaptureAsset) { return unavailable(); },
        [] { return nothing(); },
    };
}

} // namespace orlentis
