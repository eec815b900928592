#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace orlentis {

// A saved output of an action run that the run's page may hand to the desktop: a file of ours.
struct ExecutionOutput {
    QString text;      // as the run stored it; identifies the output
    QString localPath; // canonical path of the existing file
    bool operator==(const ExecutionOutput&) const = default;
};

// The outputs of a run that are files under one of `roots`, in stored order. Anything else (not a
// URL, another scheme, a path outside our folders or through a link out of them, a missing file)
// is left out: the history is synced between devices, so its texts are not trusted.
QList<ExecutionOutput> executionOutputs(const QStringList& outputURLs, const QStringList& roots);

// The folders captures are written to: the captures folder and the Pictures album.
QStringList captureRoots();

} // namespace orlentis
