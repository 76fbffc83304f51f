#include <errno.h>
#include <iconv.h>

#include <cstring>

#include "format/code_page_932.h"

namespace {

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr char kUtf16[] = "UTF-16LE";
#else
constexpr char kUtf16[] = "UTF-16BE";
#endif
// glibc's name for Microsoft's table; "SHIFT_JIS" is JIS X 0208 and reads
// several codes differently (0x815F, 0x8160, ...).
constexpr char kCodePage932[] = "CP932";

// One descriptor per call: iconv keeps state in it, and calls may come from
// any thread.
class Converter {
 public:
  Converter(const char *to, const char *from) : handle_(iconv_open(to, from)) {}
  ~Converter() {
    if (IsOpen()) iconv_close(handle_);
  }
  Converter(const Converter &) = delete;
  Converter &operator=(const Converter &) = delete;
  bool IsOpen() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  // Converts as much as it can; the errno of the first failure, or 0.
  int Convert(const char *&in, std::size_t &in_left, char *&out, std::size_t &out_left) {
    char *from = const_cast<char *>(in);
    std::size_t result = iconv(handle_, &from, &in_left, &out, &out_left);
    in = from;
    return result == static_cast<std::size_t>(-1) ? errno : 0;
  }

 private:
  iconv_t handle_;
};

}  // namespace

bool DecodeCodePage932(const char *bytes, std::size_t length, std::u16string &wide) {
  Converter converter(kUtf16, kCodePage932);
  if (!converter.IsOpen()) return false;
  // Each byte gives one UTF-16 unit at most.
  std::u16string out(length, u'\0');
  char *to = reinterpret_cast<char *>(&out[0]);
  std::size_t room = length * sizeof(char16_t);
  const char *from = bytes;
  std::size_t left = length;
  if (converter.Convert(from, left, to, room) != 0 || left != 0) return false;
  out.resize(out.size() - room / sizeof(char16_t));
  wide = std::move(out);
  return true;
}

void EncodeCodePage932(const char16_t *wide, std::size_t length, std::string &bytes,
                       bool &used_default) {
  bytes.clear();
  used_default = false;
  Converter converter(kCodePage932, kUtf16);
  if (!converter.IsOpen()) {
    bytes.assign(length, '?');
    used_default = length != 0;
    return;
  }
  const char *from = reinterpret_cast<const char *>(wide);
  std::size_t left = length * sizeof(char16_t);
  while (left != 0) {
    char buffer[64];
    char *to = buffer;
    std::size_t room = sizeof buffer;
    int error = converter.Convert(from, left, to, room);
    bytes.append(buffer, to);
    if (error == EILSEQ || error == EINVAL) {
      // The character without a code, a whole surrogate pair included.
      std::size_t skip = sizeof(char16_t);
      char16_t unit;
      std::memcpy(&unit, from, sizeof unit);
      if (unit >= 0xD800 && unit < 0xDC00 && left >= 2 * sizeof(char16_t)) skip *= 2;
      if (skip > left) skip = left;
      from += skip;
      left -= skip;
      bytes += '?';
      used_default = true;
    } else if (error != 0 && error != E2BIG) {
      return;
    }
  }
}

