// Quillora's entry point. Start-up lives in the shell; until the main window exists the program
// initialises the platform and says so.
#include <cstdio>

#include "platform/Kernel.h"

void InstallProgramResources();

int main(int argc, char** argv) {
    InstallProgramResources();
    std::puts("Quillora: the platform is ready; the main window is not built yet.");
    return 0;
}
