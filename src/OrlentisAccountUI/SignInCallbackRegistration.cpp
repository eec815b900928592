#include "OrlentisAccountUI/SignInCallbackRegistration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

namespace orlentis {

namespace {

// The keys of the main group of a desktop entry, values as written (locale keys ignored).
QHash<QString, QString> mainGroup(const QString& path)
{
    QHash<QString, QString> keys;
    QFile file(path);
    // Entries are small; anything larger is not one we would act on.
    if (file.size() > 256 * 1024 || !file.open(QIODevice::ReadOnly))
        return keys;
    bool inMain = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inMain = line == u"[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inMain || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        if (!key.contains(u'[') && !keys.contains(key))
            keys.insert(key, line.mid(equals + 1).trimmed());
    }
    return keys;
}

// The first word of an Exec line after `env` and its assignments, quotes and escapes undone.
QString program(const QString& exec)
{
    QStringList words;
    QString word;
    bool quoted = false;
    bool started = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == u'\\' && i + 1 < exec.size())
                word += exec.at(++i);
            else if (c == u'"')
                quoted = false;
            else
                word += c;
        } else if (c == u'"') {
            quoted = started = true;
        } else if (c.isSpace()) {
            if (started)
                words.append(word);
            word.clear();
            started = false;
        } else {
            word += c;
            started = true;
        }
    }
    if (started)
        words.append(word);
    qsizetype at = 0;
    if (words.value(0) == u"env") {
        at = 1;
        while (at < words.size() && words.at(at).contains(u'='))
            ++at;
    }
    // "%%" is a literal percent sign; the other field codes stand only in arguments.
    return words.value(at).replace(QStringLiteral("%%"), QStringLiteral("%"));
}

bool canRun(const QString& name)
{
    if (name.isEmpty())
        return false;
    if (QDir::isAbsolutePath(name)) {
        const QFileInfo info(name);
        return info.isFile() && info.isExecutable();
    }
    return !QStandardPaths::findExecutable(name).isEmpty();
}

// The string-value escapes of a desktop entry undone (Exec is a string before it is a command line).
QString unescaped(const QString& value)
{
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) == u'\\' && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            text += next == u's' ? QChar(u' ') : next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next;
        } else {
            text += value.at(i);
        }
    }
    return text;
}

bool handles(const QHash<QString, QString>& entry, const QString& mimeType)
{
    if (entry.value(QStringLiteral("Type")) != u"Application" || entry.value(QStringLiteral("Hidden")) == u"true")
        return false;
    if (!entry.value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts).contains(mimeType))
        return false;
    if (const QString tryExec = entry.value(QStringLiteral("TryExec")); !tryExec.isEmpty() && !canRun(unescaped(tryExec)))
        return false;
    return canRun(program(unescaped(entry.value(QStringLiteral("Exec")))));
}

// A command-line argument as an Exec line quotes it, then as a string value escapes it.
QString execArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$')
            quoted += QStringLiteral("\\\\") + c;
        else if (c == u'\\')
            quoted += QStringLiteral("\\\\\\\\");
        else if (c == u'%')
            quoted += QStringLiteral("%%");
        else
            quoted += c;
    }
    return quoted + u'"';
}

QString stringValue(const QString& text)
{
    QString escaped = text;
    return escaped.replace(u'\\', QStringLiteral("\\\\"));
}

} // namespace

SignInCallbackRegistration::Options SignInCallbackRegistration::standard(const QString& scheme)
{
    Options options;
    options.scheme = scheme;
    options.executable = QCoreApplication::applicationFilePath();
    options.applicationFolders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    options.userApplicationsFolder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    return options;
}

bool SignInCallbackRegistration::isRegistered(const Options& options)
{
    const QString mimeType = QStringLiteral("x-scheme-handler/") + options.scheme;
    // An entry of the same name in an earlier folder hides the later ones.
    QSet<QString> seen;
    for (const QString& folder : options.applicationFolders) {
        const QStringList names = QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QString& name : names) {
            if (seen.contains(name))
                continue;
            seen.insert(name);
            if (handles(mainGroup(QDir(folder).filePath(name)), mimeType))
                return true;
        }
    }
    return false;
}

QByteArray SignInCallbackRegistration::desktopEntry(const Options& options)
{
    const QString lines[] = {
        QStringLiteral("[Desktop Entry]"),
        QStringLiteral("Type=Application"),
        QStringLiteral("Name=Orlentis"),
        QStringLiteral("Comment=Receives the browser's sign-in for the Orlentis build in ") + stringValue(QFileInfo(options.executable).path()),
        QStringLiteral("Exec=") + execArgument(options.executable) + QStringLiteral(" %u"),
        QStringLiteral("TryExec=") + stringValue(options.executable),
        QStringLiteral("Icon=com.tessmor.Orlentis"),
        QStringLiteral("Terminal=false"),
        QStringLiteral("NoDisplay=true"),
        QStringLiteral("MimeType=x-scheme-handler/") + options.scheme + u';',
    };
    QByteArray text;
    for (const QString& line : lines)
        text += line.toUtf8() + '\n';
    return text;
}

std::expected<SignInCallbackRegistration::Outcome, QString> SignInCallbackRegistration::ensure(const Options& options)
{
    if (isRegistered(options))
        return Outcome::alreadyRegistered;
    const auto refused = [&](const QString& why) {
        return std::unexpected(
            QStringLiteral("Sign-in cannot finish: no application on this computer receives the sign-in from the browser, "
                           "and Orlentis could not register itself (")
            + why + QStringLiteral("). Install Orlentis, then sign in again."));
    };
    // A line break cannot stand in an Exec line.
    if (options.executable.isEmpty() || options.executable.contains(u'\n') || options.executable.contains(u'\r'))
        return refused(QStringLiteral("its program has no path a desktop entry can name"));
    if (options.userApplicationsFolder.isEmpty() || !QDir().mkpath(options.userApplicationsFolder))
        return refused(QStringLiteral("the folder ") + options.userApplicationsFolder + QStringLiteral(" cannot be made"));
    QSaveFile file(QDir(options.userApplicationsFolder).filePath(kDesktopFileName));
    if (!file.open(QIODevice::WriteOnly) || file.write(desktopEntry(options)) < 0 || !file.commit())
        return refused(file.fileName() + QStringLiteral(" cannot be written: ") + file.errorString());
    QFile::setPermissions(file.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Openers that read the folder's cache (xdg-open without a desktop) need it refreshed.
    const QString update = options.updateDesktopDatabase.isEmpty()
                               ? QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"))
                               : options.updateDesktopDatabase;
    if (!update.isEmpty()) {
        QProcess process;
        process.start(update, {options.userApplicationsFolder});
        if (!process.waitForFinished(5000))
            process.kill();
    }
    return Outcome::registered;
}

} // namespace orlentis
