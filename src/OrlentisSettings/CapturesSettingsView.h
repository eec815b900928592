#pragma once

#include "CameraCapture/CaptureAsset.h"
#include "OrlentisDesign/ArrangedWidget.h"
#include "OrlentisDesign/CoalescedCall.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace orlentis {

class PhotoCaptureLibrary;
class SettingsRowLabel;
class WorkspaceButton;
class WorkspacePage;

// One waiting capture: its label and "Save to Pictures", side by side when they fit, else the
// button under the label.
class CaptureRow : public ArrangedWidget {
    Q_OBJECT

public:
    static constexpr int kAcrossSpacing = 12;
    static constexpr int kStackedSpacing = 10;

    CaptureRow(const CaptureAsset& asset, bool saving, std::function<void()> save, QWidget* parent = nullptr);

    // "Snapshot · Dec 14, 2026, 09:41" or "Recording · …".
    static QString detail(const CaptureAsset& asset);
    SettingsRowLabel* label() const { return m_label; }
    WorkspaceButton* button() const { return m_button; }
    bool isStacked() const;

    int idealWidth() const override;

protected:
    int arrange(int width, bool apply) const override;
    int minimumWidth() const override;

private:
    SettingsRowLabel* m_label;
    WorkspaceButton* m_button;
};

// The Captures section: the captures that could not be copied to the Pictures folder, with a retry
// for each and for all, the last export message, and a way to the folder itself.
class CapturesSettingsView : public QWidget {
    Q_OBJECT

public:
    using OpenURL = std::function<void(const QUrl&)>;

    // `openURL` opens a folder in the file manager (the desktop's handler when absent).
    explicit CapturesSettingsView(PhotoCaptureLibrary& library, OpenURL openURL = {}, QWidget* parent = nullptr);

    // Makes the album folder when it is missing, then opens it.
    void openPicturesFolder();
    QList<CaptureRow*> rows() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRender();
    void render();

    QPointer<PhotoCaptureLibrary> m_library;
    OpenURL m_openURL;
    WorkspacePage* m_page = nullptr;
    QList<QPointer<QWidget>> m_rendered;
    CoalescedCall m_render{this, [this] { render(); }};
};

} // namespace orlentis
