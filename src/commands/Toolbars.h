// How the toolbars are shown: the part of the toolbar settings that command states read. The
// toolbar manager keeps them with the rest of its layouts.
#pragma once

namespace commands {

struct ToolbarView {
    int displayState = 1;  // 0 hidden, 1 shown, 2 hidden automatically
    int position = 0;      // 0 top, 1 left, 2 right
    int style = 0;         // 0 tool bands, 1 classic toolbars
};

ToolbarView& ToolbarSettings();

}  // namespace commands
