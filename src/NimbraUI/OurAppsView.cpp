#include "NimbraUI/OurAppsView.h"

#include "NimbraCore/OurApps.h"
#include "NimbraPromo/PromoModel.h"
#include "NimbraUI/AppIconCache.h"
#include "NimbraUI/OurAppRow.h"
#include "NimbraUI/UrlOpener.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ArrangedWidget.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/WorkspaceEmptyState.h"
#include "OrlentisDesign/WorkspaceGrid.h"

#include <QAction>
#include <QPainter>
#include <QGraphicsOpacityEffect>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace nimbra {

using namespace orlentis;

namespace {

constexpr qreal kMinimumColumn = 300;
constexpr int kSpacing = 16;
constexpr int kInsetX = 20;
constexpr int kInsetY = 16;

// Cards in adaptive columns of at least 300, 16 apart; each row as tall as its tallest card, every
// card of the row stretched to it and aligned to the top.
class CardGrid : public ArrangedWidget {
public:
    explicit CardGrid(QWidget* parent) : ArrangedWidget(parent) {}

    void addCard(QWidget* card)
    {
        card->setParent(this);
        m_cards.append(card);
        rearrange();
    }
    int idealWidth() const override { return int(2 * kMinimumColumn + kSpacing + 2 * kInsetX); }

protected:
    int minimumWidth() const override { return 200; }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const bool dark = Appearance::shared().isDark();
        for (QWidget* card : m_cards)
            paintOurAppCardShadow(painter, QRectF(card->geometry()), dark);
    }
    int arrange(int width, bool apply) const override
    {
        const qreal inner = std::max<qreal>(0, width - 2 * kInsetX);
        const int columns = std::max(1, WorkspaceGrid::adaptiveColumnCount(inner, kMinimumColumn, kSpacing));
        const qreal columnWidth = (inner - (columns - 1) * kSpacing) / columns;
        int y = kInsetY;
        for (qsizetype start = 0; start < m_cards.size(); start += columns) {
            const qsizetype end = std::min<qsizetype>(m_cards.size(), start + columns);
            int rowHeight = 0;
            for (qsizetype i = start; i < end; ++i)
                rowHeight = std::max(rowHeight, m_cards[i]->heightForWidth(int(columnWidth)));
            if (apply) {
                for (qsizetype i = start; i < end; ++i) {
                    const qreal x = kInsetX + (i - start) * (columnWidth + kSpacing);
                    m_cards[i]->setGeometry(int(std::round(x)), y, int(std::round(x + columnWidth)) - int(std::round(x)),
                                            rowHeight);
                }
            }
            y += rowHeight + kSpacing;
        }
        return (m_cards.isEmpty() ? y : y - kSpacing) + kInsetY;
    }

private:
    QList<QWidget*> m_cards;
};

PromotedApp placeholderApp(int index)
{
    return PromotedApp{.id = QStringLiteral("placeholder-") + QString::number(index),
                       .project = QString(),
                       .name = QStringLiteral("Placeholder app"),
                       .shortDescription = QStringLiteral("A short description of the app, about as long as the real ones are."),
                       .platforms = {QStringLiteral("ios"), QStringLiteral("ipados"), QStringLiteral("macos")}};
}

QCoro::Task<void> loadModel(QPointer<PromoModel> model)
{
    if (model)
        co_await model->load();
}

} // namespace

OurAppsView::OurAppsView(PromoModel* model, std::optional<QString> thisBundleID, AppPlatform platform,
                         std::shared_ptr<UrlOpener> opener, AppIconCache* icons, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_thisBundleID(std::move(thisBundleID))
    , m_platform(platform)
    , m_opener(opener ? std::move(opener) : std::make_shared<SystemUrlOpener>())
    , m_icons(icons ? icons : &AppIconCache::shared())
{
    setWindowTitle(title());
    m_stack = new QStackedLayout(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stack->addWidget(m_scroll);

    // The refresh action of the list: F5.
    auto* reload = new QAction(QStringLiteral("Refresh"), m_scroll);
    reload->setShortcut(QKeySequence::Refresh);
    reload->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QAction::triggered, this, [this] {
        if (m_content == Content::list || m_content == Content::placeholder)
            refresh();
    });
    m_scroll->addAction(reload);

    const auto applyLook = [this] {
        QPalette look = palette();
        look.setColor(QPalette::Window, LibraryPalette::background(Appearance::shared().colorScheme()));
        setPalette(look);
        setAutoFillBackground(true);
        m_scroll->viewport()->setAutoFillBackground(false);
    };
    applyLook();
    connect(&Appearance::shared(), &Appearance::changed, this, applyLook);
    if (m_model)
        connect(m_model, &PromoModel::changed, this, &OurAppsView::rebuild);
    rebuild();
}

OurAppsView::~OurAppsView() = default;

QList<OurAppRow*> OurAppsView::rows() const
{
    if (m_content != Content::list || !m_scroll->widget())
        return {};
    return m_scroll->widget()->findChildren<OurAppRow*>();
}

void OurAppsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void OurAppsView::refresh()
{
    loadModel(QPointer<PromoModel>(m_model));
}

QWidget* OurAppsView::makeGrid(const QList<QWidget*>& cards)
{
    auto* grid = new CardGrid(nullptr);
    for (auto* card : cards)
        grid->addCard(card);
    return grid;
}

QWidget* OurAppsView::makePlaceholder()
{
    QList<QWidget*> cards;
    const QList<OurAppAction> actions{
        {OurAppDestination::appStore, OurAppAction::Open{QUrl(QStringLiteral("https://apps.apple.com/")), std::nullopt}},
        {OurAppDestination::website, OurAppAction::Open{QUrl(QStringLiteral("https://tessmor.com/")), std::nullopt}}};
    for (int index = 0; index < 4; ++index) {
        auto* card = new OurAppRow(placeholderApp(index), false, actions, {}, m_icons);
        card->setRedacted(true);
        cards.append(card);
    }
    QWidget* grid = makeGrid(cards);
    grid->setEnabled(false);
    grid->setAccessibleName(QStringLiteral("Loading Our Apps"));
    auto* effect = new QGraphicsOpacityEffect(grid);
    grid->setGraphicsEffect(effect);
    if (Appearance::shared().reduceMotion()) {
        effect->setOpacity(0.7);
    } else {
        // Fades between 1 and 0.45, 0.9 s each way, for as long as it shows.
        auto* pulse = new QVariantAnimation(grid);
        pulse->setStartValue(1.0);
        pulse->setKeyValueAt(0.5, 0.45);
        pulse->setEndValue(1.0);
        pulse->setDuration(1800);
        pulse->setEasingCurve(QEasingCurve::InOutSine);
        pulse->setLoopCount(-1);
        connect(pulse, &QVariantAnimation::valueChanged, effect, [effect](const QVariant& value) { effect->setOpacity(value.toDouble()); });
        pulse->start();
    }
    return grid;
}

void OurAppsView::rebuild()
{
    const QList<PromotedApp> apps = m_model ? m_model->visibleApps() : QList<PromotedApp>();
    const bool loading = m_model && m_model->isLoading();
    const bool failed = m_model && m_model->loadFailed();
    const bool waiting = loading || (m_model && !m_model->loadedAt() && !failed) || !m_model;

    Content next;
    if (apps.isEmpty() && !waiting)
        next = failed ? Content::unavailable : Content::empty;
    else if (apps.isEmpty())
        next = Content::placeholder;
    else
        next = Content::list;
    if (next == m_content && (next != Content::list || apps == m_shownApps) && (m_scroll->widget() || m_emptyState))
        return;
    m_content = next;
    m_shownApps = apps;

    if (m_emptyState) {
        m_stack->removeWidget(m_emptyState);
        m_emptyState->deleteLater();
        m_emptyState = nullptr;
    }
    if (next == Content::empty || next == Content::unavailable) {
        if (next == Content::empty) {
            m_emptyState = new WorkspaceEmptyState(QStringLiteral("No Apps to Show"), QStringLiteral("Check back soon."),
                                                   QStringLiteral("square.grid.2x2"));
        } else {
            m_emptyState = new WorkspaceEmptyState(
                QStringLiteral("Our Apps Unavailable"),
                QStringLiteral("The list could not be loaded. Check your connection and try again."),
                QStringLiteral("wifi.exclamationmark"), QStringLiteral("Try Again"), [this] { refresh(); });
        }
        auto* holder = new QWidget;
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(kInsetX, kInsetY, kInsetX, kInsetY);
        layout->addStretch(1);
        layout->addWidget(m_emptyState);
        layout->addStretch(2);
        m_emptyState->setParent(holder);
        m_stack->addWidget(holder);
        m_stack->setCurrentWidget(holder);
        connect(m_emptyState, &QObject::destroyed, holder, &QObject::deleteLater);
        return;
    }

    QWidget* content = nullptr;
    if (next == Content::placeholder) {
        content = makePlaceholder();
    } else {
        QList<QWidget*> cards;
        for (const auto& app : apps) {
            const bool isThisApp = m_thisBundleID && !m_thisBundleID->isEmpty() && app.bundleID && *app.bundleID == *m_thisBundleID;
            cards.append(new OurAppRow(app, isThisApp, OurApps::actions(app, m_platform, m_thisBundleID),
                                       [this, app](const OurAppAction& action) { perform(action, app); }, m_icons));
        }
        content = makeGrid(cards);
    }
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    layout->addStretch(1);
    m_scroll->setWidget(column);
    m_stack->setCurrentWidget(m_scroll);
}

void OurAppsView::perform(const OurAppAction& action, const PromotedApp& app)
{
    std::visit(
        [&](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, OurAppAction::StoreSheet>) {
                // No in-app store sheet here: its web page.
                if (m_model)
                    m_model->reportTap(app, action.destination);
                m_opener->open(kind.fallback);
            } else if constexpr (std::is_same_v<Kind, OurAppAction::Open>) {
                if (m_model)
                    m_model->reportTap(app, action.destination);
                if (!m_opener->open(kind.url) && kind.fallback)
                    m_opener->open(*kind.fallback);
            } else if constexpr (std::is_same_v<Kind, OurAppAction::OpenOrShowCode>) {
                if (m_opener->open(kind.url)) {
                    if (m_model)
                        m_model->reportTap(app, action.destination);
                } else {
                    showCode(ShownCode{app.name, action.destination, kind.code, kind.shownURL});
                }
            } else {
                showCode(ShownCode{app.name, action.destination, kind.code, kind.shownURL});
            }
        },
        action.kind);
}

void OurAppsView::showCode(ShownCode code)
{
    if (m_sheet) {
        m_sheet->close();
        m_sheet->deleteLater();
    }
    m_shownCode = code;
    m_sheet = new QRCodeSheet(std::move(code), QRCodeSheet::kDefaultSide, this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QRCodeSheet> sheet = m_sheet;
    connect(m_sheet, &QDialog::finished, this, [this, sheet] {
        if (m_sheet == sheet)
            m_shownCode.reset();
    });
    m_sheet->open();
}

} // namespace nimbra

namespace nimbra {

OtherAppsView::OtherAppsView(PromoModel* model, QWidget* parent)
    : OurAppsView(model, QStringLiteral(ORLENTIS_BUNDLE_ID), AppPlatform::mac, nullptr, nullptr, parent)
{
}

} // namespace nimbra
