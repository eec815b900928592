// orlentis-stream: starts the build of the tool a run needs. The playback path (--play) loads the GUI
// and decoding libraries, the plain RTSP path does without them; choosing here, before either set is
// loaded, keeps both starts short. Only the C library: the C++ one alone would add 2 ms to every start.

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    bool play = false;
    for (int i = 1; i < argc; ++i)
        play = play || std::strcmp(argv[i], "--play") == 0;
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::fprintf(stderr, "orlentis-stream: cannot find its own executable (%s)\n", std::strerror(errno));
        return 2;
    }
    self[length] = 0;
    char build[PATH_MAX + 8];
    std::snprintf(build, sizeof build, "%s%s", self, play ? "-play" : "-rtsp");
    ::execv(build, argv);
    std::fprintf(stderr, "orlentis-stream: cannot start %s (%s)\n", build, std::strerror(errno));
    return 2;
}
