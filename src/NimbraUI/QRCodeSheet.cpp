#include "NimbraUI/QRCodeSheet.h"

#include "NimbraUI/QRCode.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/DialogKeys.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/WorkspaceButton.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace nimbra {

using namespace orlentis;

namespace {

// The code on its white card (white in both appearances), drawn without smoothing.
class CodeCard : public QWidget {
public:
    CodeCard(QImage code, qreal side, QWidget* parent) : QWidget(parent), m_code(std::move(code)), m_side(side)
    {
        const int edge = int(std::ceil(QRCodeSheet::cardSide(side)));
        setFixedSize(edge, edge);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(ContinuousShape::roundedRect(QRectF(rect()), 20), Qt::white);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const qreal margin = m_side / 14;
        painter.drawImage(QRectF(margin, margin, m_side, m_side), m_code);
    }

private:
    QImage m_code;
    qreal m_side;
};

} // namespace

QRCodeSheet::QRCodeSheet(ShownCode code, qreal side, QWidget* parent) : QDialog(parent), m_code(std::move(code))
{
    setModal(true);
    setWindowTitle(m_code.app);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(48, 48, 48, 48);
    layout->setSpacing(28);
    layout->setAlignment(Qt::AlignHCenter);

    auto* heading = new DesignLabel(m_code.app + QStringLiteral(" \u00B7 ") + nimbra::title(m_code.destination),
                                    TextStyle::title2, this);
    heading->setTextStyle(TextStyle::title2, QFont::DemiBold);
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    layout->addWidget(heading);

    if (const auto picture = QRCode::image(m_code.code.toString(QUrl::FullyEncoded), kScale)) {
        auto* card = new CodeCard(*picture, side, this);
        card->setAccessibleName(QStringLiteral("QR code for ") + m_code.url.toString(QUrl::FullyEncoded));
        layout->addWidget(card, 0, Qt::AlignHCenter);
    }

    auto* instruction = new DesignLabel(QStringLiteral("Scan with the camera on your iPhone or iPad, or go to:"),
                                        TextStyle::body, this);
    instruction->setForeground(Foreground::secondary);
    instruction->setAlignment(Qt::AlignCenter);
    instruction->setWordWrap(true);
    layout->addWidget(instruction);

    auto* address = new DesignLabel(m_code.url.toString(QUrl::FullyEncoded), TextStyle::callout, this);
    QFont mono = address->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    address->setFont(mono);
    address->setAlignment(Qt::AlignCenter);
    address->setWordWrap(true);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // At most three lines; the code holds the whole address.
    address->setMaximumHeight(3 * address->fontMetrics().lineSpacing() + 2);
    address->setMaximumWidth(int(cardSide(side)) + 80);
    layout->addWidget(address, 0, Qt::AlignHCenter);

    auto* done = new WorkspaceButton(QStringLiteral("Done"), WorkspaceButtonRole::prominent, this);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(done, 0, Qt::AlignHCenter);
    DialogKeys::install(*this, done);

    QPalette look = palette();
    look.setColor(QPalette::Window, LibraryPalette::background(Appearance::shared().colorScheme()));
    setPalette(look);
    setAutoFillBackground(true);
}

} // namespace nimbra
