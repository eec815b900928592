#include "Orlentis/LaunchRequest.h"

#include <QHash>

#include <cstring>

namespace orlentis {
namespace {

constexpr qsizetype kMaximumCallbackLength = 4096;

QString usageLine()
{
    return QStringLiteral("Usage: orlentis [--camera UUID | --group UUID | %1:…]; orlentis --help lists the options.")
        .arg(LaunchRequest::kCallbackScheme);
}

// Qt's own command-line options (QGuiApplication, QApplication and the X11 platform), which the
// application object takes out of the arguments: those followed by a value, then the flags.
constexpr const char* kQtOptionsWithValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                               "qwindowgeometry", "geometry", "qwindowicon", "icon",
                                               "qwindowtitle", "title", "session", "display", "name",
                                               "visual", "style", "stylesheet", "qmljsdebugger"};
constexpr const char* kQtFlags[] = {"reverse", "sync", "widgetcount", "testability", "nograb", "dograb"};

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

// Qt's options and their values in the command line; the rest in `ours`.
QHash<QByteArray, QByteArray> splitQtOptions(int argc, const char* const* argv, QStringList* ours)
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
        else if (i + 1 < argc)
            qt.insert(name, QByteArray(argv[++i]));
        else if (ours)
            ours->append(QString::fromLocal8Bit(argv[i])); // a value is missing: not Qt's to take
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
        if (arguments.size() < 2)
            return std::unexpected(QStringLiteral("%1 takes one camera or group identifier.").arg(first));
        const QUuid id = QUuid::fromString(arguments[1]);
        if (id.isNull())
            return std::unexpected(QStringLiteral("\"%1\" is not an identifier.").arg(arguments[1].left(64)));
        if (arguments.size() > 2)
            return std::unexpected(QStringLiteral("%1 takes one camera or group identifier; \"%2\" is one too many. %3")
                                       .arg(first, arguments[2].left(64), usageLine()));
        return LaunchRequest{first == u"--camera" ? Kind::camera : Kind::group, id, {}};
    }
    if (arguments.size() == 1 && first.startsWith(kCallbackScheme + u':') && first.size() <= kMaximumCallbackLength)
        return LaunchRequest{Kind::signInCallback, {}, first};
    // Named, cut and quoted, so that a person sees which of the arguments was not understood.
    const QString shown = first.left(64);
    if (first.startsWith(u'-'))
        return std::unexpected(QStringLiteral("Unknown option \"%1\". %2").arg(shown, usageLine()));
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
    splitQtOptions(argc, argv, &ours);
    return parse(ours);
}

bool LaunchRequest::hasDisplay(int argc, const char* const* argv)
{
    const auto qt = splitQtOptions(argc, argv, nullptr);
    QByteArray platform = qt.contains("platform") ? qt.value("platform") : qgetenv("QT_QPA_PLATFORM");
    // "xcb;offscreen", "vnc:size=800x600": the first platform's name.
    platform = platform.split(';').first().split(':').first().trimmed().toLower();
    const bool x11 = qt.contains("display") || !qgetenv("DISPLAY").isEmpty();
    const bool wayland = !qgetenv("WAYLAND_DISPLAY").isEmpty();
    if (platform.isEmpty())
        return x11 || wayland;
    if (platform == "xcb")
        return x11;
    if (platform.startsWith("wayland"))
        return wayland;
    return true; // offscreen, minimal, vnc, eglfs, linuxfb: no desktop session needed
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
               "Usage: orlentis [--camera UUID | --group UUID | %1:…]\n"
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
