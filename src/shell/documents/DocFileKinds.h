// What kind of file a path names (document, picture, web page or media file, document project),
// the document formats' names and extensions, the filters of the Open and Save As dialogs, and
// the preparation the command manager asks for before every command.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int kDocFormatRows = 7;
// The result of FormatFromName for an unknown name.
inline constexpr std::int32_t kNoDocFormat = static_cast<std::int32_t>(0x80000000u);
inline constexpr int kNotAPicture = 255;
inline constexpr char16_t kProjectExtension[] = u".qlpj";

// By DocumentFormat 0-6: "RTF" ... "TXT", ".rtf" ... ".txt", and the dialog filter items.
const char16_t* DocFormatShortName(int format);
const char16_t* DocFormatExtension(int format);
const char16_t* DocFormatFilter(int format);

// The extension of a path: from its last dot after the last "/", dot included; empty without a
// dot.
std::u16string_view PathExtension(std::u16string_view path);

bool IsProjectFile(std::u16string_view path);
// Picture kind 0-5 (BMP, EMF, WMF, JPEG, GIF, PNG) by the extension, else kNotAPicture.
int PictureTypeOfFile(std::u16string_view path);
bool IsDocumentFile(std::u16string_view path);
// The DocumentFormat whose extension the path has (ignoring case), else -1.
int DocFormatOfExtension(std::u16string_view path);
bool IsWebOrMediaFile(std::u16string_view path);
// Whether the path's extension is one of the six a template may have.
bool IsTemplateFileName(std::u16string_view path);
// The exact (case-sensitive) short name's DocumentFormat, else kNoDocFormat.
std::int32_t FormatFromName(std::u16string_view name);
// False for ODT and Write, which are read but never written.
bool IsWritableFormat(int format);
// The 1-based position of a writable format in the Save As filter, and back.
int FormatToSaveFilterIndex(int format);
int SaveFilterIndexToFormat(int index);

// The dialogs' filters: items "caption|pattern" joined by "|". The Open filter lists the seven
// formats in the order of their codes, then "All Document Types" at this 1-based index.
inline constexpr int kAllDocumentTypesFilter = 8;
std::u16string OpenDocumentFilter();
std::u16string SaveDocumentFilter();
// The six picture types in their order (BMP, EMF, WMF, JPEG, GIF, PNG), as the Open Picture and
// Save Picture As dialogs list them.
inline constexpr char kPictureTypesFilter[] =
    "Windows Bitmaps (*.bmp)|*.bmp|Enhanced Metafile (*.emf)|*.emf|Windows Metafile (*.wmf)|*.wmf|"
    "JPEG File Interchange Format (*.jpg;*.jpeg)|*.jpg;*.jpeg|CompuServe GIF (*.gif)|*.gif|"
    "Portable Network Graphics (*.png)|*.png";
// The DocumentFormat hint of the Open dialog's 1-based filter position (7 and more: detect).
inline int OpenFilterIndexToHint(int index) { return index - 1; }

// Run before every command, and by the document window and the selection code before acting:
// hides the clip-name pop-up (unless its preview holds it open) and the word completion, through
// the typing pop-ups installed at start-up.
void PrepareForCommand();

// Two paths name the same file: compared without regard to case on the file systems that
// ignore case (vfat, exfat, ntfs), exactly elsewhere.
bool SameFilePath(std::u16string_view a, std::u16string_view b);
