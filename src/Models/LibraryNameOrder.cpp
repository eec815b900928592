#include "Models/LibraryNameOrder.h"

#include "NimbraCore/UuidText.h"

#include <QCollator>
#include <QLocale>

namespace orlentis {

namespace {

// QCollator instances are not safe to share between threads; keep one per thread and follow
// changes of the default locale. Qt compares plainly under the C locale (no case folding, no
// numeric runs), so a process without a locale setting collates as English.
const QCollator& libraryCollator()
{
    thread_local QString localeName;
    thread_local QCollator collator;
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    if (localeName != locale.name() || localeName.isEmpty()) {
        localeName = locale.name();
        collator = QCollator(locale);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collator.setNumericMode(true);
        collator.setIgnorePunctuation(false);
    }
    return collator;
}

} // namespace

bool libraryNamePrecedes(const QString& name, const QUuid& id, const QString& otherName, const QUuid& otherID)
{
    if (const int order = libraryCollator().compare(name, otherName); order != 0)
        return order < 0;
    if (const int order = QString::compare(name, otherName, Qt::CaseSensitive); order != 0)
        return order < 0;
    return nimbra::uuidText(id) < nimbra::uuidText(otherID);
}

} // namespace orlentis
