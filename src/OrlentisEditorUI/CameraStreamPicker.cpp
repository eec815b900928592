#include "OrlentisEditorUI/CameraStreamPicker.h"

#include "OrlentisEditorUI/CameraStreamCard.h"

#include <QSet>
#include <QVBoxLayout>

namespace orlentis {

CameraStreamPicker::CameraStreamPicker(CameraStreamProbeQueue* probes, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("streamPicker"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(kSpacing);
    setProbes(probes);
}

void CameraStreamPicker::setProbes(CameraStreamProbeQueue* probes)
{
    if (m_probes == probes)
        return;
    disconnect(m_probesConnection);
    m_probes = probes;
    if (probes)
        m_probesConnection = connect(probes, &CameraStreamProbeQueue::statesChanged, this, [this] { refreshStates(); });
    refreshStates();
}

void CameraStreamPicker::setOptions(const QList<CameraStreamOption>& options)
{
    if (options == m_options && m_cards.size() == options.size())
        return;
    m_options = options;
    QSet<QString> kept;
    QList<CameraStreamCard*> ordered;
    for (const CameraStreamOption& option : m_options) {
        // Identifiers are distinct in one list; a repeat would share a card, so it is skipped.
        if (kept.contains(option.id))
            continue;
        kept.insert(option.id);
        CameraStreamCard* card = m_cards.value(option.id);
        if (card) {
            if (card->option() != option)
                card->setOption(option);
        } else {
            card = new CameraStreamCard(option, this);
            const QString id = option.id;
            connect(card, &QAbstractButton::clicked, this, [this, id] { Q_EMIT selectionChosen(id); });
            m_cards.insert(id, card);
        }
        ordered.append(card);
    }
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!kept.contains(it.key())) {
            delete it.value();
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    while (m_layout->count() > 0)
        delete m_layout->takeAt(0);
    for (CameraStreamCard* card : ordered)
        m_layout->addWidget(card);
    setSelection(m_selection);
    refreshStates();
}

void CameraStreamPicker::setSelection(const std::optional<QString>& id)
{
    m_selection = id;
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        it.value()->setSelected(id && *id == it.key());
}

void CameraStreamPicker::refreshStates()
{
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        it.value()->setState(m_probes ? m_probes->state(it.key()) : std::nullopt);
}

} // namespace orlentis
