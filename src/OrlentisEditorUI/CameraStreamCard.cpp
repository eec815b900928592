#include "OrlentisEditorUI/CameraStreamCard.h"

#include "Models/LocalizedFormatting.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/ElidedLabel.h"
#include "OrlentisDesign/LibraryCardSurface.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SymbolIcon.h"
#include "OrlentisDesign/SymbolView.h"
#include "OrlentisDesign/WidgetRetirement.h"
#include "OrlentisDesign/WorkspacePill.h"

#include <QFutureWatcher>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace orlentis {

namespace {

constexpr int kDetailsSpacing = 6;
constexpr int kTitleSpacing = 8;
constexpr int kIconFrame = 18;
constexpr int kPillSpacing = 6;
constexpr int kPillTopPadding = 2;
constexpr qreal kPreviewRadius = 12;
constexpr qreal kCardRadius = 22;
constexpr qreal kUnavailableOpacity = 0.6;
// Peer error texts are cut here, as everywhere else the application shows them.
constexpr qsizetype kMaximumErrorLength = 300;

QString capped(const QString& text)
{
    return text.size() > kMaximumErrorLength ? text.left(kMaximumErrorLength) + QChar(0x2026) : text;
}

QWidget* symbolLine(const QString& symbol, const QString& text, bool muted, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new SymbolView(symbol, TextStyle::subheadline, line);
    icon->setFrameWidth(kIconFrame);
    auto* label = new DesignLabel(text, TextStyle::subheadline, line);
    label->setWrapping(true);
    if (muted) {
        icon->setForeground(Foreground::secondary);
        label->setForeground(Foreground::secondary);
    }
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return line;
}

} // namespace

// The preview: a tinted gradient under the decoded frame or a placeholder of the probe's state,
// clipped to a rounded rectangle with a hairline along its inside.
class CameraStreamCard::Preview : public QWidget {
public:
    explicit Preview(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(kPreviewSize);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_spin.setInterval(50);
        connect(&m_spin, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
        m_fade.setDuration(200);
        m_fade.setEasingCurve(QEasingCurve::InOutQuad);
        m_fade.setStartValue(0.0);
        m_fade.setEndValue(1.0);
        connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_opacity = value.toReal();
            update();
        });
        connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
    }

    void show(const std::optional<LibraryCameraSnapshot>& image, std::optional<CameraStreamProbeQueue::StateKind> kind)
    {
        const bool newPicture = image && (!m_image || m_image->capturedAt != image->capturedAt);
        m_image = image;
        m_kind = kind;
        if (newPicture) {
            m_fade.stop();
            if (Appearance::shared().reduceMotion() || !isVisible()) {
                m_opacity = 1;
            } else {
                m_opacity = 0;
                m_fade.start();
            }
        }
        const bool spinning = !m_image && m_kind == CameraStreamProbeQueue::StateKind::loading;
        if (spinning && !m_spin.isActive())
            m_spin.start();
        else if (!spinning)
            m_spin.stop();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF bounds = rect();
        const QPainterPath shape = ContinuousShape::roundedRect(bounds, kPreviewRadius);
        p.setClipPath(shape);
        const auto& look = Appearance::shared();
        QColor from = LibraryPalette::accent();
        from.setAlphaF(look.isDark() ? 0.22f : 0.12f);
        QColor to = LibraryPalette::accent();
        to.setAlphaF(0.035f);
        QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        p.fillRect(bounds, gradient);

        if (m_image && !m_image->image.isNull()) {
            p.setOpacity(m_opacity);
            p.fillRect(bounds, Qt::black);
            QSizeF size = m_image->image.size();
            size.scale(bounds.size(), Qt::KeepAspectRatio);
            QRectF target(QPointF(), size);
            target.moveCenter(bounds.center());
            p.drawImage(target, m_image->image);
            p.setOpacity(1);
        } else if (m_kind == CameraStreamProbeQueue::StateKind::loading) {
            paintSpinner(p, bounds.center());
        } else if (m_kind == CameraStreamProbeQueue::StateKind::finished) {
            const QFont font = Appearance::font(TextStyle::caption, this->font());
            const QColor color = look.foreground(Foreground::secondary);
            const QString text = QStringLiteral("No preview");
            const qreal glyph = std::round(SymbolIcon::sizeForFont(font));
            const qreal textWidth = Appearance::textWidth(font, text);
            const qreal total = glyph + 4 + textWidth;
            const qreal x = bounds.center().x() - total / 2;
            SymbolIcon::paint(p, QRectF(x, bounds.center().y() - glyph / 2, glyph, glyph), QStringLiteral("video.slash"),
                              color);
            p.setFont(font);
            p.setPen(color);
            p.drawText(QRectF(x + glyph + 4, 0, textWidth + 2, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        } else {
            QColor color = LibraryPalette::accent();
            color.setAlphaF(0.7f);
            const qreal glyph = 22;
            QRectF box(0, 0, glyph, glyph);
            box.moveCenter(bounds.center());
            SymbolIcon::paint(p, box, QStringLiteral("video"), color, QFont::Light);
        }

        p.setClipping(false);
        QColor stroke = look.foreground(Foreground::primary);
        stroke.setAlphaF(0.055f);
        p.setPen(QPen(stroke, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(ContinuousShape::roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), kPreviewRadius - 0.5));
    }

private:
    void paintSpinner(QPainter& p, QPointF centre)
    {
        // Twelve spokes fading behind the leading one, the platform's indeterminate progress look.
        const QColor base = Appearance::shared().foreground(Foreground::secondary);
        p.save();
        p.translate(centre);
        p.rotate(m_angle);
        for (int spoke = 0; spoke < 12; ++spoke) {
            QColor color = base;
            color.setAlphaF(float(base.alphaF() * (1.0 - spoke / 14.0)));
            p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0, -5.5), QPointF(0, -10));
            p.rotate(-30);
        }
        p.restore();
    }

    std::optional<LibraryCameraSnapshot> m_image;
    std::optional<CameraStreamProbeQueue::StateKind> m_kind;
    QTimer m_spin;
    int m_angle = 0;
    QVariantAnimation m_fade;
    qreal m_opacity = 1;
};

// Pills left to right, wrapping onto further rows; a pill wider than the row is shortened and
// ends in an ellipsis.
class CameraStreamCard::PillFlow : public QWidget {
public:
    explicit PillFlow(QWidget* parent)
        : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    void add(WorkspacePill* pill)
    {
        pill->setParent(this);
        m_pills.append(pill);
        updateGeometry();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override
    {
        int width = 0;
        for (auto* pill : m_pills)
            width += pill->sizeHint().width() + kPillSpacing;
        return {std::max(0, width - kPillSpacing), heightForWidth(std::max(1, width))};
    }
    QSize minimumSizeHint() const override { return {40, heightForWidth(40)}; }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(width(), true); }

private:
    int arrange(int width, bool place) const
    {
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (auto* pill : m_pills) {
            const QSize hint = pill->sizeHint();
            const int w = std::min(hint.width(), std::max(1, width));
            if (x > 0 && x + w > width) {
                x = 0;
                y += rowHeight + kPillSpacing;
                rowHeight = 0;
            }
            if (place)
                pill->setGeometry(x, y, w, hint.height());
            x += w + kPillSpacing;
            rowHeight = std::max(rowHeight, hint.height());
        }
        return y + rowHeight;
    }

    QList<WorkspacePill*> m_pills;
};

CameraStreamCard::CameraStreamCard(CameraStreamOption option, QWidget* parent)
    : QAbstractButton(parent)
    , m_option(std::move(option))
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(kSpacing);
    m_preview = new Preview(this);
    layout->addWidget(m_preview, 0, Qt::AlignTop);
    m_details = new QWidget(this);
    m_details->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_detailsLayout = new QVBoxLayout(m_details);
    m_detailsLayout->setContentsMargins(0, 0, 0, 0);
    m_detailsLayout->setSpacing(kDetailsSpacing);
    layout->addWidget(m_details, 1, Qt::AlignTop);

    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
    setOption(m_option);
    refreshPreviewTask();
}

CameraStreamCard::~CameraStreamCard() = default;

void CameraStreamCard::setOption(const CameraStreamOption& option)
{
    m_option = option;
    setObjectName(QStringLiteral("stream.") + m_option.id);
    setEnabled(!m_option.unavailableReason.has_value());
    if (m_option.unavailableReason) {
        if (!graphicsEffect()) {
            auto* effect = new QGraphicsOpacityEffect(this);
            effect->setOpacity(kUnavailableOpacity);
            setGraphicsEffect(effect);
        }
    } else if (graphicsEffect()) {
        setGraphicsEffect(nullptr);
    }
    rebuildDetails();
}

void CameraStreamCard::setState(const std::optional<CameraStreamProbeQueue::State>& state)
{
    const bool same = state.has_value() == m_state.has_value()
                      && (!state
                          || (state->kind == m_state->kind && state->result.error == m_state->result.error
                              && state->result.videoFormat == m_state->result.videoFormat
                              && state->result.audioFormat == m_state->result.audioFormat
                              && (state->result.snapshot ? std::optional(state->result.snapshot->capturedAt())
                                                         : std::nullopt)
                                     == (m_state->result.snapshot
                                             ? std::optional(m_state->result.snapshot->capturedAt())
                                             : std::nullopt)));
    m_state = state;
    if (same)
        return;
    rebuildDetails();
    refreshPreviewTask();
}

void CameraStreamCard::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    setChecked(selected);
    rebuildDetails();
    update();
}

std::optional<CameraStreamProbeResult> CameraStreamCard::probeResult() const
{
    if (m_state && m_state->kind == CameraStreamProbeQueue::StateKind::finished)
        return m_state->result;
    return std::nullopt;
}

std::optional<QString> CameraStreamCard::statusText() const
{
    if (!m_state)
        return std::nullopt;
    switch (m_state->kind) {
    case CameraStreamProbeQueue::StateKind::queued: return QStringLiteral("Waiting to preview");
    case CameraStreamProbeQueue::StateKind::loading: return QStringLiteral("Opening stream\u2026");
    case CameraStreamProbeQueue::StateKind::finished:
        if (m_state->result.error)
            return capped(*m_state->result.error);
        return std::nullopt;
    }
    return std::nullopt;
}

void CameraStreamCard::rebuildDetails()
{
    while (QLayoutItem* item = m_detailsLayout->takeAt(0)) {
        // Retired from the event loop: a press on one of them may have led here.
        retireWidget(item->widget());
        delete item;
    }
    const std::optional<CameraStreamProbeResult> probe = probeResult();

    auto* titleRow = new QWidget(m_details);
    auto* titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(kTitleSpacing);
    auto* title = new ElidedLabel(m_option.title, TextStyle::headline, titleRow);
    title->setElideMode(Qt::ElideRight);
    title->setObjectName(QStringLiteral("title"));
    titleLayout->addWidget(title, 0, Qt::AlignVCenter);
    if (m_option.subtitle) {
        auto* subtitle = new ElidedLabel(*m_option.subtitle, TextStyle::caption, titleRow);
        subtitle->setElideMode(Qt::ElideRight);
        subtitle->setForeground(Foreground::secondary);
        subtitle->setObjectName(QStringLiteral("subtitle"));
        titleLayout->addWidget(subtitle, 0, Qt::AlignVCenter);
    }
    titleLayout->addStretch(1);
    if (m_selected) {
        auto* check = new SymbolView(QStringLiteral("checkmark.circle.fill"), TextStyle::headline, titleRow);
        check->setColor(LibraryPalette::accent());
        check->setAccessibleName(QString());
        titleLayout->addWidget(check, 0, Qt::AlignVCenter);
    }
    m_detailsLayout->addWidget(titleRow);

    if (auto video = m_option.videoSummary(probe)) {
        auto* line = symbolLine(QStringLiteral("video"), *video, false, m_details);
        line->setObjectName(QStringLiteral("video"));
        m_detailsLayout->addWidget(line);
    }
    if (auto audio = m_option.audioSummary(probe)) {
        auto* line = symbolLine(audio->isNoAudio ? QStringLiteral("speaker.slash") : QStringLiteral("speaker.wave.2"),
                                audio->text, audio->isNoAudio, m_details);
        line->setObjectName(QStringLiteral("audio"));
        m_detailsLayout->addWidget(line);
    }
    if (auto encoding = m_option.encodingSummary()) {
        auto* label = new DesignLabel(*encoding, TextStyle::caption, m_details);
        label->setForeground(Foreground::secondary);
        label->setWrapping(true);
        label->setObjectName(QStringLiteral("encoding"));
        m_detailsLayout->addWidget(label);
    }
    if (m_option.isDefault || !m_option.usedBy.isEmpty() || m_option.unavailableReason) {
        auto* pills = new PillFlow(m_details);
        pills->setObjectName(QStringLiteral("pills"));
        auto* holder = new QWidget(m_details);
        auto* holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, kPillTopPadding, 0, 0);
        holderLayout->addWidget(pills);
        if (m_option.isDefault)
            pills->add(new WorkspacePill(QStringLiteral("Default"), QStringLiteral("star"), LibraryPalette::accent()));
        if (!m_option.usedBy.isEmpty())
            pills->add(new WorkspacePill(QStringLiteral("Used by ") + localizedConjunctionList(m_option.usedBy),
                                         QStringLiteral("person.2"), LibraryPalette::accent()));
        if (m_option.unavailableReason)
            pills->add(new WorkspacePill(*m_option.unavailableReason, QStringLiteral("exclamationmark.triangle"),
                                         Appearance::shared().systemOrange()));
        m_detailsLayout->addWidget(holder);
    }
    if (auto status = statusText()) {
        auto* label = new DesignLabel(*status, TextStyle::caption, m_details);
        label->setWrapping(true);
        label->setObjectName(QStringLiteral("status"));
        if (m_state && m_state->kind == CameraStreamProbeQueue::StateKind::finished)
            label->setColor(Appearance::shared().systemRed());
        else
            label->setForeground(Foreground::secondary);
        m_detailsLayout->addWidget(label);
    }
    refreshAccessibility();
    updateGeometry();
}

void CameraStreamCard::refreshAccessibility()
{
    setAccessibleName(m_option.title);
    // As the card shows it: the probe's AAC, not the "No audio" the camera advertised.
    setAccessibleDescription(m_option.accessibilitySummary(probeResult()));
}

void CameraStreamCard::refreshPreviewTask()
{
    std::optional<CameraSnapshot> snapshot;
    if (auto probe = probeResult())
        snapshot = probe->snapshot;
    const std::optional<nimbra::Date> key =
        snapshot ? std::optional<nimbra::Date>(snapshot->capturedAt()) : std::nullopt;
    if (m_imageKey && *m_imageKey == key) {
        m_preview->show(m_image, m_state ? std::optional(m_state->kind) : std::nullopt);
        return;
    }
    m_imageKey = key;
    const quint64 generation = ++m_decodeGeneration;
    if (!snapshot) {
        finishDecode(generation, std::nullopt);
        return;
    }
    // Decoding a JPEG takes milliseconds: off the GUI thread, and only when the capture time changes.
    auto* watcher = new QFutureWatcher<std::optional<LibraryCameraSnapshot>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        finishDecode(generation, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([snapshot] { return LibraryCameraSnapshot::decode(snapshot); }));
    m_preview->show(m_image, m_state ? std::optional(m_state->kind) : std::nullopt);
}

void CameraStreamCard::finishDecode(quint64 generation, std::optional<LibraryCameraSnapshot> decoded)
{
    // A late decode of an older picture never replaces a newer one.
    if (generation != m_decodeGeneration)
        return;
    const bool changed = decoded.has_value() != m_image.has_value()
                         || (decoded && m_image && decoded->capturedAt != m_image->capturedAt);
    m_image = std::move(decoded);
    m_preview->show(m_image, m_state ? std::optional(m_state->kind) : std::nullopt);
    if (changed)
        Q_EMIT imageChanged();
}

void CameraStreamCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& look = Appearance::shared();
    const QRectF bounds = rect();
    LibraryCardSurface::paintFill(p, bounds, look.colorScheme());
    LibraryCardSurface::paintBorder(p, bounds, look.colorScheme(), look.contrast(), palette());
    if (m_selected || hasFocus()) {
        // Stroked inside the edge: the pen's middle runs half its width in from the outline.
        const qreal width = m_selected ? kRingWidth : 1.5;
        QColor color = LibraryPalette::accent();
        if (!m_selected)
            color.setAlphaF(0.5f);
        p.setPen(QPen(color, width));
        p.setBrush(Qt::NoBrush);
        const qreal inset = width / 2;
        p.drawPath(ContinuousShape::roundedRect(bounds.adjusted(inset, inset, -inset, -inset), kCardRadius - inset));
    }
}

} // namespace orlentis
