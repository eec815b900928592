#pragma once

#include "CameraPersistence/OfflineDefaultsKey.h"
#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QList>
#include <QRect>

#include <optional>

namespace orlentis {

// Where the main window was and how large, kept device-wide so that the next launch opens it as
// the person left it. `geometry` is the window's area without its frame in screen coordinates,
// the size it returns to when no longer maximized. JSON: {"x":…,"y":…,"width":…,"height":…,
// "maximized":bool}. The camera and group windows are not kept: they open at their own size
// where the window manager puts them.
struct MainWindowFrame {
    QRect geometry;
    bool maximized = false;

    // Device-wide: "Orlentis.mainWindow.frame.v1"; nothing stored is the window's own default.
    static const OfflineDefaultsKey<std::optional<MainWindowFrame>>& storageKey();

    // The frame moved onto the screens of now (the available areas, primary first): a screen that
    // has gone, or one smaller than before, must not leave the window out of reach. The window
    // stays on the screen it overlaps most, shrunk to fit it and moved inside it; one that
    // overlaps none is centred on the first.
    MainWindowFrame fitted(const QList<QRect>& screens) const;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<MainWindowFrame> fromJson(const QJsonObject& object);

    bool operator==(const MainWindowFrame&) const = default;
};

} // namespace orlentis
