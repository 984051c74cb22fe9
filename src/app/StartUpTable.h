// The composition root: the one place that knows every subsystem. It installs each
// subsystem's services into the layers below in a fixed order, runs the program, and takes the
// services down again at the end.
#pragma once

#include <string>
#include <vector>

namespace app {

// One entry of the start-up table: its name, and what it does; a null action is a service
// whose owner is not built yet: the layer's default stands in until then (waitsFor says whose).
struct StartUpStep {
    const char* name;
    void (*run)();
    const char* waitsFor = nullptr;
};

// In the order they run.
const std::vector<StartUpStep>& StartUpTable();
const std::vector<StartUpStep>& ShutDownTable();
void RunStartUpTable();
void RunShutDownTable();

// The program: the back end, the resources, the tables and the run; the exit code.
int RunQuillora(const std::vector<std::u16string>& arguments);

}  // namespace app
