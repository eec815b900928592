#include "Orlentis/LaunchRequest.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace orlentis;

namespace {

TEST(LaunchRequestTest, ParsesWhatALaunchCanAskFor)
{
    const QUuid id = QUuid::fromString(QStringLiteral("0E2D3A4B-1C2D-4E5F-8A9B-0C1D2E3F4A5B"));
    EXPECT_EQ(LaunchRequest::parse({}), LaunchRequest{});
    EXPECT_EQ(LaunchRequest::parse({QStringLiteral("--camera"), QStringLiteral("0e2d3a4b-1c2d-4e5f-8a9b-0c1d2e3f4a5b")}),
              (LaunchRequest{LaunchRequest::Kind::camera, id, {}}));
    EXPECT_EQ(LaunchRequest::parse({QStringLiteral("--group"), QStringLiteral("{0E2D3A4B-1C2D-4E5F-8A9B-0C1D2E3F4A5B}")}),
              (LaunchRequest{LaunchRequest::Kind::group, id, {}}));
    const QString callback = QStringLiteral("com.tessmor.orlentis.auth://callback?state=x&ticket=y");
    EXPECT_EQ(LaunchRequest::parse({callback}), (LaunchRequest{LaunchRequest::Kind::signInCallback, {}, callback}));

    for (const QStringList& bad : {QStringList{QStringLiteral("--camera")},
                                   QStringList{QStringLiteral("--camera"), QStringLiteral("not-a-uuid")},
                                   QStringList{QStringLiteral("--group"), QStringLiteral("a"), QStringLiteral("b")},
                                   QStringList{QStringLiteral("https://example.com/")},
                                   QStringList{QStringLiteral("--unknown")},
                                   QStringList{QStringLiteral("com.tessmor.orlentis.auth:") + QString(5000, u'x')}})
        EXPECT_FALSE(LaunchRequest::parse(bad)) << bad.join(u' ').toStdString();

    const LaunchRequest camera{LaunchRequest::Kind::camera, id, {}};
    EXPECT_EQ(LaunchRequest::parse(camera.arguments()), camera);
}

} // namespace

namespace {

// The environment a case names, the rest of the display variables unset; put back afterwards.
class DisplayEnvironment {
public:
    explicit DisplayEnvironment(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const char* name : kNames) {
            m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qunsetenv(name);
        }
        for (const auto& [name, value] : values)
            qputenv(name, value);
    }
    ~DisplayEnvironment()
    {
        for (const auto& [name, value, set] : m_saved) {
            if (set)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }

private:
    static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"};
    QList<std::tuple<const char*, QByteArray, bool>> m_saved;
};

std::vector<const char*> commandLine(std::initializer_list<const char*> arguments)
{
    std::vector<const char*> argv{"orlentis"};
    argv.insert(argv.end(), arguments);
    return argv;
}

} // namespace

// Which display is missing names the platform asked for; one that could not be reached is named.
TEST(LaunchRequestTest, SaysWhichDisplayIsMissingOrCouldNotBeReached)
{
    const struct {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> environment;
        std::initializer_list<const char*> arguments;
        const char* missing;     // empty: a display is named
        const char* unreachable; // a part of the sentence once the platform failed
    } cases[] = {
        {"nothing set", {}, {}, "(DISPLAY and WAYLAND_DISPLAY are not set)", "DISPLAY is not set for X11"},
        {"X11 display", {{"DISPLAY", ":99"}}, {}, "", "the X11 display \":99\" could not be reached"},
        {"a display that is no name", {{"DISPLAY", "garbage"}}, {}, "", "the X11 display \"garbage\" could not be reached"},
        {"-display", {}, {"-display", ":98"}, "", "the X11 display \":98\" could not be reached"},
        {"--display", {}, {"--display", ":97"}, "", "the X11 display \":97\" could not be reached"},
        // Qt reads no "=" in these: the display and platform it tries are those of the environment.
        {"-display=", {{"DISPLAY", ":96"}}, {"-display=:95"}, "", "the X11 display \":96\" could not be reached"},
        {"-platform=", {{"DISPLAY", ":96"}}, {"-platform=offscreen"}, "", "the X11 display \":96\" could not be reached"},
        {"Wayland only", {{"WAYLAND_DISPLAY", "wayland-9"}}, {}, "", "the Wayland display \"wayland-9\""},
        {"X11 asked for, Wayland set",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"QT_QPA_PLATFORM", "xcb"}},
         {},
         "the X11 platform (xcb) was asked for, and DISPLAY is not set.",
         "DISPLAY is not set for X11"},
        {"Wayland asked for, X11 set",
         {{"DISPLAY", ":0"}},
         {"-platform", "wayland"},
         "the Wayland platform (wayland) was asked for, and WAYLAND_DISPLAY is not set.",
         "the Wayland display"},
        {"a fallback that needs no display", {{"QT_QPA_PLATFORM", "xcb;offscreen"}}, {}, "", "DISPLAY is not set for X11"},
        {"offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, "", "the platform \"offscreen\" could not be started"},
    };
    for (const auto& c : cases) {
        const DisplayEnvironment environment(c.environment);
        const auto argv = commandLine(c.arguments);
        const QString missing = LaunchRequest::missingDisplay(int(argv.size()), argv.data());
        if (*c.missing == 0) {
            EXPECT_TRUE(missing.isEmpty()) << c.name << ": " << missing.toStdString();
        } else {
            EXPECT_TRUE(missing.startsWith(QStringLiteral("Orlentis could not start: "))) << c.name;
            EXPECT_TRUE(missing.contains(QString::fromUtf8(c.missing))) << c.name << ": " << missing.toStdString();
        }
        const QString unreachable = LaunchRequest::unreachableDisplay(int(argv.size()), argv.data());
        EXPECT_TRUE(unreachable.startsWith(QStringLiteral("Orlentis could not start: "))) << c.name;
        EXPECT_TRUE(unreachable.contains(QString::fromUtf8(c.unreachable))) << c.name << ": " << unreachable.toStdString();
    }
}

// Each refused command line says what is wrong and where the options are listed.
TEST(LaunchRequestTest, ARefusedCommandLineSaysWhatIsWrongAndPointsToHelp)
{
    const struct {
        std::initializer_list<const char*> arguments;
        const char* said;
    } cases[] = {
        {{"-display"}, "The option \"-display\" needs a value, such as -display :0."},
        {{"-platform"}, "The option \"-platform\" needs a value, such as -platform xcb."},
        {{"--camera", "-display"}, "The option \"-display\" needs a value"},
        // An option after it is not its value.
        {{"-display", "--camera", "0E2D3A4B-1C2D-4E5F-8A9B-0C1D2E3F4A5B"}, "The option \"-display\" needs a value, such as -display :0."},
        {{"-platform", "-display", ":0"}, "The option \"-platform\" needs a value, such as -platform xcb."},
        {{"-style", "--help"}, "The option \"-style\" needs a value."},
        // Qt's spelling, named where "=" was used.
        {{"-display=:84"}, "Unknown option \"-display=:84\": Qt takes its value after a space, as in -display :84."},
        {{"-platform=offscreen"}, "Unknown option \"-platform=offscreen\": Qt takes its value after a space, as in -platform offscreen."},
        {{"-display="}, "Unknown option \"-display=\": Qt takes its value after a space, as in -display :0."},
        {{"com.tessmor.orlentis.auth://callback?ticket=y", "a", "b"}, "The sign-in address comes alone; \"a\" is one too many."},
        {{"--camera"}, "--camera needs the identifier of a camera, such as "},
        {{"--group"}, "--group needs the identifier of a group, such as "},
        {{"--camera", "front-door"}, "\"front-door\" is not a camera identifier, such as "},
        {{"--group", "x"}, "\"x\" is not a group identifier"},
        {{"--verbose"}, "Unknown option \"--verbose\"."},
    };
    for (const auto& c : cases) {
        const auto argv = commandLine(c.arguments);
        const auto parsed = LaunchRequest::parse(int(argv.size()), argv.data());
        std::string name;
        for (const char* argument : c.arguments)
            name += std::string(argument) + ' ';
        ASSERT_FALSE(parsed) << name;
        EXPECT_TRUE(parsed.error().contains(QString::fromUtf8(c.said))) << name << ": " << parsed.error().toStdString();
        EXPECT_TRUE(parsed.error().endsWith(QStringLiteral("orlentis --help lists the options."))) << name;
        // The sign-in address is the browser's to pass: the usage a person reads leaves it out.
        EXPECT_FALSE(parsed.error().contains(LaunchRequest::kCallbackScheme)) << name;
    }
    EXPECT_FALSE(LaunchRequest::usage().section(u'\n', 0, 0).contains(LaunchRequest::kCallbackScheme));
}

// On a Wayland session with an X server named, a launch where the person chose no platform goes
// through XWayland, falling back to Wayland; any choice of theirs, and every other session, stands.
TEST(LaunchRequestTest, PicksXWaylandOnAWaylandSessionWithAnXServerWhereNoPlatformIsChosen)
{
    const struct {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> environment;
        std::initializer_list<const char*> arguments;
        const char* platform; // empty: Qt's own choice
    } cases[] = {
        {"Wayland and X11", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":1"}}, {}, "xcb;wayland"},
        {"a Wayland session type with X11", {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":1"}}, {}, "xcb;wayland"},
        {"X11 named by -display", {{"WAYLAND_DISPLAY", "wayland-0"}}, {"-display", ":3"}, "xcb;wayland"},
        {"Wayland alone", {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "wayland"}}, {}, ""},
        {"an X11 session", {{"DISPLAY", ":1"}, {"XDG_SESSION_TYPE", "x11"}}, {}, ""},
        {"nothing set", {}, {}, ""},
        {"QT_QPA_PLATFORM chosen", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":1"}, {"QT_QPA_PLATFORM", "wayland"}}, {}, ""},
        {"-platform chosen", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":1"}}, {"-platform", "wayland"}, ""},
        {"--platform chosen", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":1"}}, {"--platform", "offscreen"}, ""},
        {"an empty QT_QPA_PLATFORM", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":1"}, {"QT_QPA_PLATFORM", ""}}, {}, "xcb;wayland"},
        {"beside a camera request", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":1"}}, {"--camera", "0E2D3A4B-1C2D-4E5F-8A9B-0C1D2E3F4A5B"}, "xcb;wayland"},
    };
    for (const auto& c : cases) {
        const DisplayEnvironment environment(c.environment);
        const auto argv = commandLine(c.arguments);
        EXPECT_EQ(LaunchRequest::platformWhereNoneChosen(int(argv.size()), argv.data()), QByteArray(c.platform)) << c.name;
    }
}
