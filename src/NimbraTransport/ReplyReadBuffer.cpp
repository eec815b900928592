#include "NimbraTransport/ReplyReadBuffer.h"

#include <QNetworkReply>

namespace nimbra {

void capReplyReadBuffer(QNetworkReply* reply, qint64 bytes)
{
    reply->setReadBufferSize(bytes);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, bytes] { reply->setReadBufferSize(bytes); });
}

} // namespace nimbra
