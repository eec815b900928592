#include "OrlentisAutomation/ActionEditorModel.h"

#include "OrlentisAutomation/ActionPreviewSamples.h"
#include "OrlentisAutomation/ActionValidation.h"

#include "CameraAutomation/EventActionTemplate.h"
#include "NimbraCore/Json.h"

#include <QStringDecoder>
#include <QTimer>

namespace orlentis {

ActionEditorModel::ActionEditorModel(CameraAutomationCatalog* catalog, QList<CameraRecord> cameras,
                                     CameraActionDefinition action, std::function<void()> onClose, QObject* parent)
    : QObject(parent)
    , m_catalog(catalog)
    , m_cameras(std::move(cameras))
    , m_onClose(std::move(onClose))
    , m_originalAction(action)
    , m_originalHeaders(headerRows(action.requestHeaders))
    , m_action(std::move(action))
    , m_headers(m_originalHeaders)
{
    Q_ASSERT(m_catalog);
    m_showingTypeChoices = !isExistingAction();
    const auto refresh = [this] { Q_EMIT changed(); };
    connect(m_catalog, &CameraAutomationCatalog::actionsChanged, this, refresh);
    connect(m_catalog, &CameraAutomationCatalog::assignmentsChanged, this, refresh);
    connect(m_catalog, &CameraAutomationCatalog::rulesChanged, this, refresh);
    connect(m_catalog, &CameraAutomationCatalog::learnedTypesChanged, this, refresh);
}

void ActionEditorModel::publish()
{
    const bool unsaved = hasUnsavedChanges();
    Q_EMIT changed();
    if (unsaved != m_lastUnsaved) {
        m_lastUnsaved = unsaved;
        Q_EMIT unsavedChangesChanged(unsaved);
    }
}

void ActionEditorModel::edit(const std::function<void(CameraActionDefinition&)>& change)
{
    CameraActionDefinition edited = m_action;
    change(edited);
    if (edited == m_action)
        return;
    m_action = std::move(edited);
    publish();
}

void ActionEditorModel::selectKind(CameraActionKind kind)
{
    m_action.kind = kind;
    m_showingAdvanced = false;
    if (isExistingAction())
        m_showingTypeChoices = false;
    publish();
}

void ActionEditorModel::addHeader()
{
    m_headers.append(ActionHeaderEntry{});
    publish();
}

void ActionEditorModel::removeHeader(const QUuid& id)
{
    m_headers.removeIf([&](const ActionHeaderEntry& row) { return row.id == id; });
    publish();
}

void ActionEditorModel::setHeaderName(const QUuid& id, const QString& name)
{
    for (auto& row : m_headers) {
        if (row.id == id)
            row.name = name;
    }
    publish();
}

void ActionEditorModel::setHeaderValue(const QUuid& id, const QString& value)
{
    for (auto& row : m_headers) {
        if (row.id == id)
            row.value = value;
    }
    publish();
}

bool ActionEditorModel::isExistingAction() const
{
    if (!m_catalog)
        return false;
    const auto& actions = m_catalog->actions();
    return std::any_of(actions.cbegin(), actions.cend(),
                       [&](const CameraActionDefinition& stored) { return stored.id == m_action.id; });
}

bool ActionEditorModel::hasUnsavedChanges() const
{
    return m_action != m_originalAction || m_headers != m_originalHeaders;
}

std::optional<QString> ActionEditorModel::validationMessage() const
{
    return actionValidationMessage(m_action, m_headers);
}

std::optional<QString> ActionEditorModel::nameProblem() const
{
    return actionNameProblem(m_action.name);
}

bool ActionEditorModel::showsValidationMessage() const
{
    return validationMessage() && !m_action.name.isEmpty() && !nameProblem();
}

QString ActionEditorModel::title() const
{
    return isExistingAction() ? QStringLiteral("Edit action") : QStringLiteral("Create an action");
}

QString ActionEditorModel::saveTitle() const
{
    return m_saving ? QStringLiteral("Saving\u2026") : QStringLiteral("Save action");
}

void ActionEditorModel::setShowingTypeChoices(bool showing)
{
    if (showing == m_showingTypeChoices)
        return;
    m_showingTypeChoices = showing;
    publish();
}

void ActionEditorModel::setShowingAdvanced(bool showing)
{
    if (showing == m_showingAdvanced)
        return;
    m_showingAdvanced = showing;
    publish();
}

QString ActionEditorModel::advancedSummary(CameraActionKind kind)
{
    switch (kind) {
    case CameraActionKind::snapshot: return QStringLiteral("Additional options");
    case CameraActionKind::recording: return QStringLiteral("Camera audio");
    case CameraActionKind::url: return QStringLiteral("Headers, retries, and request timeout");
    case CameraActionKind::speech: return QStringLiteral("Voice and volume");
    }
    return {};
}

void ActionEditorModel::setSampleID(const std::optional<QUuid>& id)
{
    if (id == m_sampleID)
        return;
    m_sampleID = id;
    publish();
}

QList<CameraEvent> ActionEditorModel::samples() const
{
    return m_catalog ? ActionPreviewSamples::samples(m_catalog->learnedTypes()) : QList<CameraEvent>{};
}

EventValue ActionEditorModel::previewContext() const
{
    return ActionPreviewSamples::previewContext(m_catalog ? m_catalog->learnedTypes() : QList<LearnedCameraEventType>{},
                                                m_cameras, m_sampleID);
}

QStringList ActionEditorModel::previewFields() const
{
    return previewContext().fieldPaths();
}

std::expected<QString, QString> ActionEditorModel::speechPreview() const
{
    const auto rendered = EventActionTemplate::render(m_action.speechText, previewContext());
    if (!rendered)
        return std::unexpected(rendered.error().message);
    return *rendered;
}

std::optional<QString> ActionEditorModel::urlPreview() const
{
    const auto rendered = EventActionTemplate::renderURL(m_action.requestURL, previewContext());
    if (!rendered)
        return std::nullopt;
    return rendered->toString(QUrl::FullyEncoded);
}

std::optional<QString> ActionEditorModel::urlWarning() const
{
    return actionURLWarning(m_action.requestURL, previewContext());
}

std::optional<QString> ActionEditorModel::bodyPreview() const
{
    if (m_action.requestBodyTemplate.isEmpty())
        return QStringLiteral("The complete event will be sent.");
    const auto rendered = EventActionTemplate::renderJSON(m_action.requestBodyTemplate, previewContext());
    if (!rendered)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(*rendered);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> ActionEditorModel::bodyError() const
{
    const QString& body = m_action.requestBodyTemplate;
    if (body.isEmpty())
        return std::nullopt;
    const QByteArray bytes = body.toUtf8();
    const auto json = bytes.size() <= EventActionTemplate::kJsonTemplateByteLimit ? nimbra::json::parse(bytes)
                                                                                   : nimbra::json::Decoded<QJsonValue>{};
    if (bytes.size() > EventActionTemplate::kJsonTemplateByteLimit || !json || !EventValue::fromJson(*json))
        return QStringLiteral("Enter valid JSON. Templates must be inside string values.");
    const auto rendered = EventActionTemplate::renderJSON(body, previewContext());
    if (!rendered)
        return rendered.error().message;
    return std::nullopt;
}

bool ActionEditorModel::showsPreviewEventPanel() const
{
    return m_action.requestMethod == u"GET" || m_action.requestMethod == u"HEAD";
}

QList<CameraActionAssignment> ActionEditorModel::assignments() const
{
    QList<CameraActionAssignment> found;
    if (!m_catalog)
        return found;
    for (const auto& assignment : m_catalog->assignments()) {
        if (assignment.actionID == m_action.id)
            found.append(assignment);
    }
    return found;
}

QList<ActionEditorModel::AssignmentRow> ActionEditorModel::assignmentRows() const
{
    QList<AssignmentRow> rows;
    for (const auto& assignment : assignments()) {
        const auto& rules = m_catalog->rules();
        const auto rule = std::find_if(rules.cbegin(), rules.cend(),
                                       [&](const CameraEventRule& candidate) { return candidate.id == assignment.ruleID; });
        if (rule != rules.cend())
            rows.append({ActionPreviewSamples::cameraName(rule->cameraID, m_cameras), rule->name});
    }
    return rows;
}

void ActionEditorModel::save()
{
    if (m_saving || m_closed || validationMessage() || !m_catalog)
        return;
    m_saving = true;
    m_action.name = m_action.name.trimmed();
    m_action.requestHeaders = headerDictionary(m_headers);
    const quint64 generation = ++m_generation;
    publish();
    // The write runs from the event loop so the page shows "Saving…" first; its own outcome, not
    // the catalog's last error, decides whether the editor closes.
    QTimer::singleShot(0, this, [this, generation, action = m_action] {
        if (generation != m_generation || m_closed || !m_catalog)
            return;
        finishSave(generation, m_catalog->upsertAction(action));
    });
}

void ActionEditorModel::finishSave(quint64 generation, const CameraAutomationCatalog::EditResult& result)
{
    if (generation != m_generation || m_closed)
        return;
    m_saving = false;
    if (!result) {
        m_error = result.error().sentence(QStringLiteral("The action"));
        publish();
        return;
    }
    close();
}

void ActionEditorModel::cancel()
{
    if (m_closed)
        return;
    if (!hasUnsavedChanges()) {
        close();
        return;
    }
    m_showingDiscardConfirmation = true;
    publish();
}

void ActionEditorModel::keepEditing()
{
    if (!m_showingDiscardConfirmation)
        return;
    m_showingDiscardConfirmation = false;
    publish();
}

void ActionEditorModel::discardChanges()
{
    m_showingDiscardConfirmation = false;
    close();
}

void ActionEditorModel::close()
{
    if (m_closed)
        return;
    m_closed = true;
    // A save still queued is dropped with its generation.
    ++m_generation;
    m_saving = false;
    if (m_lastUnsaved) {
        m_lastUnsaved = false;
        Q_EMIT unsavedChangesChanged(false);
    }
    Q_EMIT changed();
    if (m_onClose)
        m_onClose();
}

} // namespace orlentis
