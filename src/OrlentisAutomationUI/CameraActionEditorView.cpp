#include "OrlentisAutomationUI/CameraActionEditorView.h"

#include "OrlentisAutomationUI/ActionDurationControl.h"
#include "OrlentisAutomationUI/ActionTemplateEditor.h"
#include "OrlentisAutomationUI/ChoiceItems.h"

#include "OrlentisAutomation/ActionPreviewSamples.h"
#include "OrlentisAutomation/AutomationTexts.h"

#include "CameraAutomation/SpeechVoiceList.h"
#include "CameraSupport/TypedName.h"
#include "Models/CameraActionTimeout.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ChoiceAccessible.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/DialogKeys.h"
#include "OrlentisDesign/ExpanderAccessible.h"
#include "OrlentisDesign/LibraryCardSurface.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SymbolView.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspaceIcon.h"
#include "OrlentisDesign/WorkspacePage.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisDesign/WorkspacePanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace orlentis {

namespace {

constexpr int kMainMinimum = 500;
constexpr int kSideWidth = 310;
constexpr int kColumnSpacing = 24;
const QStringList kMethods{"POST", "PUT", "PATCH", "GET", "DELETE", "HEAD"};

struct KindFace {
    QString symbol;
    QString description;
};

KindFace face(CameraActionKind kind)
{
    switch (kind) {
    case CameraActionKind::snapshot: return {QStringLiteral("camera"), QStringLiteral("Capture a fresh image.")};
    case CameraActionKind::recording: return {QStringLiteral("record.circle"), QStringLiteral("Keep a video of the event.")};
    case CameraActionKind::url: return {QStringLiteral("link"), QStringLiteral("Send event data to a service.")};
    case CameraActionKind::speech: return {QStringLiteral("speaker.wave.2"), QStringLiteral("Announce a message aloud.")};
    }
    return {};
}

DesignLabel* caption(const QString& text)
{
    auto* label = new DesignLabel(text, TextStyle::caption);
    label->setForeground(Foreground::secondary);
    label->setWrapping(true);
    return label;
}

DesignLabel* heading(const QString& text)
{
    auto* label = new DesignLabel(text, TextStyle::subheadline);
    label->setTextStyle(TextStyle::subheadline, QFont::Medium);
    return label;
}

DesignLabel* notice(const QString& name, const QColor& color)
{
    auto* label = new DesignLabel(QString(), TextStyle::callout);
    label->setObjectName(name);
    label->setColor(color);
    label->setWrapping(true);
    label->hide();
    return label;
}

void setShown(DesignLabel* label, const std::optional<QString>& text)
{
    if (!label)
        return;
    label->setVisible(text.has_value());
    if (text && label->text() != *text)
        label->setText(*text);
}

void setFieldText(QLineEdit* field, const QString& text)
{
    if (field && field->text() != text) {
        const QSignalBlocker blocker(field);
        field->setText(text);
    }
}

// A choice drawn as a tile: a card (kinds) or a tinted rounded box (destinations), its face laid
// out by the caller. Its size follows its face.
class OptionTile final : public QAbstractButton {
public:
    enum class Look { card, tint, plain };

    OptionTile(Look look, bool selected, QWidget* parent = nullptr)
        : QAbstractButton(parent)
        , m_look(look)
    {
        setCheckable(true);
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
        // A kind or a destination is one choice of several; the plain look opens a section.
        if (look != Look::plain)
            ChoiceAccessible::adopt(*this);
    }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return layout() ? layout()->totalHeightForWidth(width) : -1; }
    void faceAdded()
    {
        for (QWidget* child : findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // A chosen kind or destination stays chosen when pressed again (Space included), as its mark
    // shows; only the plain look is a toggle.
    void nextCheckState() override
    {
        if (m_look == Look::plain)
            QAbstractButton::nextCheckState();
        else
            setChecked(true);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = QRectF(rect()).adjusted(1, 1, -1, -1);
        const ColorScheme scheme = Appearance::shared().colorScheme();
        QColor accent = LibraryPalette::accent();
        if (m_look == Look::card) {
            LibraryCardSurface::paintFill(painter, bounds, scheme);
            LibraryCardSurface::paintBorder(painter, bounds, scheme, Appearance::shared().contrast(), palette());
            if (isChecked()) {
                accent.setAlphaF(0.8f);
                painter.setPen(QPen(accent, 2));
                painter.drawPath(LibraryCardSurface::outline(bounds));
            }
        } else if (m_look == Look::tint) {
            accent.setAlphaF(isChecked() ? 0.09f : 0.035f);
            QPainterPath path;
            path.addRoundedRect(bounds, 12, 12);
            painter.fillPath(path, accent);
        }
        if (hasFocus()) {
            QColor focus = LibraryPalette::accent();
            painter.setPen(QPen(focus, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(bounds.adjusted(2, 2, -2, -2), 12, 12);
        }
    }

private:
    Look m_look;
};

QWidget* divider()
{
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Appearance::shared().separator());
    line->setPalette(palette);
    return line;
}

} // namespace

ActionEditorForm::ActionEditorForm(ActionEditorModel* model, VoiceSource voices, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_voices(voices ? std::move(voices)
                      : VoiceSource([](QObject* context, std::function<void(const VoiceListing&)> ready) {
                            SpeechVoiceList::shared().request(context, std::move(ready));
                        }))
{
    setObjectName(QStringLiteral("actionEditor.form"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(m_model, &ActionEditorModel::changed, this, [this] {
        if (structureKey() != m_builtKey)
            scheduleRebuild();
        else
            refresh();
    });
    rebuild();
}

QString ActionEditorForm::structureKey() const
{
    const auto& action = m_model->action();
    QStringList parts{rawValue(action.kind), QString::number(m_model->showingTypeChoices()),
                      QString::number(m_model->isExistingAction()), QString::number(m_model->showingAdvanced()),
                      QString::number(m_model->showsPreviewEventPanel())};
    for (const auto& row : m_model->headers())
        parts.append(row.id.toString());
    for (const auto& row : m_model->assignmentRows())
        parts.append(row.cameraName + u'/' + row.ruleName);
    parts.append(QString::number(m_model->assignments().size()));
    // Samples and the destination are values: the pickers and tiles show them in place, so a new
    // event never takes the field being typed in away.
    return parts.join(u'|');
}

void ActionEditorForm::scheduleRebuild()
{
    // Never from inside the handler of a control the rebuild deletes.
    m_rebuild.schedule();
}

void ActionEditorForm::rebuild()
{
    m_builtKey = structureKey();
    m_samplePickers.clear();
    m_destinations.clear();
    // The control with focus is about to go: hiding it would hand focus to the next control of
    // the window (Cancel, or the toolbar), where the next Space or Enter would act. The form holds
    // it until the same control of the new body can take it.
    if (QWidget* focused = QApplication::focusWidget(); m_body && focused && m_body->isAncestorOf(focused)) {
        m_pendingFocus = PendingFocus{focused->objectName(),
                                      m_body->findChildren<QWidget*>(focused->objectName()).indexOf(focused)};
        setFocus(Qt::OtherFocusReason);
    }
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    column->addWidget(buildTypeSection());
    m_columns = new QBoxLayout(QBoxLayout::LeftToRight);
    m_columns->setSpacing(kColumnSpacing);
    m_columns->addWidget(buildMainColumn(), 1, Qt::AlignTop);
    m_columns->addWidget(buildSideColumn(), 0, Qt::AlignTop);
    column->addLayout(m_columns);
    m_layout->addWidget(m_body);
    // Shown now, not a turn later: the page must not shrink for a moment and drop its scroll
    // position, or "Advanced" would jump away from the pointer that opened it.
    m_body->show();
    updateColumns();
    refresh();
    if (m_pendingFocus) {
        // A turn later: the new body's controls show from the event loop.
        QMetaObject::invokeMethod(this, [this] { restoreFocus(); }, Qt::QueuedConnection);
    }
}

void ActionEditorForm::restoreFocus()
{
    if (!m_pendingFocus)
        return;
    const PendingFocus pending = *std::exchange(m_pendingFocus, std::nullopt);
    // Focus that moved on meanwhile stays where it went.
    if (window()->focusWidget() != this)
        return;
    const auto usable = [this](QWidget* widget) {
        return widget && widget->isVisibleTo(this) && widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus;
    };
    const QList<QWidget*> same =
        pending.name.isEmpty() ? QList<QWidget*>() : m_body->findChildren<QWidget*>(pending.name);
    QWidget* next = pending.index >= 0 && pending.index < same.size() ? same[pending.index] : nullptr;
    // "Change type" gone: the chosen kind's tile, else the form's first field.
    if (!usable(next))
        next = m_body->findChild<QWidget*>(QStringLiteral("actionEditor.kind.") + rawValue(m_model->action().kind));
    if (!usable(next))
        next = m_name;
    if (usable(next))
        next->setFocus(Qt::OtherFocusReason);
}

void ActionEditorForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateColumns();
}

void ActionEditorForm::updateColumns()
{
    if (m_kindGrid) {
        // One row when every card gets 160, else two columns.
        const bool oneRow = width() >= 4 * 160 + 3 * 14;
        for (int i = 0; i < m_kindCards.size(); ++i) {
            if (QWidget* card = m_kindCards[i]) {
                m_kindGrid->removeWidget(card);
                m_kindGrid->addWidget(card, oneRow ? 0 : i / 2, oneRow ? i : i % 2);
            }
        }
        for (int column = 0; column < 4; ++column)
            m_kindGrid->setColumnStretch(column, column < (oneRow ? 4 : 2) ? 1 : 0);
    }
    if (!m_columns)
        return;
    const bool sideBySide = width() >= kMainMinimum + kColumnSpacing + kSideWidth;
    m_columns->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (QWidget* side = m_body ? m_body->findChild<QWidget*>(QStringLiteral("actionEditor.sideColumn")) : nullptr) {
        if (sideBySide)
            side->setFixedWidth(kSideWidth);
        else
            side->setMaximumWidth(QWIDGETSIZE_MAX), side->setMinimumWidth(0);
    }
}

QWidget* ActionEditorForm::buildTypeSection()
{
    m_kindGrid = nullptr;
    m_kindCards.clear();
    const auto& action = m_model->action();
    if (m_model->isExistingAction() && !m_model->showingTypeChoices()) {
        auto* card = new WorkspacePanel(QString());
        card->setObjectName(QStringLiteral("actionEditor.typeCard"));
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(14);
        layout->addWidget(new WorkspaceIcon(face(action.kind).symbol, LibraryPalette::accent(), 42));
        auto* text = new QVBoxLayout;
        text->setSpacing(5);
        auto* title = new DesignLabel(orlentis::title(action.kind), TextStyle::headline);
        title->setObjectName(QStringLiteral("actionEditor.typeTitle"));
        text->addWidget(title);
        text->addWidget(caption(face(action.kind).description));
        layout->addLayout(text, 1);
        auto* change = new WorkspaceButton(QStringLiteral("Change type"), WorkspaceButtonRole::standard);
        change->setObjectName(QStringLiteral("actionEditor.changeType"));
        connect(change, &QAbstractButton::clicked, m_model, [model = m_model] { model->setShowingTypeChoices(true); });
        layout->addWidget(change);
        card->addWidget(row);
        return card;
    }
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("actionEditor.typeChoices"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->addWidget(new DesignLabel(QStringLiteral("What should happen?"), TextStyle::headline));
    header->addStretch(1);
    if (m_model->isExistingAction()) {
        auto* done = new WorkspaceButton(QStringLiteral("Done"), WorkspaceButtonRole::link);
        done->setObjectName(QStringLiteral("actionEditor.typeDone"));
        connect(done, &QAbstractButton::clicked, m_model, [model = m_model] { model->setShowingTypeChoices(false); });
        header->addWidget(done);
    }
    column->addLayout(header);
    auto* kinds = new QWidget;
    kinds->setObjectName(QStringLiteral("actionEditor.kinds"));
    ChoiceAccessible::adoptGroup(*kinds, QStringLiteral("What should happen?"));
    auto* grid = new QGridLayout(kinds);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(14);
    m_kindGrid = grid;
    m_kindCards.clear();
    for (const CameraActionKind kind : kAllCameraActionKinds) {
        const bool selected = kind == action.kind;
        auto* card = new OptionTile(OptionTile::Look::card, selected);
        card->setObjectName(QStringLiteral("actionEditor.kind.") + rawValue(kind));
        card->setAccessibleName(orlentis::title(kind));
        card->setMinimumHeight(116);
        auto* face = new QVBoxLayout(card);
        face->setContentsMargins(20, 20, 20, 20);
        face->setSpacing(14);
        auto* top = new QHBoxLayout;
        top->addWidget(new WorkspaceIcon(orlentis::face(kind).symbol, LibraryPalette::accent(), 42));
        top->addStretch(1);
        auto* mark = new SymbolView(selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), TextStyle::title3);
        QColor markColor = selected ? LibraryPalette::accent() : Appearance::shared().foreground(Foreground::secondary);
        if (!selected)
            markColor.setAlphaF(0.35f);
        mark->setColor(markColor);
        top->addWidget(mark, 0, Qt::AlignTop);
        face->addLayout(top);
        auto* text = new QVBoxLayout;
        text->setSpacing(6);
        text->addWidget(new DesignLabel(orlentis::title(kind), TextStyle::headline));
        text->addWidget(caption(orlentis::face(kind).description));
        face->addLayout(text);
        face->addStretch(1);
        card->faceAdded();
        connect(card, &QAbstractButton::clicked, m_model, [model = m_model, kind] { model->selectKind(kind); });
        // Placed now, so the tiles come before the name in the keyboard's order; updateColumns()
        // arranges them for the width.
        grid->addWidget(card, 0, int(m_kindCards.size()));
        m_kindCards.append(card);
    }
    column->addWidget(kinds);
    return section;
}

QWidget* ActionEditorForm::buildMainColumn()
{
    auto* main = new QWidget;
    main->setObjectName(QStringLiteral("actionEditor.mainColumn"));
    main->setMinimumWidth(kMainMinimum);
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    auto* namePanel = new WorkspacePanel(QStringLiteral("Action name"));
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("actionEditor.name"));
    m_name->setAccessibleName(QStringLiteral("Action name"));
    m_name->setPlaceholderText(QStringLiteral("For example, Announce front door"));
    m_name->setFont(Appearance::shared().font(TextStyle::title3));
    m_name->setText(m_model->action().name);
    connect(m_name, &QLineEdit::textEdited, m_model,
            [model = m_model](const QString& text) { model->edit([&](auto& a) { a.name = text; }); });
    namePanel->addWidget(m_name);
    // Where the name is typed: Save stays unavailable while it shows.
    m_nameProblem = notice(QStringLiteral("actionEditor.nameProblem"), Appearance::shared().systemRed());
    namePanel->addWidget(m_nameProblem);
    column->addWidget(namePanel);
    column->addWidget(buildKindPanel());
    return main;
}

QWidget* ActionEditorForm::buildKindPanel()
{
    const auto& action = m_model->action();
    switch (action.kind) {
    case CameraActionKind::snapshot: {
        auto* panel = new WorkspacePanel(QStringLiteral("Save a snapshot"),
                                         QStringLiteral("Capture a fresh image from the camera that detected the event."));
        panel->addWidget(buildDestination());
        return panel;
    }
    case CameraActionKind::recording: {
        auto* panel = new WorkspacePanel(QStringLiteral("Save a recording"), QStringLiteral("Start recording when the event arrives."));
        m_recording = new ActionDurationControl(QStringLiteral("Record for"), false, 86'400);
        m_recording->setObjectName(QStringLiteral("actionEditor.recordFor"));
        connect(m_recording, &ActionDurationControl::secondsEdited, m_model,
                [model = m_model](std::int64_t s) { model->edit([&](auto& a) { a.recordingDurationSeconds = s; }); });
        panel->addWidget(m_recording);
        panel->addWidget(divider());
        panel->addWidget(buildDestination());
        panel->addWidget(buildAdvanced([this](QVBoxLayout* content) {
            auto* audio = new QCheckBox(QStringLiteral("Include camera audio"));
            audio->setObjectName(QStringLiteral("actionEditor.includeAudio"));
            audio->setChecked(m_model->action().includeAudio);
            connect(audio, &QCheckBox::toggled, m_model,
                    [model = m_model](bool on) { model->edit([&](auto& a) { a.includeAudio = on; }); });
            content->addWidget(audio);
            content->addWidget(caption(QStringLiteral("Video before the event will be supported later.")));
        }));
        return panel;
    }
    case CameraActionKind::url:
        return buildRequestPanels();
    case CameraActionKind::speech: {
        auto* panel = new WorkspacePanel(QStringLiteral("Announcement"), QStringLiteral("Speak a message through each selected device."));
        panel->addWidget(buildSpeechSettings());
        return panel;
    }
    }
    return new QWidget;
}

QWidget* ActionEditorForm::buildDestination()
{
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(heading(QStringLiteral("Save to")));
    auto* destinations = new QWidget;
    destinations->setObjectName(QStringLiteral("actionEditor.destinations"));
    ChoiceAccessible::adoptGroup(*destinations, QStringLiteral("Save to"));
    auto* row = new QHBoxLayout(destinations);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    for (const CameraActionDestination destination : kAllCameraActionDestinations) {
        const bool local = destination == CameraActionDestination::local;
        auto* option = new OptionTile(OptionTile::Look::tint, false);
        option->setObjectName(QStringLiteral("actionEditor.destination.") + rawValue(destination));
        const QString title = local ? QStringLiteral("Orlentis files") : QStringLiteral("Pictures");
        option->setAccessibleName(title);
        auto* face = new QHBoxLayout(option);
        face->setContentsMargins(14, 14, 14, 14);
        face->setSpacing(8);
        auto* symbol = new SymbolView(local ? QStringLiteral("folder") : QStringLiteral("photo.on.rectangle"), TextStyle::subheadline);
        face->addWidget(symbol);
        auto* label = new DesignLabel(title, TextStyle::subheadline);
        label->setTextStyle(TextStyle::subheadline, QFont::Medium);
        face->addWidget(label);
        face->addStretch(1);
        // The mark's place is kept while it is hidden, so choosing a tile moves nothing.
        auto* check = new SymbolView(QStringLiteral("checkmark"), TextStyle::subheadline);
        QSizePolicy keep = check->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        check->setSizePolicy(keep);
        face->addWidget(check);
        m_destinations.append({destination, option, symbol, label, check});
        option->faceAdded();
        connect(option, &QAbstractButton::clicked, m_model,
                [model = m_model, destination] { model->edit([&](auto& a) { a.destination = destination; }); });
        row->addWidget(option, 1);
    }
    column->addWidget(destinations);
    column->addWidget(caption(QStringLiteral("Each executing device saves its own capture. Find completed files in Activity.")));
    return block;
}

QWidget* ActionEditorForm::buildAdvanced(const std::function<void(QVBoxLayout*)>& content)
{
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(divider());
    const bool open = m_model->showingAdvanced();
    auto* toggle = new OptionTile(OptionTile::Look::plain, open);
    toggle->setObjectName(QStringLiteral("actionEditor.advanced"));
    toggle->setAccessibleName(QStringLiteral("Advanced"));
    ExpanderAccessible::setExpanded(*toggle, open);
    auto* face = new QHBoxLayout(toggle);
    face->setContentsMargins(0, 4, 0, 4);
    face->setSpacing(12);
    auto* symbol = new SymbolView(QStringLiteral("slider.horizontal.3"), TextStyle::body);
    symbol->setColor(LibraryPalette::accent());
    face->addWidget(symbol);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(heading(QStringLiteral("Advanced")));
    auto* summary = caption(ActionEditorModel::advancedSummary(m_model->action().kind));
    summary->setObjectName(QStringLiteral("actionEditor.advancedSummary"));
    text->addWidget(summary);
    face->addLayout(text, 1);
    auto* chevron = new SymbolView(open ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), TextStyle::caption);
    chevron->setTextStyle(TextStyle::caption, QFont::DemiBold);
    chevron->setForeground(Foreground::secondary);
    face->addWidget(chevron);
    toggle->faceAdded();
    connect(toggle, &QAbstractButton::clicked, m_model,
            [model = m_model] { model->setShowingAdvanced(!model->showingAdvanced()); });
    column->addWidget(toggle);
    if (open) {
        auto* body = new QVBoxLayout;
        body->setSpacing(12);
        content(body);
        column->addLayout(body);
    }
    return block;
}

QWidget* ActionEditorForm::buildSampleChooser()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new WorkspaceIcon(QStringLiteral("waveform.path"), LibraryPalette::accent(), 24));
    auto* column = new QVBoxLayout;
    column->addWidget(caption(QStringLiteral("Preview with")));
    auto* picker = new QComboBox;
    picker->setObjectName(QStringLiteral("actionEditor.sample"));
    picker->setAccessibleName(QStringLiteral("Preview event"));
    m_samplePickers.append(picker);
    connect(picker, &QComboBox::activated, m_model, [model = m_model, picker](int index) {
        const QString id = picker->itemData(index).toString();
        model->setSampleID(id.isEmpty() ? std::nullopt : std::optional<QUuid>(QUuid(id)));
    });
    column->addWidget(picker);
    layout->addLayout(column, 1);
    return row;
}

QWidget* ActionEditorForm::buildRequestPanels()
{
    const auto& action = m_model->action();
    auto* host = new QWidget;
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    auto* call = new WorkspacePanel(QStringLiteral("Call a URL"), QStringLiteral("Send the event to another service."));
    call->addWidget(heading(QStringLiteral("Destination URL")));
    m_url = new QLineEdit(action.requestURL);
    m_url->setObjectName(QStringLiteral("actionEditor.url"));
    m_url->setAccessibleName(QStringLiteral("Destination URL"));
    m_url->setPlaceholderText(QStringLiteral("https://hooks.example.com/events"));
    m_url->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhUrlCharactersOnly);
    m_url->setFont(Appearance::monospaced(m_url->font()));
    connect(m_url, &QLineEdit::textEdited, m_model,
            [model = m_model](const QString& text) { model->edit([&](auto& a) { a.requestURL = text; }); });
    call->addWidget(m_url);
    m_urlWarning = notice(QStringLiteral("actionEditor.urlWarning"), Appearance::shared().systemOrange());
    call->addWidget(m_urlWarning);

    auto* methodRow = new QHBoxLayout;
    methodRow->addWidget(heading(QStringLiteral("HTTP method")));
    m_method = new QComboBox;
    m_method->setObjectName(QStringLiteral("actionEditor.method"));
    m_method->setAccessibleName(QStringLiteral("HTTP method"));
    m_method->addItems(kMethods);
    // A stored method outside the list (written in lower case elsewhere) stays shown and kept.
    if (!kMethods.contains(action.requestMethod))
        m_method->addItem(action.requestMethod);
    m_method->setCurrentText(action.requestMethod);
    connect(m_method, &QComboBox::activated, m_model, [model = m_model, method = m_method.data()](int index) {
        const QString text = method->itemText(index);
        model->edit([&](auto& a) { a.requestMethod = text; });
    });
    methodRow->addWidget(m_method);
    methodRow->addStretch(1);
    call->contentLayout()->addLayout(methodRow);

    m_urlPreviewBlock = new QWidget;
    auto* preview = new QVBoxLayout(m_urlPreviewBlock);
    preview->setContentsMargins(0, 0, 0, 0);
    auto* previewTitle = caption(QStringLiteral("URL preview"));
    previewTitle->setTextStyle(TextStyle::caption, QFont::Medium);
    preview->addWidget(previewTitle);
    m_urlPreview = new DesignLabel(QString(), TextStyle::caption);
    m_urlPreview->setObjectName(QStringLiteral("actionEditor.urlPreview"));
    m_urlPreview->setMonospaced(true);
    m_urlPreview->setWrapping(true);
    m_urlPreview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    preview->addWidget(m_urlPreview);
    call->addWidget(m_urlPreviewBlock);

    call->addWidget(buildAdvanced([this](QVBoxLayout* content) {
        m_requestTimeout = new ActionDurationControl(QStringLiteral("Request timeout"), false, 120);
        m_requestTimeout->setObjectName(QStringLiteral("actionEditor.requestTimeout"));
        connect(m_requestTimeout, &ActionDurationControl::secondsEdited, m_model,
                [model = m_model](std::int64_t s) { model->edit([&](auto& a) { a.requestTimeoutSeconds = s; }); });
        content->addWidget(m_requestTimeout);
        auto* retriesRow = new QHBoxLayout;
        retriesRow->addWidget(heading(QStringLiteral("Retries")));
        m_retries = new QComboBox;
        m_retries->setObjectName(QStringLiteral("actionEditor.retries"));
        m_retries->setAccessibleName(QStringLiteral("Retries"));
        m_retries->addItem(QStringLiteral("None"), 0);
        for (int count = 1; count <= 3; ++count)
            m_retries->addItem(QString::number(count), count);
        const auto stored = m_model->action().requestRetryCount;
        if (m_retries->findData(qlonglong(stored)) < 0 && (stored < 0 || stored > 3))
            m_retries->addItem(QString::number(stored), qlonglong(stored));
        connect(m_retries, &QComboBox::activated, m_model, [model = m_model, retries = m_retries.data()](int index) {
            const auto count = retries->itemData(index).toLongLong();
            model->edit([&](auto& a) { a.requestRetryCount = count; });
        });
        retriesRow->addWidget(m_retries);
        retriesRow->addStretch(1);
        content->addLayout(retriesRow);
        m_retryCaption = caption(QStringLiteral("A retry can repeat an effect if the server received the earlier request."));
        content->addWidget(m_retryCaption);
        content->addWidget(heading(QStringLiteral("HTTP headers")));
        for (const ActionHeaderEntry& row : m_model->headers()) {
            auto* box = new QWidget;
            box->setObjectName(QStringLiteral("actionEditor.header"));
            auto* fields = new QVBoxLayout(box);
            fields->setContentsMargins(0, 0, 0, 0);
            auto* name = new QLineEdit(row.name);
            name->setObjectName(QStringLiteral("actionEditor.headerName"));
            name->setPlaceholderText(QStringLiteral("Header name"));
            name->setAccessibleName(QStringLiteral("Header name"));
            name->setFont(Appearance::monospaced(name->font()));
            auto* value = new QLineEdit(row.value);
            value->setObjectName(QStringLiteral("actionEditor.headerValue"));
            value->setPlaceholderText(QStringLiteral("Header value"));
            value->setAccessibleName(QStringLiteral("Header value"));
            value->setFont(Appearance::monospaced(value->font()));
            value->setEchoMode(QLineEdit::Password);
            value->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
            auto* remove = new WorkspaceButton(QStringLiteral("Remove header"), WorkspaceButtonRole::destructive);
            remove->setObjectName(QStringLiteral("actionEditor.removeHeader"));
            remove->setControlSize(ControlSize::small);
            const QUuid id = row.id;
            connect(name, &QLineEdit::textEdited, m_model, [model = m_model, id](const QString& text) { model->setHeaderName(id, text); });
            connect(value, &QLineEdit::textEdited, m_model, [model = m_model, id](const QString& text) { model->setHeaderValue(id, text); });
            connect(remove, &QAbstractButton::clicked, m_model, [model = m_model, id] { model->removeHeader(id); });
            fields->addWidget(name);
            fields->addWidget(value);
            fields->addWidget(remove, 0, Qt::AlignLeft);
            content->addWidget(box);
        }
        auto* add = new WorkspaceButton(QStringLiteral("Add header"), WorkspaceButtonRole::link);
        add->setObjectName(QStringLiteral("actionEditor.addHeader"));
        add->setSymbol(QStringLiteral("plus.circle"));
        connect(add, &QAbstractButton::clicked, m_model, [model = m_model] { model->addHeader(); });
        content->addWidget(add, 0, Qt::AlignLeft);
    }));
    column->addWidget(call);

    if (m_model->showsPreviewEventPanel()) {
        auto* panel = new WorkspacePanel(QStringLiteral("Preview event"));
        panel->addWidget(buildSampleChooser());
        column->addWidget(panel);
    } else {
        auto* panel = new WorkspacePanel(QStringLiteral("Event payload"),
                                         QStringLiteral("Leave the body empty to send the complete event, or build a custom JSON body."));
        panel->addWidget(buildSampleChooser());
        m_bodyEditor = new ActionTemplateEditor(QStringLiteral("JSON body"), true);
        m_bodyEditor->setObjectName(QStringLiteral("actionEditor.body"));
        m_bodyEditor->setText(action.requestBodyTemplate);
        connect(m_bodyEditor, &ActionTemplateEditor::textEdited, m_model,
                [model = m_model](const QString& text) { model->edit([&](auto& a) { a.requestBodyTemplate = text; }); });
        panel->addWidget(m_bodyEditor);
        column->addWidget(panel);
    }
    return host;
}

QWidget* ActionEditorForm::buildSpeechSettings()
{
    auto* host = new QWidget;
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    // Asked for as soon as a speech action shows, so the list is usually there by the time
    // "Advanced" opens.
    requestVoices();
    m_speechText = new ActionTemplateEditor(QStringLiteral("Text to speak"), false);
    m_speechText->setObjectName(QStringLiteral("actionEditor.speechText"));
    m_speechText->setText(m_model->action().speechText);
    connect(m_speechText, &ActionTemplateEditor::textEdited, m_model,
            [model = m_model](const QString& text) { model->edit([&](auto& a) { a.speechText = text; }); });
    column->addWidget(m_speechText);
    column->addWidget(buildAdvanced([this](QVBoxLayout* content) {
        auto* voiceRow = new QHBoxLayout;
        voiceRow->addWidget(heading(QStringLiteral("Voice and language")));
        auto* voice = new QComboBox;
        voice->setObjectName(QStringLiteral("actionEditor.voice"));
        voice->setAccessibleName(QStringLiteral("Voice and language"));
        m_voice = voice;
        updateVoicePicker();
        connect(voice, &QComboBox::activated, m_model, [model = m_model, voice](int index) {
            const QString identifier = voice->itemData(index).toString();
            model->edit([&](auto& a) { a.voiceIdentifier = identifier; });
        });
        voiceRow->addWidget(voice, 1);
        content->addLayout(voiceRow);
        auto* volumeRow = new QHBoxLayout;
        volumeRow->setSpacing(16);
        volumeRow->addWidget(new DesignLabel(QStringLiteral("Volume"), TextStyle::subheadline));
        m_volume = new QSlider(Qt::Horizontal);
        m_volume->setObjectName(QStringLiteral("actionEditor.volume"));
        m_volume->setAccessibleName(QStringLiteral("Speech volume"));
        m_volume->setRange(0, 1000);
        connect(m_volume, &QSlider::valueChanged, m_model,
                [model = m_model](int value) { model->edit([&](auto& a) { a.speechVolume = value / 1000.0; }); });
        volumeRow->addWidget(m_volume, 1);
        m_volumeText = caption(QString());
        m_volumeText->setObjectName(QStringLiteral("actionEditor.volumeText"));
        m_volumeText->setWrapping(false);
        volumeRow->addWidget(m_volumeText);
        content->addLayout(volumeRow);
        content->addWidget(caption(QStringLiteral("Speech is queued on each device and uses that device\u2019s audio output.")));
    }));
    return host;
}

void ActionEditorForm::requestVoices()
{
    // Once per editor; the session's list keeps them after the first editor.
    if (std::exchange(m_voicesRequested, true))
        return;
    m_voices(this, [this](const VoiceListing& listing) {
        m_voiceList = listing.value_or(QList<SpeechVoiceOptions::Voice>());
        updateVoicePicker();
    });
}

void ActionEditorForm::updateVoicePicker()
{
    if (!m_voice)
        return;
    const QSignalBlocker blocker(m_voice);
    m_voice->clear();
    if (!m_voiceList) {
        // Shown at once; the choices follow in place when the voices are known.
        m_voice->addItem(QStringLiteral("Loading voices\u2026"));
        m_voice->setEnabled(false);
        m_voice->setAccessibleDescription(QStringLiteral("Loading the voices of this computer"));
        return;
    }
    const QString stored = m_model->action().voiceIdentifier;
    for (const auto& option : SpeechVoiceOptions::options(*m_voiceList, stored))
        m_voice->addItem(option.title, option.identifier);
    m_voice->setCurrentIndex(std::max(0, m_voice->findData(stored)));
    m_voice->setAccessibleDescription(QString());
    m_voice->setEnabled(true);
}

QWidget* ActionEditorForm::buildSideColumn()
{
    auto* side = new QWidget;
    side->setObjectName(QStringLiteral("actionEditor.sideColumn"));
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    if (m_model->action().kind == CameraActionKind::speech) {
        auto* live = new WorkspacePanel(QStringLiteral("Live preview"));
        live->addWidget(buildSampleChooser());
        m_livePreview = new DesignLabel(QString(), TextStyle::title3);
        m_livePreview->setObjectName(QStringLiteral("actionEditor.livePreview"));
        m_livePreview->setWrapping(true);
        live->addWidget(m_livePreview);
        m_liveError = notice(QStringLiteral("actionEditor.liveError"), Appearance::shared().systemOrange());
        live->addWidget(m_liveError);
        column->addWidget(live);
    }
    auto* repeat = new WorkspacePanel(QStringLiteral("Repeat timeout"), QStringLiteral("Give this action a pause between events."));
    m_repeat = new ActionDurationControl(QStringLiteral("Minimum interval"), true, CameraActionTimeout::maximum);
    m_repeat->setObjectName(QStringLiteral("actionEditor.repeatTimeout"));
    connect(m_repeat, &ActionDurationControl::secondsEdited, m_model,
            [model = m_model](std::int64_t s) { model->edit([&](auto& a) { a.repeatTimeoutSeconds = s; }); });
    repeat->addWidget(m_repeat);
    repeat->addWidget(caption(QStringLiteral("Each camera assignment and device has its own timeout. Skipped events do not restart it.")));
    column->addWidget(repeat);

    if (m_model->assignments().isEmpty()) {
        auto* ready = new WorkspacePanel(QStringLiteral("Ready for your cameras"));
        auto* text = new DesignLabel(QStringLiteral("After saving, choose a camera event and assign this action. You can use it with more than one camera."),
                                     TextStyle::subheadline);
        text->setForeground(Foreground::secondary);
        text->setWrapping(true);
        ready->addWidget(text);
        column->addWidget(ready);
    } else {
        auto* used = new WorkspacePanel(QStringLiteral("Used by"), QStringLiteral("Saving updates these assignments."));
        used->setObjectName(QStringLiteral("actionEditor.usedBy"));
        for (const auto& row : m_model->assignmentRows()) {
            auto* entry = new QWidget;
            auto* layout = new QHBoxLayout(entry);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(10);
            layout->addWidget(new WorkspaceIcon(QStringLiteral("video"), LibraryPalette::accent(), 18), 0, Qt::AlignTop);
            auto* text = new QVBoxLayout;
            text->setSpacing(4);
            text->addWidget(heading(TypedName::display(row.cameraName)));
            text->addWidget(caption(TypedName::display(row.ruleName)));
            layout->addLayout(text, 1);
            used->addWidget(entry);
        }
        column->addWidget(used);
    }
    m_validation = notice(QStringLiteral("actionEditor.validation"), Appearance::shared().systemOrange());
    m_error = notice(QStringLiteral("actionEditor.error"), Appearance::shared().systemRed());
    column->addWidget(m_validation);
    column->addWidget(m_error);
    column->addStretch(1);
    return side;
}

void ActionEditorForm::updateSamplePickers()
{
    m_samplePickers.removeAll(nullptr);
    if (m_samplePickers.isEmpty())
        return;
    QList<ChoiceItem> items{{QStringLiteral("Example plate event"), QString()}};
    for (const CameraEvent& sample : m_model->samples())
        items.append({ActionPreviewSamples::optionLabel(sample, m_model->cameras()), sample.id.toString()});
    const auto& chosen = m_model->sampleID();
    for (QComboBox* picker : std::as_const(m_samplePickers)) {
        showChoiceItems(*picker, items);
        const QSignalBlocker blocker(picker);
        picker->setCurrentIndex(chosen ? std::max(0, picker->findData(chosen->toString())) : 0);
    }
}

void ActionEditorForm::updateDestinations()
{
    for (const DestinationTile& tile : std::as_const(m_destinations)) {
        if (!tile.option)
            continue;
        const bool selected = m_model->action().destination == tile.destination;
        const QColor foreground = selected ? LibraryPalette::accent() : Appearance::shared().foreground(Foreground::secondary);
        tile.option->setChecked(selected);
        tile.symbol->setColor(foreground);
        tile.label->setColor(foreground);
        tile.check->setColor(foreground);
        tile.check->setVisible(selected);
    }
}

void ActionEditorForm::refresh()
{
    const auto& action = m_model->action();
    updateSamplePickers();
    updateDestinations();
    setFieldText(m_name, action.name);
    const auto nameProblem = m_model->nameProblem();
    setShown(m_nameProblem, nameProblem);
    if (m_name)
        m_name->setAccessibleDescription(nameProblem.value_or(QString()));
    setFieldText(m_url, action.requestURL);
    if (m_urlPreviewBlock) {
        const auto preview = m_model->urlPreview();
        m_urlPreviewBlock->setVisible(preview.has_value());
        if (preview)
            m_urlPreview->setText(*preview);
    }
    setShown(m_urlWarning, m_model->urlWarning());
    const QStringList fields = m_model->previewFields();
    if (m_speechText) {
        m_speechText->setText(action.speechText);
        m_speechText->setFields(fields);
    }
    if (m_bodyEditor) {
        m_bodyEditor->setText(action.requestBodyTemplate);
        m_bodyEditor->setFields(fields);
        m_bodyEditor->setPreview(m_model->bodyPreview());
        m_bodyEditor->setPreviewError(m_model->bodyError());
    }
    if (m_livePreview) {
        const auto spoken = m_model->speechPreview();
        m_livePreview->setVisible(spoken.has_value());
        m_livePreview->setText(spoken.value_or(QString()));
        setShown(m_liveError, spoken ? std::nullopt : std::optional<QString>(spoken.error()));
    }
    if (m_recording)
        m_recording->setSeconds(action.recordingDurationSeconds);
    if (m_repeat)
        m_repeat->setSeconds(action.repeatTimeoutSeconds);
    if (m_requestTimeout)
        m_requestTimeout->setSeconds(action.requestTimeoutSeconds);
    if (m_retries) {
        const QSignalBlocker blocker(m_retries);
        m_retries->setCurrentIndex(m_retries->findData(qlonglong(action.requestRetryCount)));
        m_retryCaption->setVisible(action.requestRetryCount >= 1);
    }
    if (m_volume && !m_volume->isSliderDown()) {
        const QSignalBlocker blocker(m_volume);
        m_volume->setValue(int(std::lround(std::clamp(action.speechVolume, 0.0, 1.0) * 1000)));
    }
    if (m_volumeText)
        m_volumeText->setText(SpeechVoiceOptions::volumeText(action.speechVolume));
    setShown(m_validation, m_model->showsValidationMessage() ? m_model->validationMessage() : std::nullopt);
    setShown(m_error, m_model->error());
}

CameraActionEditorView::CameraActionEditorView(ActionEditorModel* model, ActionEditorForm::VoiceSource voices, QWidget* parent)
    : HostedPage(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("automation.actionEditor"));
    if (!m_model->parent())
        m_model->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* page = new WorkspacePage(1320);
    layout->addWidget(page, 1);

    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* cancel = new WorkspaceButton(QStringLiteral("Cancel"), WorkspaceButtonRole::standard);
    cancel->setObjectName(QStringLiteral("actionEditor.cancel"));
    cancel->setControlSize(ControlSize::large);
    m_headerSave = new WorkspaceButton(QStringLiteral("Save action"), WorkspaceButtonRole::prominent);
    m_headerSave->setObjectName(QStringLiteral("actionEditor.save"));
    m_headerSave->setControlSize(ControlSize::large);
    row->addWidget(cancel);
    row->addWidget(m_headerSave);
    // Return in a field saves while Save is on; Escape is Cancel, which asks about changes.
    DialogKeys::install(*this, m_headerSave, cancel);
    auto* header = new WorkspacePageHeader(m_model->title(), QStringLiteral("Define what happens, then use it with any camera event."),
                                           QStringLiteral("bolt.fill"), [model = m_model] { model->cancel(); },
                                           QStringLiteral("Back"), actions);
    m_title = header->titleLabel();
    page->addWidget(header);
    m_form = new ActionEditorForm(m_model, std::move(voices));
    page->addWidget(m_form);

    m_bar = new QWidget;
    m_bar->setObjectName(QStringLiteral("actionEditor.unsavedBar"));
    m_bar->setAutoFillBackground(true);
    auto* bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(24, 14, 24, 14);
    bar->setSpacing(20);
    auto* unsaved = new DesignLabel(QStringLiteral("Unsaved changes"), TextStyle::subheadline);
    unsaved->setTextStyle(TextStyle::subheadline, QFont::Medium);
    bar->addWidget(unsaved);
    bar->addStretch(1);
    m_barCancel = new WorkspaceButton(QStringLiteral("Cancel"), WorkspaceButtonRole::standard);
    m_barCancel->setObjectName(QStringLiteral("actionEditor.barCancel"));
    m_barSave = new WorkspaceButton(QStringLiteral("Save action"), WorkspaceButtonRole::prominent);
    m_barSave->setObjectName(QStringLiteral("actionEditor.barSave"));
    bar->addWidget(m_barCancel);
    bar->addWidget(m_barSave);
    // The bar's top edge: a hairline in the primary colour at 10 %.
    m_barLine = new QWidget;
    m_barLine->setFixedHeight(1);
    m_barLine->setAutoFillBackground(true);
    layout->addWidget(m_barLine);
    layout->addWidget(m_bar);

    for (WorkspaceButton* button : {cancel, m_barCancel})
        connect(button, &QAbstractButton::clicked, m_model, [model = m_model] { model->cancel(); });
    for (WorkspaceButton* button : {m_headerSave, m_barSave})
        connect(button, &QAbstractButton::clicked, m_model, [model = m_model] { model->save(); });
    connect(m_model, &ActionEditorModel::changed, this, &CameraActionEditorView::refresh);
    connect(m_model, &ActionEditorModel::unsavedChangesChanged, this, &HostedPage::unsavedChangesChanged);
    connect(&Appearance::shared(), &Appearance::changed, this, &CameraActionEditorView::refresh);
    refresh();
}

void CameraActionEditorView::refresh()
{
    m_title->setText(m_model->title());
    // A Save that cannot save says why: the validation sentence, a blank name's included.
    const QString blocker = m_model->isSaving() ? QString() : m_model->validationMessage().value_or(QString());
    for (WorkspaceButton* save : {m_headerSave, m_barSave}) {
        save->setTitle(m_model->saveTitle());
        save->setEnabled(m_model->canSave());
        save->setToolTip(blocker);
        save->setAccessibleDescription(blocker);
    }
    m_barCancel->setEnabled(!m_model->isSaving());
    const bool unsaved = m_model->hasUnsavedChanges() && !m_model->isClosed();
    m_bar->setVisible(unsaved);
    m_barLine->setVisible(unsaved);
    QPalette palette = m_bar->palette();
    const QColor background = Appearance::shared().isDark() ? QColor::fromRgbF(0.095f, 0.11f, 0.14f) : QColor(Qt::white);
    palette.setColor(QPalette::Window, background);
    m_bar->setPalette(palette);
    const QColor line = Appearance::shared().foreground(Foreground::primary);
    palette.setColor(QPalette::Window, QColor::fromRgbF(
        background.redF() * 0.9f + line.redF() * 0.1f, background.greenF() * 0.9f + line.greenF() * 0.1f,
        background.blueF() * 0.9f + line.blueF() * 0.1f));
    m_barLine->setPalette(palette);
    updateAlert();
}

void CameraActionEditorView::updateAlert()
{
    if (!m_model->showingDiscardConfirmation()) {
        if (m_alert)
            m_alert->close();
        return;
    }
    if (m_alert)
        return;
    // After the alert has gone: closing pops this page.
    m_alert = DesignAlert::openDiscardQuestion(
        *this,
        {QStringLiteral("actionEditor.discardAlert"), QStringLiteral("Discard action changes?"),
         QStringLiteral("Changes to this action have not been saved."), QStringLiteral("Keep editing"),
         QStringLiteral("Discard changes"), QStringLiteral("actionEditor.keepEditing"),
         QStringLiteral("actionEditor.discardChanges")},
        [model = QPointer(m_model)](bool discarding) {
            if (!model)
                return;
            if (discarding)
                model->discardChanges();
            else
                model->keepEditing();
        });
}

} // namespace orlentis
