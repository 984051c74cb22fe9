/*
 * Supplies caption tables that are read purely by index, so moving an entry changes the text
 * behind that index everywhere.
 */
#include "framework/UiTexts.h"

const char* const MsgDlgTitles[kMsgDlgTitleCount] = {"Warning", "Error", "Information", "Confirm"};

const char* const MsgDlgButtonTexts[kMsgDlgButtonCount] = {
    "&Yes", "&No", "OK", "Cancel", "&Abort", "&Retry", "&Ignore", "&All", "N&o to All", "Yes to &All", "&Help",
};

const char* const MeasurementUnitNames[kMeasurementUnitCount] = {
    "Centimeters", "Inches", "Points", "Picas", "Millimeters",
};
