// The enumerations of the test schema (data/forms/Schema.txt) that the form reader's and the
// text forms' tests both publish.
#pragma once

#include "framework/forms/FormReader.h"

namespace form_tests {

inline const char* const kColorNames[] = {"clRed", "clGreen", "clBlue"};
inline const TEnumInfo ColorEnum{kColorNames, 3};
inline const char* const kStyleNames[] = {"ssBold", "ssItalic", "ssUnderline"};
inline const TEnumInfo StyleEnum{kStyleNames, 3};

}  // namespace form_tests
