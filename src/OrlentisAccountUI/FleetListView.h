#pragma once

#include "OrlentisDesign/CoalescedCall.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace orlentis {

class AccountModel;
class DesignLabel;
class SettingsNotice;
class SettingsRows;
class WorkspaceButton;

// The devices of the selected organization, for the organization section's "Devices" panel: one
// row per device in the model's order ("No devices yet." when there are none), the next page
// asked for when the last row comes into view, "Couldn't refresh devices" with "Try Again" after a
// failed load, and "Export Fleet CSV". It holds no data: it shows the model's fleet of the
// organization selected in the model, and leaves opening a device and writing the file to the
// section (onOpenDevice, exportRequested).
class FleetListView : public QWidget {
    Q_OBJECT
public:
    FleetListView(AccountModel& model, std::function<void(const QString& deviceID)> onOpenDevice, QWidget* parent = nullptr);

    // The section's own work under way (a folder write, a deployment command): no export meanwhile.
    void setWorking(bool working);

    DesignLabel* emptyLabel() const { return m_empty; }
    SettingsNotice* failureNotice() const { return m_notice; }
    WorkspaceButton* retryButton() const { return m_retry; }
    WorkspaceButton* exportButton() const { return m_export; }
    // The row buttons shown, in order; each carries its device's id in the "deviceID" property.
    QList<QWidget*> rows() const;

Q_SIGNALS:
    // "Export Fleet CSV" was clicked: the section asks for a folder and writes the file.
    void exportRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRefresh();
    void refresh();
    void renderRows();
    void lastRowInView(const QString& deviceID);
    void retry();

    QPointer<AccountModel> m_model;
    std::function<void(const QString&)> m_onOpenDevice;
    bool m_working = false;
    CoalescedCall m_refresh{this, [this] { refresh(); }};
    QVBoxLayout* m_layout;
    DesignLabel* m_empty;
    QWidget* m_rowsHolder;
    QVBoxLayout* m_rowsLayout;
    QPointer<SettingsRows> m_rows;
    QStringList m_rowKeys;
    SettingsNotice* m_notice;
    WorkspaceButton* m_retry;
    WorkspaceButton* m_export;
    // The page last asked for by scrolling (last row and cursor), so one view of the end asks once.
    std::optional<std::pair<QString, QString>> m_pageAsked;
};

} // namespace orlentis
