// Where the proofing dialogs that ask about one word at a time first appear.
#pragma once

class TForm;

namespace model {
class TDoc;
}

namespace proofing {

// Puts the form centred over the main window with its bottom on the main window's bottom, above
// the status bar while that shows, raised further by raisePercent of the main window's client
// height: the dialog then covers as little as possible of the text that it asks about, which
// the document window shows near the caret. Nothing happens without a main window.
void PlaceAtMainWindowBottom(TForm& form, int raisePercent = 0);

// When the document's caret line lies under the form (placed low, it may cover the word it
// asks about), the view scrolls to bring the caret to its middle.
void KeepCaretClearOfForm(model::TDoc& document, TForm& form);

// The side of a square glyph button beside a box of the given height: two pixels higher than
// the box, at least 20 scaled pixels, and even like its 16-pixel glyph so that the glyph sits
// in the middle.
int SquareGlyphButtonSize(int boxHeight);

}  // namespace proofing
