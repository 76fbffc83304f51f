#pragma once

// The int that GetPictureInfo, GetPicture and GetPreview return to the host.
enum ResultCode : int {
  SPI_OK = 0,
  SPI_ABORTED = 1,           // the host's progress callback asked to stop
  SPI_NOT_SUPPORTED = 2,     // not a best-shot picture, or too short to be one
  SPI_NO_MEMORY = 4,         // a memory block cannot be allocated
  SPI_MEMORY_ERROR = 5,      // a block cannot be locked, or the text block allocated
  SPI_FILE_READ_ERROR = 6,   // the file cannot be opened, positioned or read
  SPI_NOT_IMPLEMENTED = -1,  // the function is not provided
};
