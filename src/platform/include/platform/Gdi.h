// The graphics device interface: device contexts, objects, drawing, blits, regions and bitmaps.
#pragma once

#include "platform/Types.h"
