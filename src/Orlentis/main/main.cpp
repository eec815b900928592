#include "Orlentis/OrlentisMain.h"

int main(int argc, char** argv)
{
    return orlentis::runOrlentis(argc, argv, [] { return orlentis::ShellServices::standard(); });
}
