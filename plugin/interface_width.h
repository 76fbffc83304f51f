#pragma once

// What differs between the 32-bit interface (ifquill.spi) and the 64-bit one
// (ifquill.sph) that 64-bit viewers share. The exports are written once over
// these names. The native build follows its pointer size, like the modules.
#include <cstddef>
#include <cstdint>

#include "plugin/platform.h"

// A memory source's length or a file source's offset: LONG on 32 bits.
using SourceLength = LONG_PTR;
// The host's value for its progress callback, passed through untouched.
using HostData = LONG_PTR;
// IsSupported's second argument: a file handle or an address.
using SupportedSource = ULONG_PTR;

constexpr bool kWideInterface = sizeof(void *) == 8;

// Handles of files the host opened are small numbers; no address of a
// process's memory lies below 64 KiB. Every bit counts, not only the low 32.
constexpr bool IsHostFileHandle(SupportedSource source) { return (source >> 16) == 0; }

// The record the host passes to GetPictureInfo. Packed; 64-bit hosts align
// the text handle, two bytes after colorDepth, 32 bytes in all.
#pragma pack(push, 1)
struct PictureInfo {
  std::int32_t left;
  std::int32_t top;
  std::int32_t width;
  std::int32_t height;
  std::uint16_t x_density;
  std::uint16_t y_density;
  std::int16_t colorDepth;
#if UINTPTR_MAX > 0xFFFFFFFFu
  std::uint16_t padding;
#endif
  HLOCAL hInfo;
};
#pragma pack(pop)

static_assert(offsetof(PictureInfo, width) == 8 && offsetof(PictureInfo, height) == 12,
              "PictureInfo dimensions");
static_assert(offsetof(PictureInfo, x_density) == 16 && offsetof(PictureInfo, y_density) == 18,
              "PictureInfo densities");
static_assert(offsetof(PictureInfo, colorDepth) == 20, "PictureInfo depth");
static_assert(offsetof(PictureInfo, hInfo) == (kWideInterface ? 24 : 22), "PictureInfo text");
static_assert(sizeof(PictureInfo) == (kWideInterface ? 32 : 26), "PictureInfo size");
