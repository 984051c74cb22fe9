// The program's answers to the services the lower layers ask for: each install puts the real
// provider in place of the layer's stand-in. Called from the start-up table.
#pragma once

namespace app {

// PNG pictures of other programs through the framework's decoder.
void InstallPngDecoder();
// The system dialogs' remembered sizes and colours (the options) and the main window's monitor.
void InstallDialogSettings();
void RemoveDialogSettings();
// The program's own controls: the interface refresh and the event sounds.
void InstallControlServices();
// The message viewer's word separators are the program's.
void InstallMessageSeparatorTest();
// The numeric edits' warnings go through the program's message boxes.
void InstallNumEditServices();
// The page colour of the active palette.
void InstallPageBackgroundQuery();
// Languages that elide vowels before apostrophes, as the proofing tools know them.
void InstallElisionLanguageQuery();
// The Vodedi Daru starts from its template in the templates folder.
void InstallClippyTemplateLoader();
// The document previewer's "loading" text on the status bar.
void InstallPreviewStatusText();
// Address books, envelopes and printing with the program's settings and main window.
void InstallAddressBookServices();
void InstallEnvelopeServices();
void InstallPrintServices();
void RemovePrintingServices();
// Pasted HTML fits the text area of the active document's section at the cursor.
void InstallHtmlPasteTargetQuery();
// The conversion between keyboard layouts over the system's layouts, confirmed in the
// program's chooser.
void InstallKeyboardLayouts();
void RemoveKeyboardLayouts();
// The font manager's questions and its refresh after the installed fonts changed.
void InstallFontManagerHost();
void RemoveFontManagerHost();
// What follows the settings at start-up and after every change of the options: the HTML
// reader's link options, the spellchecker's option bits and its document hooks.
void ApplyOptionsToServices();

}  // namespace app
