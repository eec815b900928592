// orlentis-stream: starts the build of the tool a run needs. The playback path (--play) loads the GUI
// and decoding libraries, the plain RTSP path does without them; choosing here, before either set is
// loaded, keeps both starts short (each build loads in tens of milliseconds, this in about one).

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

int main(int argc, char** argv)
{
    bool play = false;
    for (int i = 1; i < argc; ++i)
        play = play || std::string_view(argv[i]) == "--play";
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::fprintf(stderr, "orlentis-stream: cannot find its own executable (%s)\n", std::strerror(errno));
        return 2;
    }
    self[length] = 0;
    const std::string build = std::string(self) + (play ? "-play" : "-rtsp");
    ::execv(build.c_str(), argv);
    std::fprintf(stderr, "orlentis-stream: cannot start %s (%s)\n", build.c_str(), std::strerror(errno));
    return 2;
}
