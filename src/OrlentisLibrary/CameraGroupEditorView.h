#pragma once

#include "Models/CameraGroupRecord.h"
#include "Models/CameraRecord.h"
#include "NimbraCore/NimbraLogger.h"

#include <QDialog>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace orlentis {

class CameraGroupCatalog;
class EditorTextField;

// The sheet that creates a camera group or edits one: only its name and which cameras belong to
// it. Tiles of cameras that stay keep their settings; new tiles take the defaults. Save re-reads
// the stored group and changes only those two things, so mosaic edits made meanwhile survive.
class CameraGroupEditorView : public QDialog {
    Q_OBJECT

public:
    CameraGroupEditorView(CameraGroupCatalog& groupCatalog, QList<CameraRecord> cameras,
                          std::optional<CameraGroupRecord> group, std::function<void(const QUuid&)> onSaved,
                          QWidget* parent = nullptr);

    QString name() const;
    void setName(const QString& name);
    const QSet<QUuid>& selectedCameraIDs() const { return m_selected; }

    bool canSave() const;
    // Why Save is off: the sentence its tooltip and accessible description carry.
    std::optional<QString> saveBlocker() const;
    bool isSaving() const { return m_saving; }
    void toggleSelection(const QUuid& cameraID);
    std::optional<QString> selectionDetail(const CameraRecord& camera) const;
    // The group's camera identifiers in tile order: the members that stay, in `entries` order,
    // then newly selected cameras in camera-list order.
    QList<QUuid> orderedCameraIDs(const QList<CameraGroupEntry>& entries) const;
    // Saves unless a save runs; the sheet closes only once the catalog has stored the group.
    QCoro::Task<void> save();

    // The message shown above the buttons after a failed save; empty when none.
    QString errorText() const;
    QPushButton* saveButton() const { return m_saveButton; }

Q_SIGNALS:
    void saveFinished();

private:
    void rebuildRows();
    void updateSaveButton();
    void showError(const QString& message);

    CameraGroupCatalog& m_catalog;
    QList<CameraRecord> m_cameras;
    std::optional<CameraGroupRecord> m_group;
    std::function<void(const QUuid&)> m_onSaved;
    QSet<QUuid> m_selected;
    bool m_saving = false;
    nimbra::NimbraLogger m_logger{QStringLiteral("CameraGroupEditor")};

    EditorTextField* m_nameField = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_nameProblem = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_saveButton = nullptr;
};

} // namespace orlentis
