#include "OrlentisSetupUI/CameraEditorDiscovery.h"

#include "OrlentisSetupUI/CameraSetupSheet.h"
#include "OrlentisSetupUI/OnvifDiscoveryView.h"
#include "OrlentisSetupUI/RhombusDiscoveryView.h"
#include "OrlentisSetupUI/RtspNetworkScanView.h"
#include "OrlentisSetupUI/UniFiProtectDiscoveryView.h"

namespace orlentis {

namespace {

using Sheet = CameraEditorModel::EndpointDiscoverySheet;

std::optional<Sheet> sheetForKind(CameraConnectionKind kind)
{
    switch (kind) {
    case CameraConnectionKind::onvif: return Sheet::onvif;
    case CameraConnectionKind::rtsp: return Sheet::rtsp;
    case CameraConnectionKind::uniFiProtect: return Sheet::uniFiProtect;
    case CameraConnectionKind::rhombus: return Sheet::rhombus;
    case CameraConnectionKind::attached: return std::nullopt;
    }
    return std::nullopt;
}

QString sheetTitle(Sheet which)
{
    switch (which) {
    case Sheet::onvif: return QStringLiteral("Discover Cameras");
    case Sheet::rtsp: return QStringLiteral("Scan Network");
    case Sheet::uniFiProtect: return QStringLiteral("UniFi Protect");
    case Sheet::rhombus: return QStringLiteral("Rhombus");
    }
    return {};
}

} // namespace

CameraEditorDiscovery::CameraEditorDiscovery(CameraEditorModel* model, QWidget* host)
    : CameraEditorDiscovery(model, host, Options())
{
}

CameraEditorDiscovery::CameraEditorDiscovery(CameraEditorModel* model, QWidget* host, Options options)
    : QObject(host)
    , m_model(model)
    , m_host(host)
    , m_options(std::move(options))
    , m_rtspScanStore(m_options.scanner)
{
    connect(model, &CameraEditorModel::changed, this, &CameraEditorDiscovery::modelChanged);
    modelChanged();
}

CameraEditorDiscovery::~CameraEditorDiscovery()
{
    if (m_sheet)
        delete m_sheet.data();
}

QWidget* CameraEditorDiscovery::makePanelContent()
{
    if (!m_model)
        return nullptr;
    const auto which = sheetForKind(m_model->kind());
    return which ? makeView(*which, true) : nullptr;
}

QWidget* CameraEditorDiscovery::makeView(Sheet which, bool embedded)
{
    const auto& inputs = m_model->inputs();
    QPointer<CameraEditorModel> model = m_model;
    // In a sheet a pick closes the sheet after the apply; in the panel the apply alone moves the
    // panel on. The model may be gone when a view outlives it: nothing is applied then.
    const auto finish = [model, embedded] {
        if (!embedded && model)
            model->setEndpointDiscoverySheet(std::nullopt);
    };
    switch (which) {
    case Sheet::onvif:
        return new OnvifDiscoveryView(inputs.catalog, inputs.onvifDiscovery, embedded,
                                      [model, finish](const DiscoveredOnvifCamera& camera) {
                                          if (!model)
                                              return;
                                          model->applyDiscoveredONVIFCamera(camera);
                                          finish();
                                      });
    case Sheet::rtsp:
        return new RtspNetworkScanView(
            &m_rtspScanStore, embedded,
            [model, finish](const LocalPortScanResult& result) {
                if (!model)
                    return;
                model->applyScannedRTSPService(result);
                finish();
            },
            std::uint16_t(m_model->rtspScanPort()));
    case Sheet::rhombus: {
        RhombusDiscoveryView::Inputs view;
        view.catalog = inputs.catalog;
        view.organizationCatalog = inputs.rhombusCatalog;
        view.embedded = embedded;
        view.onSelect = [model, finish](const RhombusCameraCandidate& candidate) {
            if (!model)
                return;
            model->applyRhombusCamera(candidate);
            finish();
        };
        view.cameraLists = inputs.connections.rhombusCameras;
        view.invalidate = m_options.rhombusInvalidate;
        view.clientOptions = m_options.rhombusClientOptions;
        return new RhombusDiscoveryView(view);
    }
    case Sheet::uniFiProtect: {
        // Without a host's own maker the page is made over the editor's catalogs; without a
        // discovery store it lists the configured consoles only.
        if (!m_options.uniFiProtectView && !inputs.uniFiSystemCatalog)
            return nullptr;
        const auto makeView = m_options.uniFiProtectView
                                  ? m_options.uniFiProtectView
                                  : UniFiProtectDiscoveryView::maker(inputs.catalog, inputs.uniFiSystemCatalog,
                                                                     m_options.uniFiDiscovery ? m_options.uniFiDiscovery
                                                                                              : inputs.uniFiDiscovery,
                                                                     inputs.connections);
        return makeView(embedded, [model, finish](const UniFiProtectCameraCandidate& candidate) {
            if (!model)
                return;
            model->applyUniFiProtectCamera(candidate);
            finish();
        });
    }
    }
    return nullptr;
}

void CameraEditorDiscovery::modelChanged()
{
    if (!m_model)
        return;
    const auto wanted = m_model->endpointDiscoverySheet();
    if (wanted == m_shownSheet && (m_sheet || !wanted))
        return;
    closeSheet();
    m_shownSheet = wanted;
    if (!wanted)
        return;
    QWidget* view = makeView(*wanted, false);
    if (!view) {
        m_shownSheet.reset();
        m_model->setEndpointDiscoverySheet(std::nullopt);
        return;
    }
    QSize minimum = RhombusDiscoveryView::kMinimumSize;
    QSize ideal = RhombusDiscoveryView::kIdealSize;
    if (*wanted == Sheet::onvif) {
        minimum = OnvifDiscoveryView::kMinimumSize;
        ideal = OnvifDiscoveryView::kIdealSize;
    } else if (*wanted == Sheet::rtsp) {
        minimum = RtspNetworkScanView::kMinimumSize;
        ideal = RtspNetworkScanView::kIdealSize;
    }
    m_sheet = CameraSetupSheet::present(m_host, view, sheetTitle(*wanted), minimum, ideal);
    // Any other way out of the sheet (Done, Escape, the window's close) clears the editor's sheet.
    QPointer<CameraEditorModel> model = m_model;
    QPointer<CameraSetupSheet> sheet = m_sheet;
    connect(m_sheet, &QDialog::finished, this, [this, model, sheet] {
        if (m_sheet == sheet) {
            m_sheet = nullptr;
            m_shownSheet.reset();
        }
        if (model && model->endpointDiscoverySheet())
            model->setEndpointDiscoverySheet(std::nullopt);
    });
}

void CameraEditorDiscovery::closeSheet()
{
    if (!m_sheet)
        return;
    QPointer<CameraSetupSheet> sheet = m_sheet;
    m_sheet = nullptr;
    m_shownSheet.reset();
    sheet->reject();
}

} // namespace orlentis
