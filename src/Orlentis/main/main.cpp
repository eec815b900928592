#include "FFmpegRuntime/FFmpegLibraries.h"
#include "Orlentis/OrlentisMain.h"

int main(int argc, char** argv)
{
    // FFmpeg loads while Qt starts and the windows open.
    orlentis::ff::startLoading();
    return orlentis::runOrlentis(argc, argv, [] { return orlentis::ShellServices::standard(); });
}
