// The clipboard's hooks for the rest of the platform: the test harness empties it, and a back
// end that shares the desktop's clipboard tells it when another program took it.
#pragma once

namespace platform::clipboard {

// Frees every format, forgets the owner, the viewer chain and any open session.
void ResetForTests();
// Another program took the desktop clipboard: the sequence number rises, our formats and our
// owner go (the owner hears WM_DESTROYCLIPBOARD, the next open reads the other program's), and
// the first viewer hears WM_DRAWCLIPBOARD, each on its own thread. Callable from any thread.
void DesktopClipboardChanged();

}  // namespace platform::clipboard
