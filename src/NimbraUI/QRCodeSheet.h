#pragma once

#include "NimbraCore/OurAppDestination.h"

#include <QDialog>
#include <QString>
#include <QUrl>

namespace nimbra {

// What the QR code sheet shows: the code to scan and the address written under it, which may
// differ. Identified by the code's address.
struct ShownCode {
    QString app;
    OurAppDestination destination;
    QUrl code;
    QUrl url;

    QString id() const { return code.toString(QUrl::FullyEncoded); }
    bool operator==(const ShownCode&) const = default;
};

// A modal sheet with an address as a QR code on a white card, for continuing on a phone or tablet.
class QRCodeSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr qreal kDefaultSide = 240;
    static constexpr int kScale = 16;

    QRCodeSheet(ShownCode code, qreal side = kDefaultSide, QWidget* parent = nullptr);

    const ShownCode& code() const { return m_code; }
    // The white card around the code: the side plus a margin of side/14 on every edge.
    static qreal cardSide(qreal side) { return side + 2 * side / 14; }

private:
    ShownCode m_code;
};

} // namespace nimbra
