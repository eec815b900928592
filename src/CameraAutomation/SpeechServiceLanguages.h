#pragma once

#include <QHash>
#include <QLocale>
#include <QString>

namespace orlentis {

// The language codes the speech service gives its voices. Qt's speech engine turns a code its
// locale tables do not know (hak, ht, nci, pap, …) into the C locale, which reads as English; the
// service's own list keeps the code. Read in the speech helper only: listing blocks.
namespace SpeechServiceLanguages {

// The service's voices by name, each with the language code it reports; empty when the service
// or its client library is not there.
QHash<QString, QString> reportedByName();

// The language a voice shows: its locale's BCP 47 name where Qt knows the language, else the
// code the service reports, else nothing (never the C locale's "en").
QString shown(const QLocale& locale, const QString& reported);

} // namespace SpeechServiceLanguages

} // namespace orlentis
