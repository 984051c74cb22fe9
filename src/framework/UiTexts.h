// The program's English interface texts that several parts of the program share and that live
// neither in a form resource nor in a text resource. Texts are UTF-8; "&" marks the accelerator
// letter of a caption ("&&" shows one "&").
#pragma once

inline constexpr char kProductName[] = "Quillora";

// Message-box titles by kind: warning, error, information, confirmation.
inline constexpr int kMsgDlgTitleCount = 4;
extern const char* const MsgDlgTitles[kMsgDlgTitleCount];

// Message-box buttons by index: Yes, No, OK, Cancel, Abort, Retry, Ignore, All, No to All,
// Yes to All, Help.
inline constexpr int kMsgDlgButtonCount = 11;
extern const char* const MsgDlgButtonTexts[kMsgDlgButtonCount];

// Measurement units by index: centimetres, inches, points, picas, millimetres.
inline constexpr int kMeasurementUnitCount = 5;
extern const char* const MeasurementUnitNames[kMeasurementUnitCount];
