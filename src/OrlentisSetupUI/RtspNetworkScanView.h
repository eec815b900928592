#pragma once

#include "CameraNetwork/LocalPortScanResult.h"
#include "CameraNetwork/LocalPortScanStore.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace orlentis {

class CameraDiscoveryRow;
class CameraSetupSection;
class CameraSetupToolbar;
class WorkspaceButton;

// The page that finds RTSP services on the local IPv4 networks: a port field, the scan's status,
// the services found (each handed back as "rtsp://host:port/") and the networks scanned. It
// drives the caller's scan store, which keeps the results between appearances. A scan starts
// only when the user presses the scan button; leaving the page stops a running one.
class RtspNetworkScanView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{520, 440};
    static constexpr QSize kIdealSize{580, 540};
    static constexpr double kConnectionTimeout = 0.75;
    static constexpr int kMaximumConcurrentProbes = 96;
    static constexpr int kMinimumPrefixLength = 16;
    static constexpr int kMaximumHostsPerNetwork = 2048;

    RtspNetworkScanView(LocalPortScanStore* scanner, bool embedded, std::function<void(const LocalPortScanResult&)> onSelect,
                        std::uint16_t port, QWidget* parent = nullptr);
    ~RtspNetworkScanView() override;

    // The port the field names: decimal digits after an optional "+", 1 to 65535, blanks around
    // it ignored; none otherwise.
    static std::optional<std::uint16_t> scanPort(const QString& text);
    static QString progressText(const LocalPortScanProgress& progress, qsizetype foundCount);
    // The results whose title or address contains the filter, by title (numeric order).
    static QList<LocalPortScanResult> visibleResults(const QList<LocalPortScanResult>& results, const QString& searchText);

    std::optional<std::uint16_t> scanPort() const;
    void startScan();
    void select(const LocalPortScanResult& result);

    QLineEdit* portField() const { return m_port; }
    QLineEdit* searchField() const { return m_search; }
    WorkspaceButton* scanButton() const { return m_scanButton; }
    QString statusText() const;
    QList<CameraDiscoveryRow*> serviceRows() const;
    bool showsServices() const;
    QStringList networkLines() const;

Q_SIGNALS:
    void dismissRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Whether a store change must wait for the page to show again (see scannerChanged).
    bool deferWhileHidden();
    void refreshControls();
    void rebuildStatus();
    void rebuildServices();
    void rebuildNetworks();

    QPointer<LocalPortScanStore> m_scanner;
    bool m_embedded;
    std::function<void(const LocalPortScanResult&)> m_onSelect;
    CameraSetupToolbar* m_toolbar = nullptr;
    QLineEdit* m_search = nullptr;
    QLineEdit* m_port = nullptr;
    WorkspaceButton* m_scanButton = nullptr;
    CameraSetupSection* m_status = nullptr;
    CameraSetupSection* m_services = nullptr;
    CameraSetupSection* m_networks = nullptr;
    QWidget* m_statusContent = nullptr;
    bool m_stale = false;
};

} // namespace orlentis
