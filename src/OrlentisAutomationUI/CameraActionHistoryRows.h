#pragma once

#include "Models/CameraActionExecution.h"
#include "Models/CameraRecord.h"
#include "NimbraCore/Date.h"

#include <QHash>
#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace orlentis {

class CameraActionHistoryRow;

// Rows of action runs, latest first (equal times keep the given order), one under the other
// without a container of their own. Each row names the action, the camera ("Removed camera"
// when gone) and the status with a live relative time; a failed or skipped run adds its message
// in two lines at most. Activating a row calls `onSelect` with the run it shows now.
class CameraActionHistoryRows : public QWidget {
    Q_OBJECT
public:
    explicit CameraActionHistoryRows(std::function<void(const CameraActionExecution&)> onSelect = {},
                                     QWidget* parent = nullptr);

    // Shows these runs: a row stays with its run (by id) and is updated in place, rows of runs no
    // longer given are retired and new runs get a row of their own.
    void setHistory(QList<CameraActionExecution> history, const QList<CameraRecord>& cameras);
    // The rows' executions in the order shown.
    const QList<CameraActionExecution>& shownHistory() const { return m_history; }
    QList<QWidget*> rows() const;
    // The clock the relative times read; tests pass a fixed one.
    void setNow(std::function<nimbra::Date()> now);

private:
    void updateTimes();

    std::function<void(const CameraActionExecution&)> m_onSelect;
    QVBoxLayout* m_column = nullptr;
    QList<CameraActionExecution> m_history;
    QList<CameraActionHistoryRow*> m_rows;
    QHash<QUuid, CameraActionHistoryRow*> m_rowsByID;
    std::function<nimbra::Date()> m_now = [] { return nimbra::Date::now(); };
};

} // namespace orlentis
