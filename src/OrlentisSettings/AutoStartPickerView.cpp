#include "OrlentisSettings/AutoStartPickerView.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ChoiceAccessible.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/DialogKeys.h"
#include "OrlentisDesign/ElidedLabel.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SegmentedControl.h"
#include "OrlentisDesign/SettingsRowButton.h"
#include "OrlentisDesign/SettingsRowIcon.h"
#include "OrlentisDesign/SymbolView.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspaceEmptyState.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace orlentis {

namespace {

constexpr int kStandardPadding = 16;

QWidget* sectionHeader(const QString& text)
{
    auto* label = new DesignLabel(text, TextStyle::subheadline);
    label->setForeground(Foreground::secondary);
    label->setContentsMargins(0, 12, 0, 2);
    label->setFont([&] {
        QFont font = label->font();
        font.setWeight(QFont::DemiBold);
        return font;
    }());
    return label;
}

} // namespace

AutoStartPickerView::AutoStartPickerView(AutoStartPreferences& preferences, CameraCatalog& cameras,
                                         CameraGroupCatalog& groups, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , m_model(new AutoStartPickerModel(preferences, cameras, groups, this))
{
    setObjectName(QStringLiteral("auto-start-picker"));
    setAccessibleName(QStringLiteral("Auto Start"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    m_model->dismiss = std::move(dismiss);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget;
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(kStandardPadding, kStandardPadding, kStandardPadding, kStandardPadding);
    auto* title = new DesignLabel(QStringLiteral("Auto Start"), TextStyle::title2);
    title->setTextStyle(TextStyle::title2, QFont::Bold);
    title->setHeading(true);
    headerLayout->addWidget(title);
    headerLayout->addStretch(1);
    auto* done = new WorkspaceButton(QStringLiteral("Done"), WorkspaceButtonRole::prominent);
    done->setObjectName(QStringLiteral("auto-start-done"));
    connect(done, &QAbstractButton::clicked, this, [this] {
        if (m_model->dismiss)
            m_model->dismiss();
    });
    headerLayout->addWidget(done);
    layout->addWidget(header);
    // A pick applies at once: Return and Escape both close the picker, as Done does.
    DialogKeys::install(*this, done, done);

    // The search row: a rounded field of the quaternary fill holding the glyph, the text and,
    // while there is text, the clear button.
    auto* searchOuter = new QWidget;
    auto* outerLayout = new QHBoxLayout(searchOuter);
    outerLayout->setContentsMargins(kStandardPadding, 0, kStandardPadding, 0);
    auto* searchBox = new QFrame;
    searchBox->setObjectName(QStringLiteral("auto-start-search-box"));
    auto* searchLayout = new QHBoxLayout(searchBox);
    searchLayout->setContentsMargins(10, 10, 10, 10);
    searchLayout->setSpacing(8);
    auto* glyph = new SymbolView(QStringLiteral("magnifyingglass"), TextStyle::body);
    glyph->setForeground(Foreground::secondary);
    searchLayout->addWidget(glyph);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("auto-start-search"));
    m_search->setAccessibleName(QStringLiteral("Search cameras and groups"));
    m_search->setPlaceholderText(QStringLiteral("Search cameras and groups"));
    m_search->setFrame(false);
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    searchLayout->addWidget(m_search, 1);
    auto* clear = new QToolButton;
    clear->setObjectName(QStringLiteral("auto-start-clear-search"));
    clear->setAccessibleName(QStringLiteral("Clear search"));
    clear->setAutoRaise(true);
    clear->setCursor(Qt::ArrowCursor);
    auto* clearGlyph = new SymbolView(QStringLiteral("xmark.circle.fill"), TextStyle::body);
    clearGlyph->setForeground(Foreground::secondary);
    clearGlyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* clearLayout = new QHBoxLayout(clear);
    clearLayout->setContentsMargins(0, 0, 0, 0);
    clearLayout->addWidget(clearGlyph);
    clear->setFixedSize(clearGlyph->sizeHint().expandedTo(QSize(20, 20)));
    m_clear = clear;
    searchLayout->addWidget(clear);
    outerLayout->addWidget(searchBox);
    layout->addWidget(searchOuter);
    const auto paintSearchBox = [searchBox] {
        QColor fill = Appearance::shared().foreground(Foreground::quaternary);
        searchBox->setStyleSheet(QStringLiteral("#auto-start-search-box { background: %1; border-radius: 8px; }")
                                     .arg(fill.name(QColor::HexArgb)));
    };
    paintSearchBox();
    connect(&Appearance::shared(), &Appearance::changed, searchBox, paintSearchBox);
    connect(m_search, &QLineEdit::textChanged, m_model, &AutoStartPickerModel::setSearch);
    connect(clear, &QAbstractButton::clicked, m_search, &QLineEdit::clear);

    // The kind selector, one segment per filter.
    auto* kinds = new QWidget;
    kinds->setObjectName(QStringLiteral("auto-start-kind"));
    auto* kindsLayout = new QHBoxLayout(kinds);
    kindsLayout->setContentsMargins(kStandardPadding, kStandardPadding, kStandardPadding, 8);
    kindsLayout->setSpacing(4);
    m_kinds = new QButtonGroup(this);
    m_kinds->setExclusive(true);
    for (const auto filter : {AutoStartPickerModel::Filter::all, AutoStartPickerModel::Filter::cameras,
                              AutoStartPickerModel::Filter::groups}) {
        auto* segment = new QPushButton(AutoStartPickerModel::title(filter));
        segment->setObjectName(QStringLiteral("auto-start-kind.") + AutoStartPickerModel::title(filter));
        segment->setCheckable(true);
        segment->setChecked(filter == m_model->filter());
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_kinds->addButton(segment, static_cast<int>(filter));
        kindsLayout->addWidget(segment);
    }
    SegmentedControl::install(*m_kinds, *kinds, QStringLiteral("Show"));
    // The chosen segment in the accent, the others on the quaternary fill, in both schemes.
    const auto paintKinds = [kinds] {
        const QColor accent = LibraryPalette::accent();
        const QColor fill = Appearance::shared().foreground(Foreground::quaternary);
        const QColor text = Appearance::shared().foreground(Foreground::primary);
        kinds->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 7px;"
                                            " padding: 5px 12px; }"
                                            "QPushButton:checked { background: %3; color: white; }")
                                 .arg(fill.name(QColor::HexArgb), text.name(QColor::HexArgb), accent.name(QColor::HexArgb)));
    };
    paintKinds();
    connect(&Appearance::shared(), &Appearance::changed, kinds, paintKinds);
    connect(m_kinds, &QButtonGroup::idClicked, m_model,
            [this](int id) { m_model->setFilter(static_cast<AutoStartPickerModel::Filter>(id)); });
    layout->addWidget(kinds);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("auto-start-list"));
    // The entries are the stops: the list scrolls to the focused one.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget;
    // The entries are one choice of several: their group is named by the picker.
    ChoiceAccessible::adoptGroup(*m_list, QStringLiteral("Auto Start"));
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(kStandardPadding + 10, 0, kStandardPadding + 10, kStandardPadding);
    m_listLayout->setSpacing(0);
    m_listLayout->addStretch(1);
    scroll->setWidget(m_list);
    layout->addWidget(scroll, 1);

    connect(m_model, &AutoStartPickerModel::changed, this, &AutoStartPickerView::scheduleRender);
    render();
}

void AutoStartPickerView::scheduleRender()
{
    // Coalesced, and never inside an entry's own click: the render replaces the entries.
    m_render.schedule();
}

QWidget* AutoStartPickerView::makeEntry(const std::optional<AutoStartTarget>& target, const QString& name,
                                        const QString& detail, const QString& symbol)
{
    const bool selected = m_model->isSelected(target);
    auto* label = new QWidget;
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new SettingsRowIcon(symbol, LibraryPalette::accent()), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    // One line, shortened in the middle where the row is too narrow: wrapped, a long name without
    // spaces kept its whole width and made the row thousands of pixels wide.
    auto* title = new ElidedLabel(name, TextStyle::body);
    title->setTextStyle(TextStyle::body, QFont::Medium);
    title->setElideMode(Qt::ElideMiddle);
    texts->addWidget(title);
    auto* second = new ElidedLabel(detail, TextStyle::caption);
    second->setForeground(Foreground::secondary);
    second->setElideMode(Qt::ElideMiddle);
    texts->addWidget(second);
    row->addLayout(texts, 1);
    row->addSpacing(12);
    auto* marker = new SymbolView(selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                  TextStyle::title3);
    if (selected)
        marker->setColor(LibraryPalette::accent());
    else
        marker->setForeground(Foreground::secondary);
    row->addWidget(marker, 0, Qt::AlignVCenter);

    auto* button = new SettingsRowButton(label);
    button->setObjectName(QStringLiteral("auto-start-option"));
    button->setAccessibleName(name);
    button->setAccessibleDescription(detail);
    button->setChosen(selected);
    button->setProperty("selectedEntry", selected);
    connect(button, &QAbstractButton::clicked, this, [this, target] { m_model->choose(target); });
    return button;
}

void AutoStartPickerView::render()
{
    for (const auto& widget : std::as_const(m_rendered)) {
        if (!widget)
            continue;
        m_listLayout->removeWidget(widget);
        widget->hide();
        widget->deleteLater();
    }
    m_rendered.clear();
    int position = 0;
    const auto add = [&](QWidget* widget) {
        m_rendered.append(widget);
        m_listLayout->insertWidget(position++, widget);
    };

    m_clear->setVisible(m_model->showsClearButton());
    add(makeEntry(std::nullopt, QString::fromUtf16(AutoStartPickerModel::kOffName),
                  QString::fromUtf16(AutoStartPickerModel::kOffDetail), QStringLiteral("power")));
    const auto groups = m_model->groupOptions();
    if (!groups.isEmpty()) {
        add(sectionHeader(AutoStartPickerModel::groupsHeader(groups.size())));
        for (const auto& option : groups)
            add(makeEntry(option.id, option.name, option.detail, option.symbol));
    }
    const auto cameras = m_model->cameraOptions();
    if (!cameras.isEmpty()) {
        add(sectionHeader(AutoStartPickerModel::camerasHeader(cameras.size())));
        for (const auto& option : cameras)
            add(makeEntry(option.id, option.name, option.detail, option.symbol));
    }
    if (const auto empty = m_model->emptyState()) {
        auto* state = new WorkspaceEmptyState(empty->title, empty->message, QStringLiteral("magnifyingglass"));
        state->setObjectName(QStringLiteral("auto-start-empty"));
        auto* spaced = new QWidget;
        auto* spacedLayout = new QVBoxLayout(spaced);
        spacedLayout->setContentsMargins(0, 12, 0, 0);
        spacedLayout->addWidget(state);
        add(spaced);
    }
}

} // namespace orlentis
