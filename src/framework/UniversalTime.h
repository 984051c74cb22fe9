// Local dates and times of the document model against UTC, which exchange formats keep.
#pragma once

#include "framework/DateTime.h"

// A local date and time as UTC and back, by the local zone's offset at that moment, summer time
// included (the hour that the change of summer time repeats or skips takes one of the offsets
// either side). Values up to day 0 (0 itself meaning "no date") are returned unchanged.
TDateTime LocalToUniversal(TDateTime local);
TDateTime UniversalToLocal(TDateTime universal);
