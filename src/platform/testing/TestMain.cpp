// The main of every test program: a fixed world (language, resources), then GoogleTest.
#include <gtest/gtest.h>

#include <cstdlib>

void InstallProgramResources();
void InstallTestResources();

int main(int argc, char** argv) {
    // Tests never depend on the machine's language.
    setenv("LANG", "en_US.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("TZ", "UTC", 1);
    // The fixed headless world (its private font set) even under a desktop session; a test
    // run that sets the back end itself keeps its choice.
    setenv("QUILLORA_BACKEND", "headless", 0);
    InstallProgramResources();
    InstallTestResources();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
