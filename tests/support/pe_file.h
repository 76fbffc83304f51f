/*
 * Decodes the headers, exports, imports, versions and thread-local data of a PE image straight
 * from a byte vector, anew on each call. Header fields are found by way of the offset stored at
 * 0x3C; tables are found through the data directories, whose relative virtual addresses Rva turns
 * into file offsets. The optional header's magic decides between 4-byte and 8-byte layouts
 * throughout. Reads go through at(), so one past the end throws std::out_of_range. Valid should be
 * asked first, as the other methods take the signatures for granted.
 */
#pragma once

// A module's PE file, read from its raw bytes: what the loader sees of it.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Reads the PE file as a loader would, from the raw bytes.
class PeFile {
 public:
  explicit PeFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  bool Valid() const {
    // The size test comes first because the field at 0x3C lies in the 0x40-byte DOS header. The
    // two constants are "MZ" and "PE" with two zero bytes, read as little-endian numbers.
    return bytes_.size() > 0x40 && Read16(0) == 0x5A4D && Read32(NtHeaders()) == 0x00004550;
  }
  std::uint16_t Machine() const { return Read16(NtHeaders() + 4); }
  std::uint16_t Characteristics() const { return Read16(NtHeaders() + 22); }
  std::uint16_t OptionalMagic() const { return Read16(OptionalHeader()); }

  // Lists named exports only. A function exported just by ordinal is missing here but counted by
  // ExportFunctionCount.
  std::vector<std::string> ExportNames() const {
    std::uint32_t directory = Rva(DataDirectory(0));
    if (directory == 0) return {};
    std::uint32_t count = Read32(directory + 24);
    // The name table holds addresses, not text, so each entry needs a second translation before
    // its string can be read.
    std::uint32_t names = Rva(Read32(directory + 32));
    std::vector<std::string> result;
    for (std::uint32_t i = 0; i < count; ++i) result.push_back(String(Rva(Read32(names + 4 * i))));
    return result;
  }
  std::uint32_t ExportFunctionCount() const {
    std::uint32_t directory = Rva(DataDirectory(0));
    return directory == 0 ? 0 : Read32(directory + 20);
  }

  std::vector<std::string> ImportedDlls() const {
    std::vector<std::string> result;
    std::uint32_t descriptor = Rva(DataDirectory(1));
    // Descriptors are 20 bytes each, and one whose name address, at offset 12, is zero ends the
    // list. A missing import directory gives 0 from Rva and so an empty result.
    for (; descriptor != 0 && Read32(descriptor + 12) != 0; descriptor += 20) {
      result.push_back(String(Rva(Read32(descriptor + 12))));
    }
    return result;
  }

  // "DLL!function" for every function imported by name.
  std::vector<std::string> ImportedFunctions() const {
    std::vector<std::string> result;
    std::uint32_t descriptor = Rva(DataDirectory(1));
    for (; descriptor != 0 && Read32(descriptor + 12) != 0; descriptor += 20) {
      std::string dll = String(Rva(Read32(descriptor + 12)));
      // The lookup table at offset 0 is preferred; when a linker left it out, the address table at
      // offset 16 holds the same entries on disk.
      std::uint32_t thunk =
          Rva(Read32(descriptor) != 0 ? Read32(descriptor) : Read32(descriptor + 16));
      for (;; thunk += PointerSize()) {
        std::uint64_t entry = ReadPointer(thunk);
        if (entry == 0) break;
        // The top bit, 63 or 31 by pointer size, marks an import by ordinal. Such an entry has no
        // name and is listed as "DLL!#ordinal".
        bool by_ordinal = entry >> (8 * PointerSize() - 1);
        // The 2 skips the hint, a 16-bit number stored before the function's name.
        result.push_back(
            dll + "!" +
            (by_ordinal ? "#ordinal" : String(Rva(static_cast<std::uint32_t>(entry)) + 2)));
      }
    }
    return result;
  }

  std::uint16_t OsVersion() const { return Version(OptionalHeader() + 40); }
  std::uint16_t SubsystemVersion() const { return Version(OptionalHeader() + 48); }

  // The TLS directory: the bytes each thread's copy starts from, and the
  // callbacks the loader runs for every thread.
  struct ThreadLocalData {
    std::vector<std::uint8_t> template_bytes;
    // How many zero bytes the loader adds after the template.
    std::uint32_t zero_fill;
    int callbacks;
  };
  // The directory starts with four pointers: start, end, index and callbacks. With 8-byte pointers
  // the callbacks field is thus at 24 and the zero fill at 32. These pointers are absolute
  // addresses, unlike those in the other directories, so VaToRva must take off the image base
  // before Rva can translate them.
  ThreadLocalData Tls() const {
    ThreadLocalData tls{{}, 0, 0};
    std::uint32_t directory = Rva(DataDirectory(9));
    if (directory == 0) return tls;
    std::size_t p = PointerSize();
    std::uint64_t start = ReadPointer(directory), end = ReadPointer(directory + p);
    std::uint64_t callbacks = ReadPointer(directory + 3 * p);
    tls.zero_fill = Read32(directory + 4 * p);
    for (std::uint64_t va = start; va < end; ++va)
      tls.template_bytes.push_back(bytes_.at(Rva(VaToRva(va))));
    if (callbacks != 0) {
      // The callback list has no count; a null pointer ends it.
      for (std::uint32_t at = Rva(VaToRva(callbacks)); ReadPointer(at) != 0; at += p)
        ++tls.callbacks;
    }
    return tls;
  }

 private:
  std::uint16_t Read16(std::size_t at) const {
    return static_cast<std::uint16_t>(bytes_.at(at) | bytes_.at(at + 1) << 8);
  }
  std::uint32_t Read32(std::size_t at) const {
    return Read16(at) | std::uint32_t{Read16(at + 2)} << 16;
  }
  std::uint64_t ReadPointer(std::size_t at) const {
    return PointerSize() == 8 ? Read32(at) | std::uint64_t{Read32(at + 4)} << 32 : Read32(at);
  }
  std::size_t PointerSize() const { return OptionalMagic() == 0x20B ? 8 : 4; }
  std::uint64_t ImageBase() const {
    // The 4-byte layout has one more field before the image base, which moves it from 24 to 28.
    return PointerSize() == 8 ? ReadPointer(OptionalHeader() + 24) : Read32(OptionalHeader() + 28);
  }
  std::uint32_t VaToRva(std::uint64_t va) const {
    return static_cast<std::uint32_t>(va - ImageBase());
  }
  // Major and minor as 0xMMmm.
  std::uint16_t Version(std::size_t at) const {
    // Version 5.2 becomes 0x0502, so two versions compare correctly as plain numbers.
    return static_cast<std::uint16_t>(Read16(at) << 8 | Read16(at + 2));
  }
  std::uint32_t NtHeaders() const { return Read32(0x3C); }
  std::uint32_t OptionalHeader() const { return NtHeaders() + 24; }
  // The optional header's size is read from the file header, as the sections begin right after it.
  std::uint32_t SectionTable() const { return OptionalHeader() + Read16(NtHeaders() + 20); }
  std::uint32_t DataDirectory(int index) const {
    return Read32(OptionalHeader() + (PointerSize() == 8 ? 112 : 96) + 8 * index);
  }
  std::string String(std::size_t at) const {
    std::string text;
    while (bytes_.at(at) != 0) text += static_cast<char>(bytes_.at(at++));
    return text;
  }
  // The file offset of a relative virtual address, through the section table.
  std::uint32_t Rva(std::uint32_t rva) const {
    if (rva == 0) return 0;
    for (std::uint16_t i = 0; i < Read16(NtHeaders() + 6); ++i) {
      std::uint32_t section = SectionTable() + 40 * i;
      std::uint32_t start = Read32(section + 12);
      std::uint32_t size = Read32(section + 8);
      if (rva >= start && rva < start + size) return rva - start + Read32(section + 20);
    }
    return 0;
  }

  std::vector<std::uint8_t> bytes_;
};
