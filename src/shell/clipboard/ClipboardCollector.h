// The main window's clipboard work at quiet moments: the clipboard check, which feeds the
// clipboard history and, while collecting is on, appends new clipboard content to the Vodedi
// Daru; and the watchdog that rejoins the clipboard-viewer chain when change messages stop.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/Types.h"

namespace model {
class TDoc;
}

class TClipboardManager;

// What the collector asks of the main window and the document dispatcher; empty hooks do
// nothing (the window counts as enabled).
struct ClipboardCollectorHooks {
    std::function<bool()> mainWindowEnabled;
    // The "Normal" style of the template of the pasted kind (plain text or the default
    // template) applied to the insertion point of the Vodedi Daru.
    std::function<void(model::TDoc& bank, bool plainText)> applyTemplateNormal;
    // The interface is to be refreshed.
    std::function<void()> invalidateUI;
    // Leaves and rejoins the clipboard-viewer chain.
    std::function<void()> rejoinViewerChain;
    // Leaves header and footer editing in the document.
    std::function<void(model::TDoc& document)> leaveHeaderFooter;
};

class TClipboardCollector {
public:
    explicit TClipboardCollector(TClipboardManager& manager) : manager_(manager) {}

    ClipboardCollectorHooks hooks;

    // Set at every clipboard-change message; the check runs at the next quiet idle pass.
    void RequestCheck() {
        checkRequested_ = true;
        emptyPasses_ = 0;
    }
    bool CheckRequested() const { return checkRequested_; }
    // The clipboard check (the user has been quiet for 50 ms): captures new content for the
    // history and, while collecting, appends it to the Vodedi Daru. Nothing while the clipboard
    // cannot be opened, nor while it lists nothing for a few passes (another program's data is
    // read in the background): the request stays.
    void RunCheck();
    // A clipboard-change message answered the last change of the sequence number.
    void ChangeMessageReceived();
    // The watchdog: a sequence number change that no change message answers within 5 s makes
    // the window rejoin the viewer chain and requests a check.
    void Watch(ULONGLONG now);
    // Milliseconds until the watchdog gives up waiting for a change message (at least 1), 0
    // while it waits for none.
    ULONGLONG WatchdogDueIn(ULONGLONG now) const;

private:
    // Appends the open clipboard's content to the Vodedi Daru; false when the user cancelled.
    bool Collect();

    TClipboardManager& manager_;
    bool checkRequested_ = false;
    int emptyPasses_ = 0;
    bool watching_ = false;
    bool awaitingMessage_ = false;
    DWORD lastSequence_ = 0;
    ULONGLONG sequenceChangedAt_ = 0;
};

// The event played when content was added to the Vodedi Daru.
inline constexpr int kVodediDaruCollectedEvent = 2380;
// The optional question asked when the Vodedi Daru's cursor is not at its end.
inline constexpr int kVodediDaruWhereToPasteMessage = 33;
