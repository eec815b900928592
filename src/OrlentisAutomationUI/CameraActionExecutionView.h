#pragma once

#include "OrlentisDesign/WorkspacePage.h"

#include "Models/CameraActionDevice.h"
#include "Models/CameraActionExecution.h"
#include "Models/CameraRecord.h"

#include <QHash>
#include <QStringList>

#include <functional>

class QUrl;
class QVBoxLayout;

namespace orlentis {

class DesignLabel;
class WorkspacePageHeader;
class WorkspacePill;

// The page of one action run: its status, message, camera and device, and for each saved
// capture of ours "Open saved capture", "Show in Files" and "Copy Path", each followed by a line
// that says what it did or why it could not. A publish of the run updates the page in place.
class CameraActionExecutionView final : public WorkspacePage {
    Q_OBJECT
public:
    // How "Show in Files" went: the file manager shows the file, only its folder could be opened,
    // or nothing opened.
    enum class Reveal { selected, folderOpened, failed };

    // What the page asks of the desktop; `standard()` (the default) asks the desktop itself.
    struct Desktop {
        // Opens the file in the application the desktop picks; false when none opened it.
        std::function<bool(const QUrl& file)> open;
        // Shows the file in the file manager; `done` is told how, possibly later.
        std::function<void(const QString& path, std::function<void(Reveal)> done)> reveal;
        // Puts the text on the clipboard; false when the clipboard did not take it.
        std::function<bool(const QString& text)> copy;

        static Desktop standard();
    };

    static inline const QString kOpenFailedText = QStringLiteral("No application could open the capture.");
    static inline const QString kMissingText = QStringLiteral("The capture is no longer at this path.");
    static inline const QString kShownText = QStringLiteral("Showed the capture in Files.");
    static inline const QString kFolderOpenedText = QStringLiteral("Opened the folder that holds the capture.");
    static inline const QString kShowFailedText = QStringLiteral("No file manager could show the capture.");
    static inline const QString kCopiedText = QStringLiteral("Copied the path of the capture.");
    static inline const QString kCopyFailedText = QStringLiteral("The clipboard did not take the path.");

    CameraActionExecutionView(CameraActionExecution execution, QList<CameraRecord> cameras,
                              QList<CameraActionDevice> devices, std::function<void()> onBack,
                              QStringList captureRoots, Desktop desktop = Desktop::standard(), QWidget* parent = nullptr);

    const CameraActionExecution& execution() const { return m_execution; }
    // The same run as published again (or the library's cameras changed): the widgets shown
    // take the new values; an output's row, with what it last said, stays while the run lists it.
    void update(CameraActionExecution execution, QList<CameraRecord> cameras, QList<CameraActionDevice> devices);

private:
    struct OutputRow {
        QWidget* row = nullptr;
        DesignLabel* status = nullptr;
    };
    OutputRow makeOutputRow(const QString& path);
    static void say(DesignLabel* status, const QString& text);

    CameraActionExecution m_execution;
    QStringList m_captureRoots;
    Desktop m_desktop;
    WorkspacePageHeader* m_header = nullptr;
    WorkspacePill* m_pill = nullptr;
    DesignLabel* m_message = nullptr;
    DesignLabel* m_camera = nullptr;
    DesignLabel* m_device = nullptr;
    QVBoxLayout* m_outputs = nullptr;
    // Keyed by the output's stored text.
    QHash<QString, OutputRow> m_rows;
};

} // namespace orlentis
