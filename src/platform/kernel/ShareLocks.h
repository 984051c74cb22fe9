// Windows share modes on top of open file description locks. Internal to the kernel area.
#pragma once

#include "platform/Kernel.h"

namespace platform {

enum class ShareResult { Granted, Refused };

// Announces an open with the given Windows access and share mode on `fd` (a fresh open file
// description of its own) and checks it against every other open of the same file, in any
// process. On Refused the announcement is withdrawn. File systems without OFD locks grant every
// open: share modes then go unenforced rather than making files unreadable.
ShareResult AcquireShareMode(int fd, DWORD access, DWORD share);

}  // namespace platform
