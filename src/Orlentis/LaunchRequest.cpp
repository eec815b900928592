#include "Orlentis/LaunchRequest.h"

#include <QDir>
#include <QHash>
#include <QLibraryInfo>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace orlentis {
namespace {

constexpr qsizetype kMaximumCallbackLength = 4096;
constexpr const char* kExampleIdentifier = "0E2D3A4B-1C2D-4E5F-8A9B-0C1D2E3F4A5B";

QString usageLine()
{
    // The sign-in address is the browser's to pass, never typed: the short line leaves it out.
    return QStringLiteral("Usage: orlentis [--camera UUID | --group UUID]; orlentis --help lists the options.");
}

// Qt's own command-line options (QGuiApplication, QApplication and the X11 platform), which the
// application object takes out of the arguments: those followed by a value, then the flags.
constexpr const char* kQtOptionsWithValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                               "qwindowgeometry", "geometry", "qwindowicon", "icon",
                                               "qwindowtitle", "title", "session", "display", "name",
                                               "visual", "style", "stylesheet", "qmljsdebugger"};
constexpr const char* kQtFlags[] = {"reverse", "sync", "widgetcount", "testability", "nograb", "dograb"};
// The only ones Qt also reads as "-name=value"; it takes "-display=:1" for no option of its own.
constexpr const char* kQtOptionsWithAttachedValue[] = {"style", "stylesheet", "qmljsdebugger"};

// The name of a Qt option ("-platform", "--platform", "-style=fusion": "platform", "style"), or
// empty for any other argument.
QByteArray qtOptionName(const char* argument, bool* withValue, bool* valueAttached)
{
    QByteArray text(argument);
    if (!text.startsWith('-'))
        return {};
    text = text.mid(text.startsWith("--") ? 2 : 1);
    const qsizetype equals = text.indexOf('=');
    *valueAttached = equals >= 0;
    const QByteArray name = equals >= 0 ? text.left(equals) : text;
    if (equals >= 0
        && std::none_of(std::begin(kQtOptionsWithAttachedValue), std::end(kQtOptionsWithAttachedValue),
                        [&](const char* option) { return name == option; }))
        return {};
    for (const char* option : kQtOptionsWithValue) {
        if (name == option) {
            *withValue = true;
            return name;
        }
    }
    for (const char* flag : kQtFlags) {
        if (name == flag && equals < 0) {
            *withValue = false;
            return name;
        }
    }
    return {};
}

// A value to show with Qt's option `name` ("-display"): the one given, else an example.
QString exampleValue(QString name, const QString& given)
{
    if (!given.isEmpty())
        return given;
    while (name.startsWith(u'-'))
        name.remove(0, 1);
    return name == u"display" ? QStringLiteral(":0") : name == u"platform" ? QStringLiteral("xcb") : QStringLiteral("VALUE");
}

// Qt's options and their values in the command line; the rest in `ours`.
// An option of Qt's given last without its value is named in `missingValue`.
QHash<QByteArray, QByteArray> splitQtOptions(int argc, const char* const* argv, QStringList* ours,
                                             QString* missingValue = nullptr)
{
    QHash<QByteArray, QByteArray> qt;
    for (int i = 1; i < argc; ++i) {
        bool withValue = false;
        bool valueAttached = false;
        const QByteArray name = qtOptionName(argv[i], &withValue, &valueAttached);
        if (name.isEmpty()) {
            if (ours)
                ours->append(QString::fromLocal8Bit(argv[i]));
            continue;
        }
        if (!withValue)
            qt.insert(name, {});
        else if (valueAttached)
            qt.insert(name, QByteArray(argv[i]).mid(QByteArray(argv[i]).indexOf('=') + 1));
        // An option after it is no value: Qt would take it as one, and the option would be lost.
        else if (i + 1 < argc && !(argv[i + 1][0] == '-' && argv[i + 1][1] != 0))
            qt.insert(name, QByteArray(argv[++i]));
        else if (missingValue && missingValue->isEmpty())
            *missingValue = QString::fromLocal8Bit(argv[i]).left(64);
    }
    return qt;
}

} // namespace

std::expected<LaunchRequest, QString> LaunchRequest::parse(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return LaunchRequest{};
    const QString& first = arguments.first();
    if (first == u"--camera" || first == u"--group") {
        const QString what = first == u"--camera" ? QStringLiteral("camera") : QStringLiteral("group");
        if (arguments.size() < 2)
            return std::unexpected(QStringLiteral("%1 needs the identifier of a %2, such as %3. %4")
                                       .arg(first, what, QString::fromLatin1(kExampleIdentifier), usageLine()));
        const QUuid id = QUuid::fromString(arguments[1]);
        if (id.isNull())
            return std::unexpected(QStringLiteral("\"%1\" is not a %2 identifier, such as %3. %4")
                                       .arg(arguments[1].left(64), what, QString::fromLatin1(kExampleIdentifier), usageLine()));
        if (arguments.size() > 2)
            return std::unexpected(QStringLiteral("%1 takes one %2 identifier; \"%3\" is one too many. %4")
                                       .arg(first, what, arguments[2].left(64), usageLine()));
        return LaunchRequest{first == u"--camera" ? Kind::camera : Kind::group, id, {}};
    }
    if (arguments.size() == 1 && first.startsWith(kCallbackScheme + u':') && first.size() <= kMaximumCallbackLength)
        return LaunchRequest{Kind::signInCallback, {}, first};
    if (first.startsWith(kCallbackScheme + u':') && arguments.size() > 1)
        return std::unexpected(QStringLiteral("The sign-in address comes alone; \"%1\" is one too many. %2")
                                   .arg(arguments[1].left(64), usageLine()));
    // Named, cut and quoted, so that a person sees which of the arguments was not understood.
    const QString shown = first.left(64);
    if (first.startsWith(u'-')) {
        // Qt's spelling is named where its own option was written with "=".
        bool withValue = false;
        bool valueAttached = false;
        const QString name = first.section(u'=', 0, 0);
        if (first.contains(u'=') && !qtOptionName(name.toLocal8Bit().constData(), &withValue, &valueAttached).isEmpty()
            && withValue)
            return std::unexpected(QStringLiteral("Unknown option \"%1\": Qt takes its value after a space, as in "
                                                  "%2 %3. %4")
                                       .arg(shown, name, exampleValue(name, first.section(u'=', 1).left(64)), usageLine()));
        return std::unexpected(QStringLiteral("Unknown option \"%1\". %2").arg(shown, usageLine()));
    }
    if (first.startsWith(kCallbackScheme + u':'))
        return std::unexpected(QStringLiteral("The sign-in address is longer than %1 characters. %2")
                                   .arg(kMaximumCallbackLength)
                                   .arg(usageLine()));
    if (arguments.size() > 1 && arguments[1].startsWith(u'-'))
        return std::unexpected(QStringLiteral("Unknown option \"%1\". %2").arg(arguments[1].left(64), usageLine()));
    return std::unexpected(QStringLiteral("\"%1\" is neither an option nor a sign-in address. %2").arg(shown, usageLine()));
}

std::expected<LaunchRequest, QString> LaunchRequest::parse(int argc, const char* const* argv)
{
    QStringList ours;
    QString missingValue;
    splitQtOptions(argc, argv, &ours, &missingValue);
    // Qt's options are listed by --help too: one without its value is not unknown.
    if (!missingValue.isEmpty()) {
        const QString value = exampleValue(missingValue, {});
        const QString example = value == u"VALUE" ? QString() : QStringLiteral(", such as %1 %2").arg(missingValue, value);
        return std::unexpected(QStringLiteral("The option \"%1\" needs a value%2. %3").arg(missingValue, example, usageLine()));
    }
    return parse(ours);
}

namespace {

// The platforms Qt tries, in order, as it chooses them: the -platform option or QT_QPA_PLATFORM
// ("xcb;offscreen" falls back), else Wayland where a Wayland session is named, then X11.
QList<QByteArray> platformsTried(const QHash<QByteArray, QByteArray>& qt)
{
    const QByteArray asked = qt.contains("platform") ? qt.value("platform") : qgetenv("QT_QPA_PLATFORM");
    QList<QByteArray> names;
    if (!asked.isEmpty()) {
        // "vnc:size=800x600": the platform's name.
        for (const QByteArray& entry : asked.split(';')) {
            const QByteArray name = entry.split(':').first().trimmed().toLower();
            if (!name.isEmpty())
                names.append(name);
        }
        return names;
    }
    if (!qgetenv("WAYLAND_DISPLAY").isEmpty() || qgetenv("XDG_SESSION_TYPE") == "wayland")
        names.append("wayland");
    names.append("xcb");
    return names;
}

bool isX11(const QByteArray& platform) { return platform == "xcb"; }
bool isWayland(const QByteArray& platform) { return platform.startsWith("wayland"); }

QString x11Display(const QHash<QByteArray, QByteArray>& qt)
{
    return QString::fromLocal8Bit(qt.contains("display") ? qt.value("display") : qgetenv("DISPLAY"));
}

QString waylandDisplay()
{
    return qEnvironmentVariable("WAYLAND_DISPLAY");
}

// Whether this Qt has a Wayland platform plugin, looked for where Qt looks for plugins.
bool hasWaylandPlugin()
{
    QStringList folders = qEnvironmentVariable("QT_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts);
    folders.append(QLibraryInfo::path(QLibraryInfo::PluginsPath));
    for (const QString& folder : std::as_const(folders)) {
        if (!QDir(folder + QStringLiteral("/platforms")).entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty())
            return true;
    }
    return false;
}

QString quoted(const QString& text)
{
    return u'"' + text.left(64) + u'"';
}

} // namespace

QString LaunchRequest::missingDisplay(int argc, const char* const* argv)
{
    const auto qt = splitQtOptions(argc, argv, nullptr);
    const QList<QByteArray> platforms = platformsTried(qt);
    const bool x11 = !x11Display(qt).isEmpty();
    const bool wayland = !waylandDisplay().isEmpty();
    for (const QByteArray& platform : platforms) {
        // offscreen, minimal, vnc, eglfs, linuxfb: no desktop session needed
        if ((isX11(platform) && x11) || (isWayland(platform) && wayland) || (!isX11(platform) && !isWayland(platform)))
            return {};
    }
    const bool asked = qt.contains("platform") || !qgetenv("QT_QPA_PLATFORM").isEmpty();
    if (!asked)
        return QStringLiteral("Orlentis could not start: there is no display to show its windows on "
                              "(DISPLAY and WAYLAND_DISPLAY are not set).");
    // The platform asked for is named, with the display it needs: the other one may well be set.
    const QByteArray& first = platforms.first();
    return isX11(first) ? QStringLiteral("Orlentis could not start: the X11 platform (%1) was asked for, and DISPLAY "
                                         "is not set.")
                              .arg(QString::fromLatin1(first))
                        : QStringLiteral("Orlentis could not start: the Wayland platform (%1) was asked for, and "
                                         "WAYLAND_DISPLAY is not set.")
                              .arg(QString::fromLatin1(first));
}

QByteArray LaunchRequest::platformWhereNoneChosen(int argc, const char* const* argv)
{
    const auto qt = splitQtOptions(argc, argv, nullptr);
    if (qt.contains("platform") || !qgetenv("QT_QPA_PLATFORM").isEmpty())
        return {};
    const bool waylandSession = !waylandDisplay().isEmpty() || qgetenv("XDG_SESSION_TYPE") == "wayland";
    if (!waylandSession || x11Display(qt).isEmpty())
        return {};
    return QByteArrayLiteral("xcb;wayland");
}

QString LaunchRequest::unreachableDisplay(int argc, const char* const* argv)
{
    const auto qt = splitQtOptions(argc, argv, nullptr);
    QStringList reasons;
    for (const QByteArray& platform : platformsTried(qt)) {
        if (isX11(platform)) {
            const QString display = x11Display(qt);
            reasons.append(display.isEmpty()
                               ? QStringLiteral("DISPLAY is not set for X11")
                               : QStringLiteral("the X11 display %1 could not be reached (no X server answers there, "
                                                "or it does not let this user in)")
                                     .arg(quoted(display)));
        } else if (isWayland(platform)) {
            const QString display = waylandDisplay();
            if (!hasWaylandPlugin())
                reasons.append(QStringLiteral("the Wayland display %1 cannot be used: this Qt has no Wayland platform "
                                              "plugin (the qt6-wayland package)")
                                   .arg(quoted(display.isEmpty() ? QStringLiteral("wayland-0") : display)));
            else
                reasons.append(QStringLiteral("the Wayland display %1 could not be reached")
                                   .arg(quoted(display.isEmpty() ? QStringLiteral("wayland-0") : display)));
        } else {
            reasons.append(QStringLiteral("the platform %1 could not be started").arg(quoted(QString::fromLatin1(platform))));
        }
    }
    if (reasons.isEmpty())
        reasons.append(QStringLiteral("no platform to show its windows on could be started"));
    return QStringLiteral("Orlentis could not start: %1.").arg(reasons.join(QStringLiteral("; ")));
}

bool LaunchRequest::asksForHelp(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}

QString LaunchRequest::usage()
{
    return QStringLiteral(
               "Usage: orlentis [--camera UUID | --group UUID]\n"
               "\n"
               "Shows the camera library, or hands the request over to the Orlentis already running in this session.\n"
               "\n"
               "  --camera UUID   open the playback window of the camera with this identifier\n"
               "  --group UUID    open the playback window of the camera group with this identifier\n"
               "  %1:…\n"
               "                  finish a sign-in; the browser passes this address\n"
               "  -h, --help      print this text and exit\n"
               "\n"
               "ORLENTIS_LOG_LEVEL (debug, info, notice, warning, error or none) sets which messages reach standard\n"
               "error when there is no system journal. Qt's own options, such as -platform and -display, are taken too.\n")
        .arg(kCallbackScheme);
}

QStringList LaunchRequest::arguments() const
{
    switch (kind) {
    case Kind::reopen:
        return {};
    case Kind::camera:
        return {QStringLiteral("--camera"), id.toString(QUuid::WithoutBraces).toUpper()};
    case Kind::group:
        return {QStringLiteral("--group"), id.toString(QUuid::WithoutBraces).toUpper()};
    case Kind::signInCallback:
        return {callbackURL};
    }
    return {};
}

} // namespace orlentis
