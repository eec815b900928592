#include "Models/IdentifierText.h"

#include "NimbraCore/UnicodeText.h"

namespace orlentis {

QString identifierKey(QStringView text)
{
    return nimbra::lowercasedText(nimbra::trimmedText(text)).normalized(QString::NormalizationForm_C);
}

std::optional<QString> usableIdentifierKey(const std::optional<QString>& text, const QStringList& placeholders)
{
    if (!text)
        return std::nullopt;
    QString key = identifierKey(*text);
    if (key.isEmpty() || placeholders.contains(key))
        return std::nullopt;
    return key;
}

} // namespace orlentis
