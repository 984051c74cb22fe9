// Sets the screen resolution that graphics code scales by, for one test.
#pragma once

#include "framework/graphics/Graphics.h"

class ScreenPpiScope {
public:
    explicit ScreenPpiScope(int ppi) { ScreenPixelsPerInch = ppi; }
    ~ScreenPpiScope() { ScreenPixelsPerInch = saved_; }
    ScreenPpiScope(const ScreenPpiScope&) = delete;
    ScreenPpiScope& operator=(const ScreenPpiScope&) = delete;

private:
    int saved_ = ScreenPixelsPerInch;
};
