// The one registry of option bits: every named bit of a settings flags value, with the feature
// that tests it. A bit named nowhere here is kept as read and written back unchanged.
#pragma once

#include <cstdint>

namespace option_bits {

// "General" Flags.
inline constexpr std::uint32_t kGeneralOfferPersonalisation = 0x4;     // asked once, then cleared
inline constexpr std::uint32_t kGeneralApplyTemplatePreview = 0x100;   // template preview
inline constexpr std::uint32_t kGeneralStoreListGallery = 0x200;       // list gallery kept in the settings
inline constexpr std::uint32_t kGeneralSyncSideBySide = 0x1000;        // side-by-side scrolling in step
inline constexpr std::uint32_t kGeneralDeleteCellsLeft = 0x2000;       // Delete Cells shifts left
inline constexpr std::uint32_t kGeneralInsertCellsDown = 0x4000;       // Insert Cells shifts down
inline constexpr std::uint32_t kGeneralIndexAlphabetical = 0x40000;    // index entries sorted by text (5315)
inline constexpr std::uint32_t kGeneralSideBySideStacked = 0x80000;    // side by side, one above the other
inline constexpr std::uint32_t kGeneralNewDocumentAtStart = 0x01000000;
inline constexpr std::uint32_t kGeneralAlwaysShowTemplates = 0x02000000;  // New opens the templates window
inline constexpr std::uint32_t kGeneralUpdateFieldsOnPrint = 0x20000000;  // "&Update fields on print"
inline constexpr std::uint32_t kGeneralShowWholePath = 0x08000000;     // window captions
inline constexpr std::uint32_t kGeneralKeepNewDocIndex = 0x04000000;   // untitled numbering continues
inline constexpr std::uint32_t kGeneralFavouriteFontsOnly = 0x10000000; // font lists show the favourites only
// Settings older than the byte-group format had these bits with other meanings: they are
// cleared and set to the current defaults on load.
inline constexpr std::uint32_t kGeneralOldClear = (1u << 25) | (1u << 27) | (1u << 28);
inline constexpr std::uint32_t kGeneralOldSet = (1u << 24) | (1u << 26) | (1u << 29);

// "View" Flags (16 bits).
inline constexpr std::uint32_t kViewPicturePlaceholders = 0x1;  // frames stand in for pictures on the screen
inline constexpr std::uint32_t kViewCentredDraft = 0x2;         // the Draft view centres its text
inline constexpr std::uint32_t kViewWhiteSpaceHidden = 0x8;     // white space between pages hidden (8110)
inline constexpr std::uint32_t kViewVodediDaruShown = 0x10;     // window of command 6400 shown
inline constexpr std::uint32_t kViewSplitSideBySide = 0x1000;   // split windows side by side
inline constexpr std::uint32_t kViewDimInactivePane = 0x2000;   // the inactive pane of a split is dimmed (8131)
inline constexpr std::uint32_t kViewFollowIntoNextPane = 0x4000;  // jumps open in the other pane (8132)

// "Edit" Flags.
inline constexpr std::uint32_t kEditAcceptDroppedFiles = 0x1;
inline constexpr std::uint32_t kEditDragAndDrop = 0x1;          // "&Drag && Drop" of selected text
inline constexpr std::uint32_t kEditSelectWholeWords = 0x10;    // "Select &whole words automatically"
inline constexpr std::uint32_t kEditTabChangesListLevels = 0x400;  // "Tab and &Backspace change list levels"
inline constexpr std::uint32_t kEditCtrlClickFollowsLinks = 0x8000;  // "Us&e Ctrl+Click to follow hyperlink"
inline constexpr std::uint32_t kEditNoFastNavigation = 0x100000;    // "Fast na&vigation" off
inline constexpr std::uint32_t kEditGroupUndo = 0x2;            // "&Group undo"
inline constexpr std::uint32_t kEditUndoAfterSave = 0x4;        // "Undo &after save"
inline constexpr std::uint32_t kEditSmartCutAndPaste = 0x20;    // "&Smart Cut && Paste"
inline constexpr std::uint32_t kEditFormatWithoutSelection = 0x80;  // "F&ormat without selection": the word
inline constexpr std::uint32_t kEditAnticipatoryScrolling = 0x40;  // "A&nticipatory scrolling"
inline constexpr std::uint32_t kEditInternetAddressIsWord = 0x100;  // "&Treat Internet addresses as words"
inline constexpr std::uint32_t kEditCollectPlainText = 0x200;  // the Vodedi Daru collects plain text
inline constexpr std::uint32_t kEditClipboardHistory = 0x800;
inline constexpr std::uint32_t kEditVivirUded = 0x1000;
inline constexpr std::uint32_t kEditVivirUdedRestore = 0x2000;  // went off with spelling as you type
inline constexpr std::uint32_t kEditSkipPasswordDocuments = 0x4000;
inline constexpr std::uint32_t kEditNoInstanceHighlight = 0x10000;   // instances of the selected text not highlighted
inline constexpr std::uint32_t kEditInstancesExactMatch = 0x20000;  // occurrence highlighting matches case
inline constexpr std::uint32_t kEditFindInWindow = 0x40000;         // find opens the window, not the side panel's page
inline constexpr std::uint32_t kEditNoInstanceHoverPreview = 0x80000;  // hovering the instances link previews nothing
inline constexpr std::uint32_t kEditEnterSelectsInstances = 0x200000;  // Enter selects the highlighted instances

// "LoadSave" Flags (16 bits).
inline constexpr std::uint32_t kLoadSaveTimedBackups = 0x10;
inline constexpr std::uint32_t kLoadSaveBackupSubfolder = 0x20;
inline constexpr std::uint32_t kLoadSaveReopenDocuments = 0x40;
inline constexpr std::uint32_t kLoadSaveEbookBits = 0x1C00;     // eBook writer switches
inline constexpr std::uint32_t kLoadSaveRemoveOldBackups = 0x4000;

// Spelling options (SCFlags): always set once loaded.
inline constexpr std::uint32_t kSpellAlwaysOn = 0x20;
// Automatic spellchecking (spelling as you type).
inline constexpr std::uint32_t kSpellAsYouTypeOn = 0x80;
inline constexpr std::uint32_t kSpellUnderlineOn = 0x100;  // misspellings underlined (828)

}  // namespace option_bits
