// Part of the kernel services; include "platform/Kernel.h".
#pragma once

#include "platform/Types.h"
