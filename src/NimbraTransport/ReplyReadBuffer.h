#pragma once

#include <QtGlobal>

class QNetworkReply;

namespace nimbra {

// What Qt's network thread may hold of an answer the reader has not taken yet.
inline constexpr qint64 kReplyReadBufferBytes = 64 * 1024;

// Caps the reply's read buffer. Without a cap Qt buffers whatever arrives until the reader's next
// turn, so an endless answer grows by hundreds of megabytes before a byte count on the reading side
// can abort it. The size set before the request starts is not passed on to the socket; set again
// once the answer's headers are in, it is, so this does both.
void capReplyReadBuffer(QNetworkReply* reply, qint64 bytes = kReplyReadBufferBytes);

} // namespace nimbra
