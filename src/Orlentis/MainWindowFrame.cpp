#include "Orlentis/MainWindowFrame.h"

#include <algorithm>

namespace orlentis {

namespace {

const QString kX = QStringLiteral("x");
const QString kY = QStringLiteral("y");
const QString kWidth = QStringLiteral("width");
const QString kHeight = QStringLiteral("height");
const QString kMaximized = QStringLiteral("maximized");

// Window sizes and places fit comfortably in this; anything beyond is a damaged value.
constexpr std::int64_t kLimit = 1 << 20;

} // namespace

const OfflineDefaultsKey<std::optional<MainWindowFrame>>& MainWindowFrame::storageKey()
{
    static const OfflineDefaultsKey<std::optional<MainWindowFrame>> key(QStringLiteral("mainWindow.frame.v1"));
    return key;
}

MainWindowFrame MainWindowFrame::fitted(const QList<QRect>& screens) const
{
    if (screens.isEmpty())
        return *this;
    const QRect* home = nullptr;
    qint64 overlap = 0;
    for (const QRect& screen : screens) {
        const QRect common = screen.intersected(geometry);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > overlap) {
            overlap = area;
            home = &screen;
        }
    }
    MainWindowFrame result = *this;
    const QRect& screen = home ? *home : screens.first();
    result.geometry.setWidth(std::min(geometry.width(), screen.width()));
    result.geometry.setHeight(std::min(geometry.height(), screen.height()));
    if (!home) {
        result.geometry.moveCenter(screen.center());
        return result;
    }
    // Inside the screen: the right and bottom edges first, so the title bar stays in reach.
    result.geometry.moveRight(std::min(result.geometry.right(), screen.right()));
    result.geometry.moveBottom(std::min(result.geometry.bottom(), screen.bottom()));
    result.geometry.moveLeft(std::max(result.geometry.left(), screen.left()));
    result.geometry.moveTop(std::max(result.geometry.top(), screen.top()));
    return result;
}

QJsonObject MainWindowFrame::toJson() const
{
    return {{kX, geometry.x()},
            {kY, geometry.y()},
            {kWidth, geometry.width()},
            {kHeight, geometry.height()},
            {kMaximized, maximized}};
}

nimbra::json::Decoded<MainWindowFrame> MainWindowFrame::fromJson(const QJsonObject& object)
{
    std::int64_t values[4] = {};
    const QString* keys[4] = {&kX, &kY, &kWidth, &kHeight};
    for (int i = 0; i < 4; ++i) {
        auto value = nimbra::json::requiredInt(object, *keys[i]);
        if (!value)
            return std::unexpected(value.error());
        const bool size = i >= 2;
        if (*value > kLimit || *value < (size ? 1 : -kLimit))
            return std::unexpected(nimbra::json::invalidValue(*keys[i]));
        values[i] = *value;
    }
    auto maximized = nimbra::json::requiredBool(object, kMaximized);
    if (!maximized)
        return std::unexpected(maximized.error());
    return MainWindowFrame{QRect(int(values[0]), int(values[1]), int(values[2]), int(values[3])), *maximized};
}

} // namespace orlentis
