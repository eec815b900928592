#include "OrlentisEditorUI/CameraConnectionPicker.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SymbolIcon.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>

namespace orlentis {

namespace {

constexpr int kCardHeight = 86;
constexpr int kCardSpacing = 10;

struct KindCard {
    CameraConnectionKind kind;
    const char* symbol;
    const char* title;
    const char* accessibleName;
};

constexpr KindCard kCards[] = {
    {CameraConnectionKind::onvif, "network", "ONVIF", "ONVIF"},
    {CameraConnectionKind::rtsp, "video", "RTSP URL", "RTSP URL"},
    {CameraConnectionKind::uniFiProtect, "shield.lefthalf.filled", "UniFi", "UniFi Protect"},
    {CameraConnectionKind::rhombus, "diamond", "Rhombus", "Rhombus"},
    {CameraConnectionKind::attached, "web.camera", "Attached", "Attached / USB"},
};

class KindCardButton final : public QAbstractButton {
public:
    KindCardButton(const KindCard& card)
        : m_symbol(QString::fromLatin1(card.symbol))
    {
        setText(QString::fromLatin1(card.title));
        setAccessibleName(QString::fromLatin1(card.accessibleName));
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumHeight(kCardHeight);
        connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
    }

    QSize sizeHint() const override
    {
        const QFont title = Appearance::font(TextStyle::subheadline, font(), QFont::DemiBold);
        return {QFontMetrics(title).horizontalAdvance(text()) + 20, kCardHeight};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = LibraryPalette::accent();
        const bool on = isChecked();
        QColor fill = accent;
        fill.setAlphaF(on ? 0.12 : 0.035);
        QColor outline = accent;
        outline.setAlphaF(on ? 0.65 : (hasFocus() ? 0.45 : 0.1));
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath path = ContinuousShape::roundedRect(box, 16);
        p.fillPath(path, fill);
        p.setPen(QPen(outline, 1));
        p.drawPath(path);
        const QColor ink = on ? accent : Appearance::shared().foreground(Foreground::secondary);
        const QFont title = Appearance::font(TextStyle::subheadline, font(), QFont::DemiBold);
        const QFont glyph = Appearance::font(TextStyle::title2, font());
        const int glyphSize = QFontMetrics(glyph).height();
        const int titleHeight = QFontMetrics(title).height();
        const int top = (height() - glyphSize - 10 - titleHeight) / 2;
        SymbolIcon::paint(p, QRectF((width() - glyphSize) / 2.0, top, glyphSize, glyphSize), m_symbol, ink);
        p.setFont(title);
        p.setPen(ink);
        const QString shown = QFontMetrics(title).elidedText(text(), Qt::ElideRight, width() - 8);
        p.drawText(QRect(4, top + glyphSize + 10, width() - 8, titleHeight), Qt::AlignCenter, shown);
    }

private:
    QString m_symbol;
};

} // namespace

CameraConnectionPicker::CameraConnectionPicker(QWidget* parent)
    : QWidget(parent)
    , m_cards(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("camera.connectionPicker"));
    setAccessibleName(tr("Connection"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kCardSpacing);
    for (const KindCard& card : kCards) {
        auto* button = new KindCardButton(card);
        button->setObjectName(QStringLiteral("camera.kind.") + rawValue(card.kind));
        m_cards->addButton(button, static_cast<int>(card.kind));
        layout->addWidget(button, 1);
    }
    m_cards->setExclusive(true);
    m_cards->button(static_cast<int>(m_selection))->setChecked(true);
    connect(m_cards, &QButtonGroup::idClicked, this, [this](int id) {
        m_selection = static_cast<CameraConnectionKind>(id);
        Q_EMIT picked(m_selection);
    });
}

void CameraConnectionPicker::setSelection(CameraConnectionKind kind)
{
    m_selection = kind;
    if (QAbstractButton* button = m_cards->button(static_cast<int>(kind)))
        button->setChecked(true);
}

QAbstractButton* CameraConnectionPicker::card(CameraConnectionKind kind) const
{
    return m_cards->button(static_cast<int>(kind));
}

} // namespace orlentis
