#include "OrlentisAutomation/ExecutionOutputs.h"

#include "CameraCapture/CaptureFiles.h"
#include "CameraCapture/PhotoCaptureLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace orlentis {

namespace {

bool isInside(const QString& path, const QString& root)
{
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return false;
    return path.startsWith(canonicalRoot + QLatin1Char('/'));
}

} // namespace

QList<ExecutionOutput> executionOutputs(const QStringList& outputURLs, const QStringList& roots)
{
    QList<ExecutionOutput> outputs;
    for (const QString& text : outputURLs) {
        const QUrl url(text); // tolerant: a stored path may hold blanks as they are
        if (!url.isValid() || !url.isLocalFile())
            continue;
        const QFileInfo file(url.toLocalFile());
        const QString canonical = file.canonicalFilePath(); // empty when missing; links resolved
        if (canonical.isEmpty() || !QFileInfo(canonical).isFile())
            continue;
        if (std::any_of(roots.cbegin(), roots.cend(), [&](const QString& root) { return isInside(canonical, root); }))
            outputs.append({text, canonical});
    }
    return outputs;
}

QStringList captureRoots()
{
    return {CaptureFiles::defaultDirectory(), PhotoCaptureLibrary::picturesFolder()};
}

} // namespace orlentis
