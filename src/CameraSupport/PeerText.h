#pragma once

#include <QString>
#include <QStringView>

namespace orlentis {

// Text a camera, console or other peer sent, made fit for a sentence we show or print: control
// characters (C0, DEL, C1, and the bidirectional overrides and isolates) are dropped, so no escape
// sequence reaches a terminal and no line is split, and the text is cut at kMaximumLength
// characters, the last of them "…" when it was longer.
class PeerText {
public:
    PeerText() = delete;

    static constexpr qsizetype kMaximumLength = 300;

    static QString plain(QStringView text, qsizetype maximumLength = kMaximumLength);
};

} // namespace orlentis
