#pragma once

#include "CameraONVIF/OnvifDiscoveryReader.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLineEdit;
class QVBoxLayout;

namespace orlentis {

class CameraCatalog;
class CameraDiscoveryRow;
class CameraSetupToolbar;
class OnvifDiscoveryStore;
class WorkspaceButton;

// The ONVIF devices WS-Discovery found, to pick one for the camera editor: a count line, one row
// per device (filtered by name or address, in numeric name order) telling how many library
// cameras already use it, and "Search Again". Showing the view starts discovery; closing it does
// not stop it. A pick is handed to `onAdd`; the view neither closes itself nor clears its filter.
class OnvifDiscoveryView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{520, 420};
    static constexpr QSize kIdealSize{580, 520};
    static constexpr int kEmptyStateMinimumHeight = 220;
    // How long a search lasts, after the view shows and after "Search Again": the time cameras
    // take to answer a probe. Then the list, or "No Cameras Found", stands with one "Search Again".
    static constexpr int kSearchingMs = 3000;

    OnvifDiscoveryView(CameraCatalog* catalog, OnvifDiscoveryStore* discovery, bool embedded,
                       std::function<void(const DiscoveredOnvifCamera&)> onAdd, QWidget* parent = nullptr);

    // The devices whose name, else address text, contains the filter (case and diacritics
    // ignored; the text is used as typed), by name in numeric order, stable.
    static QList<DiscoveredOnvifCamera> visibleCameras(const QList<DiscoveredOnvifCamera>& cameras, const QString& searchText);
    // The address text alone, or with " · N camera(s) added" when library cameras use the device.
    static QString detailText(const DiscoveredOnvifCamera& camera, const CameraCatalog* catalog);
    static QString countText(qsizetype count);

    QString searchText() const;
    void setSearchText(const QString& text);
    QList<CameraDiscoveryRow*> rows() const;
    QString countLine() const;
    // "empty", "noMatch" or "list".
    QString state() const;
    QString emptyTitle() const;
    QString emptyError() const;
    int dividerCount() const;
    WorkspaceButton* searchAgainButton() const { return m_searchAgain; }
    // A probe was sent (on showing, or by "Search Again") and its answers are awaited.
    bool isSearching() const;

Q_SIGNALS:
    void dismissRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* emptyState();
    void searchAgain();
    void updateSearchAgain();

    QPointer<CameraCatalog> m_catalog;
    QPointer<OnvifDiscoveryStore> m_discovery;
    bool m_embedded;
    std::function<void(const DiscoveredOnvifCamera&)> m_onAdd;
    CameraSetupToolbar* m_toolbar = nullptr;
    QLineEdit* m_search = nullptr;
    WorkspaceButton* m_searchAgain = nullptr;
    QVBoxLayout* m_body = nullptr;
    QString m_state;
    QTimer m_searching;
};

} // namespace orlentis
