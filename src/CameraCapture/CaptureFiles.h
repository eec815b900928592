#pragma once

#include "CameraCapture/CaptureAsset.h"
#include "CameraCapture/CaptureFailure.h"
#include "Models/CameraSnapshot.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace orlentis {

// The captures folder: one sub-folder per capture, named by its UUID, holding the media file and
// its sidecar. The sidecar's name is the capture's state: "capture.json" while it waits for
// Pictures, "exported.json" once exported, "kept.json" when it stays here on purpose. Operations
// run one at a time and may be called from any thread. Folders are 0700, files 0600.
class CaptureFiles {
public:
    // Where a finished capture goes: to Pictures (listed as waiting until it is there), or nowhere,
    // kept in this folder for good.
    enum class Destination { pictures, folder };

    // Refused at or below this many free bytes on the folder's volume.
    static constexpr std::int64_t kMinimumCapacity = 134'217'728;
    // A camera's name is cut to this many user-perceived characters, then to this many UTF-8 bytes,
    // so that the file name stays within every Linux file system's 255-byte limit.
    static constexpr qsizetype kNameCharacterLimit = 80;
    static constexpr qsizetype kNameByteLimit = 200;
    // Sidecars are read up to this size; a bigger one is not ours.
    static constexpr qint64 kSidecarSizeLimit = 64 * 1024;
    // A capture that the export could not hand over stays in the folder for a later retry.
    static constexpr bool kKeepsFiles = true;

    // Free bytes of the volume holding a path: none when the volume does not say, a failure
    // when it cannot be read.
    using CapacityReader = std::function<std::expected<std::optional<std::int64_t>, CaptureFailure>(const QString&)>;

    // The default folder: $XDG_DATA_HOME/Orlentis/Captures.
    static QString defaultDirectory();
    static CaptureFiles& shared();

    explicit CaptureFiles(std::optional<QString> directory = std::nullopt, CapacityReader capacity = {});
    CaptureFiles(const CaptureFiles&) = delete;
    CaptureFiles& operator=(const CaptureFiles&) = delete;

    const QString& directory() const { return m_directory; }
    // Reserved captures whose media file is not finished yet; memory only.
    QSet<QUuid> inProgress() const;

    std::expected<CaptureAsset, CaptureFailure> reserve(const QString& cameraName, CaptureAsset::Kind kind,
                                                        Destination destination = Destination::pictures);
    // Reserves a photo and writes the JPEG; the capture is complete when this returns.
    std::expected<CaptureAsset, CaptureFailure> stage(const CameraSnapshot& snapshot, const QString& cameraName,
                                                      Destination destination = Destination::pictures);
    void complete(const CaptureAsset& asset);
    // Finished, not exported captures whose media is present (movies with a positive duration),
    // oldest first. Never fails: unreadable entries are skipped.
    std::vector<CaptureAsset> pending();
    // Renames the sidecar to "exported.json"; fails when that is already there.
    std::expected<void, CaptureFailure> markExported(const CaptureAsset& asset);
    // Keeps a capture that waited for Pictures here for good: renames the sidecar to "kept.json",
    // so it is never listed or exported again. Fails when it no longer waits.
    std::expected<void, CaptureFailure> markKept(const CaptureAsset& asset);
    bool isKept(const CaptureAsset& asset) const;
    // Deletes the capture folder with everything in it, never following a symbolic link.
    std::expected<void, CaptureFailure> discard(const CaptureAsset& asset);

    // The camera part of a media file name.
    static QString fileNamePart(QStringView cameraName);
    // The volume's free bytes through statvfs.
    static std::expected<std::optional<std::int64_t>, CaptureFailure> volumeCapacity(const QString& path);
    // A movie's duration in seconds, read with the MP4 demuxer from a local file only.
    static std::optional<double> movieDuration(const QString& path);

private:
    std::expected<CaptureAsset, CaptureFailure> reserveLocked(const QString& cameraName, CaptureAsset::Kind kind,
                                                              Destination destination);
    std::expected<void, CaptureFailure> renameSidecarLocked(const CaptureAsset& asset, const QString& to,
                                                            const QString& failure);
    std::expected<void, CaptureFailure> discardLocked(const CaptureAsset& asset);

    mutable std::mutex m_mutex;
    QString m_directory;
    CapacityReader m_capacity;
    QSet<QUuid> m_inProgress;
};

} // namespace orlentis
