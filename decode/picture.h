#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/picture_rows.h"
#include "plugin/interface_width.h"
#include "plugin/platform.h"

// The host's progress callback; a result other than 0 asks us to stop.
typedef int WINAPI ProgressCallback(int numerator, int denominator, HostData user_data);

// Turns the picture of an accepted header, read from `source` (its header,
// then the pixel stream, source_length bytes in all), into a 24-bit
// bottom-up bitmap in two movable blocks, by that header whatever the bytes
// at `source` say by now. On SPI_OK, and on SPI_ABORTED after the work, the
// blocks are stored in the caller's variables and belong to the caller.
// After SPI_NO_MEMORY and SPI_MEMORY_ERROR the variables are null. An abort
// before the work leaves them untouched.
int BuildPicture(const BestShotHeader &header, std::uint32_t source_length,
                 HLOCAL *bitmap_info, HLOCAL *bitmap_bits, ProgressCallback *callback,
                 HostData user_data, const std::uint8_t *source);
