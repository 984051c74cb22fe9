// A headless harness with the application object, a main form and controls that record the
// messages they receive.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/App.h"
#include "framework/forms/Forms.h"
#include "platform/core/Input.h"
#include "platform/testing/GuiHarness.h"

namespace app_tests {

// Records every message; answers key notifications with KeyAnswer.
template <typename Base>
class Recording : public Base {
public:
    using Base::Base;
    std::vector<TMessage> Log;
    LRESULT KeyAnswer = 0;

    bool Got(UINT msg) const {
        return std::any_of(Log.begin(), Log.end(), [msg](const TMessage& m) { return m.Msg == msg; });
    }

protected:
    void ControlProc(TMessage& message) override {
        Log.push_back(message);
        if (message.Msg >= CN_BASE + WM_KEYDOWN && message.Msg <= CN_BASE + 0x108) {
            message.Result = KeyAnswer;
            return;
        }
        Base::ControlProc(message);
    }
};

using SpyControl = Recording<TWinControl>;
using SpyForm = Recording<TForm>;

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<TApp>();
        main = new SpyForm(nullptr);
        main->SetBounds(100, 100, 400, 300);
        app->MainWindowForm = main;
        main->Show();
        gui.RunUntilIdle();
    }
    void TearDown() override {
        delete main;
        app.reset();
    }
    // A windowed child of the main form at client bounds.
    SpyControl* AddControl(int left, int top, int width, int height, const char* hint = "") {
        auto* control = new SpyControl(main);
        control->SetBounds(left, top, width, height);
        control->Hint = hint;
        control->SetParent(main);
        control->EnsureWindow();
        return control;
    }
    // Points the cursor at a client point of a control and lets the control see the move.
    void Hover(TWinControl* control, POINT client) {
        POINT screen = client;
        ClientToScreen(control->Handle(), &screen);
        SetCursorPos(screen.x, screen.y);
        control->Deliver(WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y));
    }

    testing_support::GuiHarness gui;
    std::unique_ptr<TApp> app;
    SpyForm* main = nullptr;
};

// Controls placed on the main form, with keys through the input queue and the application's
// loop, so that key routing runs.
class ControlsOnFormTest : public AppTest {
protected:
    template <typename T>
    T* Place(int left, int top, int width, int height, TWinControl* parent = nullptr) {
        auto* control = new T(main);
        control->SetParent(parent ? parent : main);
        control->SetBounds(left, top, width, height);
        control->EnsureWindow();
        return control;
    }
    void Down(BYTE vk) {
        platform::user::InjectKey(vk, false);
        app->DrainMessages();
    }
    void Up(BYTE vk) {
        platform::user::InjectKey(vk, true);
        app->DrainMessages();
    }
    void Press(BYTE vk) {
        Down(vk);
        Up(vk);
    }
    void Chord(BYTE modifier, BYTE vk) {
        Down(modifier);
        Press(vk);
        Up(modifier);
    }
    void Focus(TWinControl* control) {
        control->TakeFocus();
        app->DrainMessages();
        ASSERT_EQ(GetFocus(), control->Handle());
    }
};

// Runs the steps one per idle pass of modal runs; once they run out the run is ended and the
// test fails.
class IdleSteps {
public:
    explicit IdleSteps(std::vector<std::function<void(TForm*)>> steps) : steps_(std::move(steps)) {
        previous_ = std::exchange(ModalIdleHook, [this](TForm* form) {
            if (next_ >= steps_.size()) {
                ADD_FAILURE() << "the modal run outlived its steps";
                return true;
            }
            steps_[next_++](form);
            return false;
        });
    }
    ~IdleSteps() { ModalIdleHook = previous_; }
    size_t Done() const { return next_; }

private:
    std::vector<std::function<void(TForm*)>> steps_;
    size_t next_ = 0;
    std::function<bool(TForm*)> previous_;
};

// Recorded lines one to a line, for a failure message.
inline std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

}  // namespace app_tests
