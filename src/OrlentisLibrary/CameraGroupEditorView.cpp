#include "OrlentisLibrary/CameraGroupEditorView.h"

#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraSupport/FriendlyNameGenerator.h"
#include "CameraSupport/TypedName.h"
#include "NimbraCore/UuidText.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisDesign/DialogKeys.h"
#include "OrlentisDesign/DisabledReason.h"
#include "OrlentisDesign/ElidedLabel.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SymbolIcon.h"
#include "OrlentisEditorUI/EditorTextField.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

namespace orlentis {
namespace {

// One camera of the list: a check glyph, the name, the address and the member's settings line. A
// checkable button, so assistive technology reads a check box named after the camera, and whether
// it is in the group. Each row takes the focus; Space ticks it, Up and Down go to the rows beside.
class CameraRow final : public QToolButton {
public:
    CameraRow(const CameraRecord& camera, bool selected, const std::optional<QString>& detail, QWidget* parent)
        : QToolButton(parent)
    {
        setObjectName(QStringLiteral("group-camera-") + nimbra::uuidText(camera.id));
        setAutoRaise(true);
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(TypedName::display(camera.name));
        const Appearance& look = Appearance::shared();
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 6, 8, 6);
        layout->setSpacing(12);
        m_icon = new QLabel;
        m_icon->setFixedSize(24, 24);
        m_icon->setAlignment(Qt::AlignCenter);
        layout->addWidget(m_icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto addText = [&](const QString& text, TextStyle style, Foreground level) {
            auto* label = new QLabel(text);
            label->setTextFormat(Qt::PlainText);
            label->setFont(Appearance::font(style, font()));
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, look.foreground(level));
            label->setPalette(palette);
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(label);
            return label;
        };
        // The name and address shortened in the middle where the row is too narrow: at their
        // whole width a name of 200 characters made the list thousands of pixels wide.
        const auto addElided = [&](const QString& text, TextStyle style, Foreground level) {
            auto* label = new ElidedLabel(text, style);
            label->setForeground(level);
            label->setElideMode(Qt::ElideMiddle);
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(label);
        };
        addElided(TypedName::display(camera.name), TextStyle::body, Foreground::primary);
        addElided(camera.displayEndpoint(), TextStyle::caption, Foreground::secondary);
        m_detail = addText(QString(), TextStyle::caption2, Foreground::secondary);
        layout->addLayout(texts, 1);
        m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        setSelected(selected, detail);
    }

    // In place, so the row keeps the keyboard focus while Space toggles it.
    void setSelected(bool selected, const std::optional<QString>& detail)
    {
        const QSignalBlocker blocker(this);
        setChecked(selected);
        setProperty("selected", selected);
        const QColor tint = selected ? LibraryPalette::accent() : Appearance::shared().foreground(Foreground::secondary);
        m_icon->setPixmap(SymbolIcon::pixmap(selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                             20, tint, devicePixelRatioF()));
        m_detail->setText(detail.value_or(QString()));
        m_detail->setVisible(detail.has_value());
        setMinimumHeight(layout()->sizeHint().height());
        updateGeometry();
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    // However the focus came (Tab from Save, Shift+Tab, a click, the arrows), the row that holds it
    // is in view: Space ticks the camera the person sees.
    void focusInEvent(QFocusEvent* event) override
    {
        QToolButton::focusInEvent(event);
        if (QScrollArea* scroll = list())
            scroll->ensureWidgetVisible(this, 0, 0);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        const bool page = key == Qt::Key_PageUp || key == Qt::Key_PageDown;
        if (event->modifiers() & ~Qt::KeypadModifier
            || (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Home && key != Qt::Key_End && !page)) {
            QToolButton::keyPressEvent(event);
            return;
        }
        // The rows in the list's order; the first and last stay put (Tab leaves the list).
        QList<CameraRow*> rows;
        if (QLayout* list = parentWidget() ? parentWidget()->layout() : nullptr) {
            for (int index = 0; index < list->count(); ++index) {
                if (auto* row = dynamic_cast<CameraRow*>(list->itemAt(index)->widget()); row && !row->isHidden())
                    rows.append(row);
            }
        }
        const qsizetype at = rows.indexOf(this);
        qsizetype to = at;
        if (key == Qt::Key_Up)
            to = std::max<qsizetype>(0, at - 1);
        else if (key == Qt::Key_Down)
            to = std::min<qsizetype>(rows.size() - 1, at + 1);
        else if (page) {
            // A page of rows, as a list moves its current item: the focus goes with the scrolling.
            const QScrollArea* scroll = list();
            const int rowHeight = std::max(1, height() + 2);
            const qsizetype step = std::max<qsizetype>(1, (scroll ? scroll->viewport()->height() : rowHeight) / rowHeight - 1);
            to = key == Qt::Key_PageUp ? std::max<qsizetype>(0, at - step) : std::min<qsizetype>(rows.size() - 1, at + step);
        } else
            to = key == Qt::Key_Home ? 0 : rows.size() - 1;
        if (at >= 0 && to != at)
            rows[to]->setFocus(Qt::TabFocusReason);
        event->accept();
    }

private:
    QScrollArea* list() const
    {
        for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(up))
                return scroll;
        }
        return nullptr;
    }

    QLabel* m_icon;
    QLabel* m_detail;
};

} // namespace

CameraGroupEditorView::CameraGroupEditorView(CameraGroupCatalog& groupCatalog, QList<CameraRecord> cameras,
                                             std::optional<CameraGroupRecord> group,
                                             std::function<void(const QUuid&)> onSaved, QWidget* parent)
    : QDialog(parent)
    , m_catalog(groupCatalog)
    , m_cameras(std::move(cameras))
    , m_group(std::move(group))
    , m_onSaved(std::move(onSaved))
{
    setObjectName(QStringLiteral("camera-group-editor"));
    setWindowTitle(m_group ? tr("Edit Group") : tr("Add Group"));
    setMinimumSize(480, 420);
    resize(540, 560);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(16);

    auto* groupBox = new QGroupBox(tr("Group"));
    auto* groupLayout = new QVBoxLayout(groupBox);
    m_nameField = new EditorTextField(QStringLiteral("Name"));
    m_nameField->field()->setObjectName(QStringLiteral("group-name"));
    groupLayout->addWidget(m_nameField);
    // What is wrong with the name as typed, under the field, as in the other editors.
    m_nameProblem = new QLabel;
    m_nameProblem->setObjectName(QStringLiteral("group-name-problem"));
    m_nameProblem->setTextFormat(Qt::PlainText);
    m_nameProblem->setWordWrap(true);
    m_nameProblem->setFont(Appearance::font(TextStyle::footnote, m_nameProblem->font()));
    QPalette problemPalette = m_nameProblem->palette();
    problemPalette.setColor(QPalette::WindowText, Appearance::shared().systemRed());
    m_nameProblem->setPalette(problemPalette);
    m_nameProblem->hide();
    groupLayout->addWidget(m_nameProblem);
    layout->addWidget(groupBox);

    auto* camerasBox = new QGroupBox(tr("Cameras"));
    auto* camerasLayout = new QVBoxLayout(camerasBox);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("group-cameras"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list itself is no stop: the focus goes to its rows, and it scrolls to the focused one.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* rowsHost = new QWidget;
    m_rows = new QVBoxLayout(rowsHost);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    scroll->setWidget(rowsHost);
    camerasLayout->addWidget(scroll, 1);
    auto* footer = new QLabel(tr("Layout, order, scale, and audio choices are adjusted while streaming the group."));
    footer->setWordWrap(true);
    footer->setFont(Appearance::font(TextStyle::footnote, footer->font()));
    QPalette footerPalette = footer->palette();
    footerPalette.setColor(QPalette::WindowText, Appearance::shared().foreground(Foreground::secondary));
    footer->setPalette(footerPalette);
    camerasLayout->addWidget(footer);
    layout->addWidget(camerasBox, 1);

    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("group-editor-error"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, Appearance::shared().systemRed());
    m_error->setPalette(errorPalette);
    m_error->hide();
    layout->addWidget(m_error);

    auto* buttons = new QDialogButtonBox;
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_saveButton = buttons->addButton(tr("Save"), QDialogButtonBox::AcceptRole);
    m_saveButton->setObjectName(QStringLiteral("group-save"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { save(); });
    layout->addWidget(buttons);
    DialogKeys::install(*this, m_saveButton, cancel);
    DesignAlert::style(*buttons);

    if (m_group) {
        // As the cards show it: a control character stored before names were checked would keep
        // Save off.
        m_nameField->setText(TypedName::display(m_group->name));
        for (const auto& entry : m_group->entries)
            m_selected.insert(entry.cameraID);
    } else {
        m_nameField->setText(FriendlyNameGenerator::randomName());
    }
    connect(m_nameField->field(), &QLineEdit::textChanged, this, &CameraGroupEditorView::updateSaveButton);
    rebuildRows();
    updateSaveButton();
}

QString CameraGroupEditorView::name() const
{
    return m_nameField->text();
}

void CameraGroupEditorView::setName(const QString& name)
{
    m_nameField->setText(name);
}

bool CameraGroupEditorView::canSave() const
{
    return !saveBlocker();
}

std::optional<QString> CameraGroupEditorView::saveBlocker() const
{
    const QString trimmed = name().trimmed();
    if (trimmed.isEmpty())
        return tr("Enter a name for the group.");
    if (const auto problem = TypedName::problem(trimmed))
        return problem;
    if (m_selected.isEmpty())
        return tr("Choose at least one camera for the group.");
    return std::nullopt;
}

void CameraGroupEditorView::toggleSelection(const QUuid& cameraID)
{
    if (!m_selected.remove(cameraID))
        m_selected.insert(cameraID);
    const auto camera = std::ranges::find_if(m_cameras, [&](const CameraRecord& record) { return record.id == cameraID; });
    auto* row = static_cast<CameraRow*>(findChild<QToolButton*>(QStringLiteral("group-camera-") + nimbra::uuidText(cameraID)));
    if (row && camera != m_cameras.end())
        row->setSelected(m_selected.contains(cameraID), selectionDetail(*camera));
    else
        rebuildRows();
    updateSaveButton();
}

std::optional<QString> CameraGroupEditorView::selectionDetail(const CameraRecord& camera) const
{
    if (!m_selected.contains(camera.id) || !m_group)
        return std::nullopt;
    for (const auto& entry : m_group->entries) {
        if (entry.cameraID == camera.id)
            return QStringLiteral("Scale %1 | %2")
                .arg(entry.tileScale)
                .arg(entry.audioPlaybackEnabled ? QStringLiteral("Audio On") : QStringLiteral("Audio Off"));
    }
    return std::nullopt;
}

QList<QUuid> CameraGroupEditorView::orderedCameraIDs(const QList<CameraGroupEntry>& entries) const
{
    QList<QUuid> ordered;
    for (const auto& entry : entries)
        if (m_selected.contains(entry.cameraID) && !ordered.contains(entry.cameraID))
            ordered.append(entry.cameraID);
    for (const auto& camera : m_cameras)
        if (m_selected.contains(camera.id) && !ordered.contains(camera.id))
            ordered.append(camera.id);
    return ordered;
}

QCoro::Task<void> CameraGroupEditorView::save()
{
    // A second press while the first save runs would create a second new group.
    if (m_saving || !canSave())
        co_return;
    const QString trimmed = name().trimmed();
    CameraGroupRecord record;
    if (m_group) {
        // The stored group, not the copy the sheet opened with: tile edits made while the sheet was
        // open stay, and a group deleted meanwhile is not created again.
        const auto current = m_catalog.group(m_group->id);
        if (!current) {
            showError(tr("This group no longer exists."));
            co_return;
        }
        record = *current;
    } else {
        const nimbra::Date createdAt = nimbra::Date::now();
        record = CameraGroupRecord::make(QUuid::createUuid(), trimmed, CameraGroupLayoutMode::automatic, 1, {},
                                         createdAt, nimbra::Date::now());
    }
    record.name = trimmed;
    record.setCameraIDs(orderedCameraIDs(record.entries));
    m_logger.info(QStringLiteral("Saving camera group id=%1 cameras=%2 layout=%3 scale=%4")
                      .arg(nimbra::uuidText(record.id))
                      .arg(record.entries.size())
                      .arg(record.layoutMode == CameraGroupLayoutMode::custom ? QStringLiteral("custom")
                                                                              : QStringLiteral("automatic"))
                      .arg(record.groupScale));
    m_saving = true;
    m_error->hide();
    updateSaveButton();
    QPointer self(this);
    const auto written = co_await m_catalog.upsert(record);
    if (!self)
        co_return;
    m_saving = false;
    if (!written) {
        showError(written.error().sentence(QStringLiteral("The group")));
        updateSaveButton();
        Q_EMIT saveFinished();
        co_return;
    }
    if (m_onSaved)
        m_onSaved(record.id);
    Q_EMIT saveFinished();
    if (self)
        accept();
}

QString CameraGroupEditorView::errorText() const
{
    return m_error->isVisible() || !m_error->isHidden() ? m_error->text() : QString();
}

void CameraGroupEditorView::showError(const QString& message)
{
    m_error->setText(message);
    m_error->show();
}

void CameraGroupEditorView::updateSaveButton()
{
    const auto problem = TypedName::problem(name().trimmed());
    m_nameProblem->setText(problem.value_or(QString()));
    m_nameProblem->setVisible(problem.has_value());
    setEnabledSayingWhy(*m_saveButton, canSave() && !m_saving, m_saving ? std::nullopt : saveBlocker());
}

void CameraGroupEditorView::rebuildRows()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Gone from the name lookup at once; deleted a turn later, outside its own click.
            widget->setObjectName(QString());
            widget->deleteLater();
        }
        delete item;
    }
    if (m_cameras.isEmpty()) {
        auto* empty = new QLabel(tr("Add cameras before creating a group."));
        empty->setObjectName(QStringLiteral("group-no-cameras"));
        QPalette palette = empty->palette();
        palette.setColor(QPalette::WindowText, Appearance::shared().foreground(Foreground::secondary));
        empty->setPalette(palette);
        m_rows->addWidget(empty);
    } else {
        QList<CameraRecord> sorted = m_cameras;
        std::ranges::sort(sorted, CameraRecord::alphabeticalOrder);
        // In the tab order right after the name, in the list's order: made after the buttons, the
        // rows would otherwise come after Save.
        QWidget* previous = m_nameField->field();
        for (const auto& camera : sorted) {
            auto* row = new CameraRow(camera, m_selected.contains(camera.id), selectionDetail(camera), nullptr);
            const QUuid id = camera.id;
            connect(row, &QToolButton::clicked, this, [this, id] { toggleSelection(id); });
            m_rows->addWidget(row);
            QWidget::setTabOrder(previous, row);
            previous = row;
        }
    }
    m_rows->addStretch(1);
}

} // namespace orlentis
