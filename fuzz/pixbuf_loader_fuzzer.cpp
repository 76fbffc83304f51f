// The desktop loader's entry points as gdk-pixbuf drives them: begin, the
// input in pieces of changing sizes, stop. Whatever the bytes, the load ends
// either with a picture of the size asked for or with an error, never both.
// Inputs of an odd length ask for a thumbnail, as gdk-pixbuf's thumbnailer
// does; the others for the header's size.
#include <cstdint>
#include <vector>

#include "desktop/pixbuf_loader.h"
#include "fuzz/fuzz_input.h"

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>

namespace {

struct Outcome {
  bool thumbnail = false;
  int asked_width = -1, asked_height = -1;
  int prepared = 0;
  int updated = 0;
};

// Pictures are kept to a megabyte, for speed, by the road a
// caller that wants no pixels takes: a size of 0.
void Size(int *width, int *height, gpointer data) {
  auto *outcome = static_cast<Outcome *>(data);
  if (std::uint64_t{static_cast<std::uint32_t>(*width)} * static_cast<std::uint32_t>(*height) * 3 >
      (std::uint64_t{1} << 20)) {
    *width = 0;
  } else if (outcome->thumbnail) {
    *width = (*width + 2) / 3;
    *height = (*height + 1) / 2;
  }
  outcome->asked_width = *width;
  outcome->asked_height = *height;
}

void Prepared(GdkPixbuf *pixbuf, GdkPixbufAnimation *, gpointer data) {
  auto *outcome = static_cast<Outcome *>(data);
  if (gdk_pixbuf_get_width(pixbuf) != outcome->asked_width ||
      gdk_pixbuf_get_height(pixbuf) != outcome->asked_height) {
    __builtin_trap();
  }
  ++outcome->prepared;
}

void Updated(GdkPixbuf *, int, int, int, int, gpointer data) {
  ++static_cast<Outcome *>(data)->updated;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static GdkPixbufModule module = [] {
    GdkPixbufModule filled{};
    fill_vtable(&filled);
    return filled;
  }();
  Outcome outcome;
  outcome.thumbnail = size % 2 == 1;
  GError *error = nullptr;
  gpointer context = module.begin_load(Size, Prepared, Updated, &outcome, &error);
  if (context == nullptr) __builtin_trap();

  // Each piece an exact copy, so the sanitizers see any read past it.
  static const std::size_t kPieces[] = {1, 15, 88, 4096, 3};
  bool written = true;
  for (std::size_t at = 0, n = 0; at < size && written; ++n) {
    std::size_t count = std::min(kPieces[n % 5], size - at);
    std::vector<std::uint8_t> piece(data + at, data + at + count);
    written = module.load_increment(context, piece.data(), static_cast<guint>(count), &error);
    at += count;
    if (written != (error == nullptr)) __builtin_trap();
  }
  // As gdk-pixbuf does, the load is stopped after a failed piece too.
  bool stopped = module.stop_load(context, written ? &error : nullptr);
  bool loaded = written && stopped;
  if (loaded != (error == nullptr) || outcome.prepared != (loaded ? 1 : 0) ||
      outcome.updated != outcome.prepared) {
    __builtin_trap();
  }
  if (error != nullptr) g_error_free(error);
  return 0;
}
