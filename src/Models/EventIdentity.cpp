#include "Models/EventIdentity.h"

#include <QCryptographicHash>

namespace orlentis {

QString EventIdentity::make(const QStringList& parts)
{
    QByteArray encoded;
    const auto append = [&encoded](const QString& part) {
        const QByteArray utf8 = part.toUtf8();
        encoded += QByteArray::number(utf8.size());
        encoded += ':';
        encoded += utf8;
    };
    append(QStringLiteral("1"));
    for (const QString& part : parts)
        append(part);
    return QStringLiteral("v1:")
           + QString::fromLatin1(QCryptographicHash::hash(encoded, QCryptographicHash::Sha256).toHex());
}

} // namespace orlentis
