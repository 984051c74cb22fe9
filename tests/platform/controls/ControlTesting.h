// The fixture of the control tests: a visible parent window with the spy procedure, controls
// made in it with the box face (every character 10 pixels wide, lines 10 high), and readers of
// the notifications the parent received.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../WindowSpy.h"
#include "platform/Controls.h"
#include "platform/GdiText.h"
#include "platform/Kernel.h"
#include "platform/core/Input.h"
#include "platform/gdi/RecordingDc.h"

namespace control_tests {

using window_tests::Seen;
using window_tests::Spy;

class ControlTest : public window_tests::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        LOGFONTW log;
        log.lfHeight = -10;
        const char16_t face[] = u"Quillora Box";
        std::copy(std::begin(face), std::end(face), log.lfFaceName);
        font_ = CreateFontIndirectW(&log);
        parent = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 500, 400});
        gui.RunUntilIdle();
    }
    void TearDown() override {
        WindowTest::TearDown();
        DeleteObject(font_);
    }

    HWND Make(const char16_t* cls, DWORD style, RECT r, const char16_t* text = u"", int id = 100,
              DWORD exStyle = 0) {
        HWND hwnd = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                                    r.right - r.left, r.bottom - r.top, parent,
                                    reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
        EXPECT_NE(hwnd, nullptr);
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_), 0);
        gui.RunUntilIdle();
        return hwnd;
    }

    // The notification codes the parent got from a control, in order.
    std::vector<WORD> Notes(HWND ctl) const {
        std::vector<WORD> out;
        for (const Seen& s : Spy::Get().Of(parent, WM_COMMAND))
            if (reinterpret_cast<HWND>(s.lParam) == ctl)
                out.push_back(HIWORD(s.wParam));
        return out;
    }
    void ClearLog() { Spy::Get().log.clear(); }

    // What a control paints into a recording DC.
    std::vector<std::string> PaintLines(HWND ctl, int width = 300, int height = 200) {
        HDC dc = platform::gdi::CreateRecordingDC(width, height);
        SendMessageW(ctl, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
        std::vector<std::string> lines = platform::gdi::RecordedLines(dc);
        DeleteDC(dc);
        return lines;
    }
    static bool AnyLineHas(const std::vector<std::string>& lines, const std::string& text) {
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    // The left button pressed at one client point and released at another.
    void Drag(HWND hwnd, POINT from, POINT to) {
        Press(hwnd, from);
        MoveMouse(hwnd, to);
        Release(hwnd, to);
    }
    void Press(HWND hwnd, POINT at) {
        MoveMouse(hwnd, at);
        ClientToScreen(hwnd, &at);
        platform::user::InjectMouseButton(1, false, at);
        gui.RunUntilIdle();
    }
    // Moves the mouse with whatever buttons are held.
    void MoveMouse(HWND hwnd, POINT at) {
        ClientToScreen(hwnd, &at);
        platform::user::InjectMouseMove(at);
        gui.RunUntilIdle();
    }
    void Release(HWND hwnd, POINT at) {
        ClientToScreen(hwnd, &at);
        platform::user::InjectMouseButton(1, true, at);
        gui.RunUntilIdle();
    }

    static std::u16string Text(HWND hwnd) {
        char16_t buffer[512] = {};
        int n = GetWindowTextW(hwnd, buffer, 512);
        return std::u16string(buffer, static_cast<std::size_t>(n));
    }

    HWND parent = nullptr;
    HFONT font() const { return font_; }

private:
    HFONT font_ = nullptr;
};

}  // namespace control_tests
