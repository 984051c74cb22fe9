// The platform's own window classes beyond the window system core.

#include "platform/menus/MenuObject.h"

namespace platform::user {

void RegisterPlatformClasses() {
    RegisterMdiClass();
    RegisterCommonControlClasses();
}

void RegisterCommonControlClasses() {}

}  // namespace platform::user
