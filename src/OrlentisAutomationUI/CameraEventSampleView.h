#pragma once

#include "Models/CameraEvent.h"
#include "OrlentisAutomation/CameraEventsPresentation.h"
#include "OrlentisShellSeams/WorkspacePages.h"

#include <functional>

class QLineEdit;
class QPlainTextEdit;

namespace orlentis {

class WorkspaceButton;
class WorkspacePanel;

// The page of one recorded event: its phase, whether it may run actions, the camera's own time,
// every field path of its context with the value (at most 512 rows, filtered by a path search)
// and on request the message as received, read-only. It works on its own copy of the event.
class CameraEventSampleView final : public HostedPage {
    Q_OBJECT

public:
    CameraEventSampleView(CameraEvent event, QString cameraName, std::function<void()> onBack,
                          QWidget* parent = nullptr);

    void setSearch(const QString& search);
    // The rows shown now, in order.
    QList<QWidget*> shownRows() const;

private:
    CameraEvent m_event;
    QString m_cameraName;
    QList<automation::SampleField> m_fields;
    QList<QWidget*> m_rows;
    QLineEdit* m_search = nullptr;
    WorkspaceButton* m_rawButton = nullptr;
    WorkspacePanel* m_rawPanel = nullptr;
    QPlainTextEdit* m_raw = nullptr;
};

} // namespace orlentis
