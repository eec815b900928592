#pragma once

#include "OrlentisDesign/CoalescedCall.h"
#include "OrlentisSettings/AutoStartPickerModel.h"

#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QLineEdit;
class QVBoxLayout;

namespace orlentis {

class DesignLabel;
class WorkspaceButton;

// The Auto Start sheet: "Done", the search field, the kind selector and the list (Off, then the
// groups, then the cameras, or an empty state). Every choice stores and closes the sheet.
class AutoStartPickerView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 460;
    static constexpr int kMinimumHeight = 440;

    // `dismiss` closes the sheet.
    AutoStartPickerView(AutoStartPreferences& preferences, CameraCatalog& cameras, CameraGroupCatalog& groups,
                        std::function<void()> dismiss, QWidget* parent = nullptr);

    AutoStartPickerModel& model() { return *m_model; }
    QLineEdit* searchField() const { return m_search; }
    QWidget* clearButton() const { return m_clear; }
    QWidget* list() const { return m_list; }

    QSize sizeHint() const override { return {560, 620}; }

private:
    void scheduleRender();
    void render();
    QWidget* makeEntry(const std::optional<AutoStartTarget>& target, const QString& name, const QString& detail,
                       const QString& symbol);

    AutoStartPickerModel* m_model;
    QLineEdit* m_search = nullptr;
    QWidget* m_clear = nullptr;
    QButtonGroup* m_kinds = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QList<QPointer<QWidget>> m_rendered;
    CoalescedCall m_render{this, [this] { render(); }};
};

} // namespace orlentis
