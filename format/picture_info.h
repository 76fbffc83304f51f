#pragma once

#include "format/best_shot_header.h"
#include "format/info_text.h"
#include "plugin/interface_width.h"
#include "plugin/platform.h"

// PictureInfo, the record the host passes to GetPictureInfo, is laid out in
// plugin/interface_width.h: its layout differs between 32 and 64 bits.

// Fills `info` from an accepted header and hands it the text in a new block.
// SPI_OK, or SPI_MEMORY_ERROR when the text block cannot be allocated.
int FillPictureInfo(const BestShotHeader &header, PictureInfo *info);

struct PictureSource;
// GetPictureInfo and GetPictureInfoW, which differ only in their name's type.
int PictureInfoOf(const PictureSource &source, PictureInfo *info);
