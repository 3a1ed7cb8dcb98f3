// C run-time functions of the Windows libraries that the toolkit calls.
#pragma once

#include <cstddef>

#include "platform/win/types.h"

#ifdef _WIN32

#include <stdlib.h>

#else  // the platform layer's own declarations

using errno_t = int;

// Splits a path into drive ("C:"), directory (with its trailing separator), file name and
// extension (with its dot). Any part may be skipped with a null buffer and a size of 0. 0 on
// success; EINVAL for a null path or a buffer given without room, ERANGE when a part does not
// fit; on failure every buffer given holds the empty text.
errno_t _splitpath_s(const char* path, char* drive, size_t driveNumberOfElements, char* dir,
                     size_t dirNumberOfElements, char* fname, size_t nameNumberOfElements, char* ext,
                     size_t extNumberOfElements);

#endif  // _WIN32
