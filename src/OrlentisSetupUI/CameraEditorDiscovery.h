#pragma once

#include "CameraNetwork/LocalNetworkPortScanner.h"
#include "CameraNetwork/LocalPortScanStore.h"
#include "CameraRhombus/RhombusClient.h"
#include "OrlentisEditor/CameraEditorModel.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace orlentis {

class CameraSetupSheet;
class UniFiProtectDiscoveryStore;

// Shows the camera editor's discovery views: the view of the editor's discovery sheet as a
// window-modal sheet over the page, and the view of the current kind for the side panel. A pick
// applies the item to the editor; in a sheet it also closes the sheet. Closing a sheet any other
// way applies nothing. The RTSP scan store belongs to the editor, so the last scan's results
// outlive the views that show them.
class CameraEditorDiscovery : public QObject {
    Q_OBJECT
public:
    struct Options {
        LocalNetworkPortScanner scanner;
        // The organization editor's key check (tests point it at a fake service).
        RhombusClient::Options rhombusClientOptions;
        std::function<void(const QUuid&)> rhombusInvalidate;
        // Consoles found on the network for the UniFi Protect page; without it the page lists the
        // configured consoles only.
        UniFiProtectDiscoveryStore* uniFiDiscovery = nullptr;
        // Stands in for the UniFi Protect page (made with the embedded flag and the selection
        // action); unset, the page is made over the editor's catalogs and connections.
        std::function<QWidget*(bool embedded, std::function<void(const UniFiProtectCameraCandidate&)> onSelect)>
            uniFiProtectView;
    };

    CameraEditorDiscovery(CameraEditorModel* model, QWidget* host);
    CameraEditorDiscovery(CameraEditorModel* model, QWidget* host, Options options);
    ~CameraEditorDiscovery() override;

    // The side panel's discovery content for the current kind; none for attached cameras.
    QWidget* makePanelContent();
    CameraSetupSheet* sheet() const { return m_sheet; }
    LocalPortScanStore& rtspScanStore() { return m_rtspScanStore; }

private:
    QWidget* makeView(CameraEditorModel::EndpointDiscoverySheet which, bool embedded);
    void modelChanged();
    void closeSheet();

    QPointer<CameraEditorModel> m_model;
    QPointer<QWidget> m_host;
    Options m_options;
    LocalPortScanStore m_rtspScanStore;
    QPointer<CameraSetupSheet> m_sheet;
    std::optional<CameraEditorModel::EndpointDiscoverySheet> m_shownSheet;
};

} // namespace orlentis
