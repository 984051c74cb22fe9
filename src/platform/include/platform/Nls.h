// Locale and code pages: language ids, locale information, comparison, case mapping, character
// classes, code-page conversion and date and time formatting.
#pragma once

#include "platform/Types.h"
