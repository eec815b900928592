#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

namespace orlentis::tools {

// Galleries draw offscreen unless a display is at hand; call before the application object.
inline void drawOffscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The output folder, the first of at most `arguments` arguments, made if missing; none after saying
// why on `err`, with `status` the exit status to return (2 for a wrong call, 1 for a folder that
// cannot be made).
inline std::optional<QString> galleryFolder(const QStringList& args, qsizetype arguments, const char* tool,
                                            QTextStream& err, int& status)
{
    if (args.size() < 2 || args.size() > arguments + 1 || args[1].startsWith(QLatin1Char('-'))) {
        err << "usage: " << tool << " <output folder>\n";
        status = 2;
        return std::nullopt;
    }
    if (!QDir().mkpath(args[1])) {
        err << "could not create " << args[1] << "\n";
        status = 1;
        return std::nullopt;
    }
    return args[1];
}

} // namespace orlentis::tools
