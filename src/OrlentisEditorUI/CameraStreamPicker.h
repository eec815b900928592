#pragma once

#include "CameraPlayback/CameraStreamProbeQueue.h"
#include "OrlentisEditor/CameraStreamOption.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace orlentis {

class CameraStreamCard;

// The camera editor's list of candidate streams: one CameraStreamCard per option, 12 apart, in
// the given order, each showing its probe's state from the editor's probe queue. It starts no
// probes and never chooses by itself: a click emits `selectionChosen`, and the host writes the
// choice into its state and hands the selection back through `setSelection`.
//
// Cards are kept per option id: a new list reuses the card (and its decoded preview) of every id
// it still holds, so a rebuild never loses a picture. The card of option `id` is the child named
// "stream.<id>".
class CameraStreamPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 12;

    explicit CameraStreamPicker(CameraStreamProbeQueue* probes, QWidget* parent = nullptr);

    void setOptions(const QList<CameraStreamOption>& options);
    const QList<CameraStreamOption>& options() const { return m_options; }
    void setSelection(const std::optional<QString>& id);
    const std::optional<QString>& selection() const { return m_selection; }
    // The queue whose states the cards show (the editor's; it may be replaced).
    void setProbes(CameraStreamProbeQueue* probes);

    CameraStreamCard* card(const QString& id) const { return m_cards.value(id); }

Q_SIGNALS:
    // The user clicked the card of `id` (also when it is already the selected one).
    void selectionChosen(const QString& id);

private:
    void refreshStates();

    QPointer<CameraStreamProbeQueue> m_probes;
    QMetaObject::Connection m_probesConnection;
    QList<CameraStreamOption> m_options;
    std::optional<QString> m_selection;
    QHash<QString, CameraStreamCard*> m_cards;
    QVBoxLayout* m_layout = nullptr;
};

} // namespace orlentis
