// Where the proofing dialogs that ask about one word at a time first appear.
#pragma once

class TForm;

namespace proofing {

// Puts the form centred over the main window with its bottom on the main window's bottom, above
// the status bar while that shows, raised further by raisePercent of the main window's client
// height: the dialog then covers as little as possible of the text that it asks about, which
// the document window shows near the caret. Nothing happens without a main window.
void PlaceAtMainWindowBottom(TForm& form, int raisePercent = 0);

}  // namespace proofing
