// The headless back end: a fixed world for tests and servers. Surfaces stay in memory for
// snapshots, input comes only from scripts, time from the virtual clock when installed, and
// the screen is whatever the GDI screen facts say (1024×768 at 96 dpi unless a test changes it).
#pragma once

#include <mutex>
#include <vector>

#include "platform/backend/Backend.h"

namespace platform::backend {

class HeadlessScreen final : public Backend {
public:
    const char* Name() const override { return "headless"; }
    RECT WorkArea() const override;
    void Beep(UINT type) override;
    void SetCursorShape(HCURSOR cursor) override;

    // What tests read back.
    std::vector<UINT> Beeps() const;
    HCURSOR CursorShape() const;

private:
    mutable std::mutex mutex_;
    std::vector<UINT> beeps_;
    HCURSOR cursor_ = nullptr;
};

}  // namespace platform::backend
