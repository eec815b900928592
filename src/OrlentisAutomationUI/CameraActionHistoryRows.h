#pragma once

#include "Models/CameraActionDevice.h"
#include "Models/CameraActionExecution.h"
#include "Models/CameraRecord.h"
#include "NimbraCore/Date.h"

#include <QList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace orlentis {

class DesignLabel;

// Rows of action runs, latest first (equal times keep the given order), one under the other
// without a container of their own. Each row names the action, the camera ("Removed camera"
// when gone) and the status with a live relative time; a failed or skipped run adds its message
// in two lines at most. Activating a row calls `onSelect` when given.
class CameraActionHistoryRows : public QWidget {
    Q_OBJECT
public:
    CameraActionHistoryRows(QList<CameraActionExecution> history, QList<CameraRecord> cameras,
                            QList<CameraActionDevice> devices,
                            std::function<void(const CameraActionExecution&)> onSelect = {},
                            QWidget* parent = nullptr);

    // The rows' executions in the order shown.
    const QList<CameraActionExecution>& shownHistory() const { return m_history; }
    QList<QWidget*> rows() const { return m_rows; }
    // The clock the relative times read; tests pass a fixed one.
    void setNow(std::function<nimbra::Date()> now);

private:
    void updateTimes();

    QList<CameraActionExecution> m_history;
    QList<QWidget*> m_rows;
    QList<DesignLabel*> m_timeLabels;
    std::function<nimbra::Date()> m_now = [] { return nimbra::Date::now(); };
};

} // namespace orlentis
