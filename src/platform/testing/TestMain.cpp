// The main of every test program: a fixed world (language, resources), then GoogleTest.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/nls/Lcid.h"

void InstallProgramResources();
void InstallTestResources();

namespace {

// The whole run of a program is one process, so a case that hangs must end the run by itself
// and say which case it was: an alarm is set at the start of each case and cleared at its end.
// The handler may only use async-signal-safe calls, so the message is made before the alarm.
char g_timeoutMessage[1024];
std::size_t g_timeoutLength = 0;

void OnCaseTimeout(int) {
    ssize_t written = write(STDERR_FILENO, g_timeoutMessage, g_timeoutLength);
    (void)written;
    _exit(124);
}

class CaseTimeout : public testing::EmptyTestEventListener {
public:
    explicit CaseTimeout(unsigned seconds) : seconds_(seconds) {
        struct sigaction action {};
        action.sa_handler = OnCaseTimeout;
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, nullptr);
    }

    void OnTestStart(const testing::TestInfo& info) override {
        int length = std::snprintf(g_timeoutMessage, sizeof g_timeoutMessage,
                                   "\n[  TIMEOUT ] %s.%s ran past %u s\n", info.test_suite_name(),
                                   info.name(), seconds_);
        g_timeoutLength = length < 0 ? 0 : std::min<std::size_t>(length, sizeof g_timeoutMessage - 1);
        alarm(seconds_);
    }
    void OnTestEnd(const testing::TestInfo&) override { alarm(0); }

private:
    unsigned seconds_;
};

// The limit of one case in seconds: QUILLORA_CASE_TIMEOUT, 300 unless set; 0 sets none.
unsigned CaseTimeoutSeconds() {
    const char* text = std::getenv("QUILLORA_CASE_TIMEOUT");
    if (!text || !*text)
        return 300;
    return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
}

}  // namespace

int main(int argc, char** argv) {
    // Tests never depend on the machine's language.
    setenv("LANG", "en_US.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    platform::nls::ForgetUserLocale();
    setenv("TZ", "UTC", 1);
    // The fixed headless world (its private font set) even under a desktop session; a test
    // run that sets the back end itself keeps its choice.
    setenv("QUILLORA_BACKEND", "headless", 0);
    InstallProgramResources();
    InstallTestResources();
    testing::InitGoogleTest(&argc, argv);
    if (unsigned seconds = CaseTimeoutSeconds())
        testing::UnitTest::GetInstance()->listeners().Append(new CaseTimeout(seconds));
    return RUN_ALL_TESTS();
}
