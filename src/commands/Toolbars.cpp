#include "commands/Toolbars.h"

namespace commands {

ToolbarView& ToolbarSettings() {
    static ToolbarView view;
    return view;
}

}  // namespace commands
