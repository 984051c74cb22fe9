// Every service port of the lower layers is installed by the program's own composition: a port
// left at its stand-in is a service that is built and tested but never reaches the window.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/ServicePorts.h"

#include "ProgramWorld.h"

namespace {

// Ports that the program leaves at their defaults by design: each is a test's way in, and its
// default is the real behaviour.
const std::set<std::string> kTestOnlyPorts = {
    "SetColorDialogInterceptor",  // the common dialogs answered without a window
    "SetFileDialogInterceptor",
    "SetMessageBoxInterceptor",
    "SetModalIdleHook",     // a test's step while a modal loop waits
    "SetPasteCall",         // a test's view of what Paste hands on
    "SetPrinterCatalogue",  // scripted printers
    "SetSoundOutput",       // the null or the ALSA device whatever the back end
};

class ServicePorts : public app_tests::ProgramWorld {};

TEST_F(ServicePorts, TheProgramsCompositionInstallsEveryPort) {
    std::vector<std::string> declared;
    for (const platform::ports::Port& port : platform::ports::DeclaredPorts())
        declared.push_back(port.name);
    ASSERT_GT(declared.size(), 100u) << "the owners declare their ports";
    for (const std::string& name : kTestOnlyPorts)
        EXPECT_NE(std::find(declared.begin(), declared.end(), name), declared.end())
            << name << " is no longer declared: drop it from the list";
    std::vector<std::string> missing;
    Run([&](model::TDoc&) {
        for (const std::string& name : platform::ports::PortsAtTheirStandIns())
            if (!kTestOnlyPorts.contains(name))
                missing.push_back(name);
    });
    std::string names;
    for (const std::string& name : missing)
        names += "\n  " + name;
    EXPECT_TRUE(missing.empty()) << "ports at their stand-ins in the running program:" << names;
}

}  // namespace
