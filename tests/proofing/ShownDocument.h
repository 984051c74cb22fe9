// Document services whose text area lies at a given place of the screen (the desktop window's
// client area), so that the caret of a document without a window has a place on the screen.
#pragma once

#include "model/DocumentServices.h"
#include "platform/User.h"

namespace proofing_tests {

class ShownDocument : public model::DocumentServices {
public:
    explicit ShownDocument(RECT area = RECT{0, 0, 600, 400}) : area_(area) {}
    bool GetTextArea(model::TDoc&, HWND& window, RECT& area) override {
        window = GetDesktopWindow();
        area = area_;
        return true;
    }

private:
    RECT area_;
};

}  // namespace proofing_tests
