#pragma once

#include "OrlentisDesign/Appearance.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <functional>

namespace orlentis::test {

// Writes PNGs of setup views for people to look at, light and dark, when
// ORLENTIS_SETUP_SCREENSHOTS names a folder (run under QT_SCALE_FACTOR=2 for the 2x set).
inline bool screenshotsWanted()
{
    return qEnvironmentVariableIsSet("ORLENTIS_SETUP_SCREENSHOTS");
}

inline void writeScreenshots(const QString& name, const std::function<QWidget*()>& make, QSize size)
{
    const QString folder = qEnvironmentVariable("ORLENTIS_SETUP_SCREENSHOTS");
    QDir().mkpath(folder);
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Appearance::shared().setColorSchemeOverride(scheme);
        QApplication::setPalette(Appearance::standardPalette(scheme));
        QWidget* widget = make();
        widget->resize(size);
        widget->show();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const QString suffix = scheme == ColorScheme::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
        widget->grab().save(folder + u'/' + name + suffix + QStringLiteral("@") + scale + QStringLiteral("x.png"));
        delete widget;
    }
    Appearance::shared().setColorSchemeOverride(std::nullopt);
}

} // namespace orlentis::test
