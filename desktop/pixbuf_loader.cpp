// The gdk-pixbuf loader module: what lets every GTK viewer, and the
// thumbnailers of file managers, open a best shot. gdk-pixbuf feeds the file
// in pieces; they are gathered and decoded at the end, in one road with the
// plug-in's own.
#include "desktop/pixbuf_loader.h"

#include <cstring>
#include <new>

#include "desktop/best_shot_pixbuf.h"

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>

namespace {

// The file so far. Memory that cannot be had is an error for the one file,
// never an abort of the viewer that loads it.
class GatheredBytes {
 public:
  GatheredBytes() = default;
  GatheredBytes(const GatheredBytes &) = delete;
  GatheredBytes &operator=(const GatheredBytes &) = delete;
  ~GatheredBytes() { g_free(data_); }

  bool Append(const guint8 *bytes, gsize count) {
    if (count > kMostBytes - length_) return false;
    if (count > capacity_ - length_) {
      gsize wanted = capacity_ < 4096 ? 4096 : capacity_;
      while (wanted - length_ < count) wanted = wanted > kMostBytes / 2 ? kMostBytes : wanted * 2;
      auto *grown = static_cast<guint8 *>(g_try_realloc(data_, wanted));
      if (grown == nullptr) return false;
      data_ = grown;
      capacity_ = wanted;
    }
    std::memcpy(data_ + length_, bytes, count);
    length_ += count;
    return true;
  }
  const guint8 *Data() const { return data_; }
  gsize Length() const { return length_; }

 private:
  // One more than a 32-bit source holds, so that a larger file is refused
  // by the decoding itself rather than cut.
  static constexpr gsize kMostBytes = gsize{UINT32_MAX} + 1;
  guint8 *data_ = nullptr;
  gsize length_ = 0;
  gsize capacity_ = 0;
};

struct LoadContext {
  GdkPixbufModuleSizeFunc size_func;
  GdkPixbufModulePreparedFunc prepared_func;
  GdkPixbufModuleUpdatedFunc updated_func;
  gpointer user_data;
  GatheredBytes bytes;
  // The size the caller asked for once told the picture's (gdk-pixbuf's
  // new_from_file_at_size and its thumbnailer ask a smaller one).
  int width = 0, height = 0;
  bool size_told = false;
  bool refused = false;  // said why already; gdk-pixbuf still stops the load
};

gpointer BeginLoad(GdkPixbufModuleSizeFunc size_func, GdkPixbufModulePreparedFunc prepared_func,
                   GdkPixbufModuleUpdatedFunc updated_func, gpointer user_data, GError **error) {
  auto *context = new (std::nothrow)
      LoadContext{size_func, prepared_func, updated_func, user_data, {}, 0, 0, false, false};
  if (context == nullptr) {
    g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                        "Not enough memory to begin loading a best shot");
  }
  return context;
}

// Once the header is in, a file that cannot be a picture is refused, and the
// size is told, so that a caller that only wants the size
// (gdk_pixbuf_get_file_info) can stop reading there, and one that wants a
// thumbnail can ask for its size. A size set to 0 means the caller wants no
// pixels.
bool CheckHeaderAndTellSize(LoadContext *context, GError **error) {
  if (context->size_told || context->bytes.Length() < IFQUILL_MINIMUM_SIZE) return true;
  context->size_told = true;
  context->refused = true;
  if (!CheckBestShot(context->bytes.Data(), context->bytes.Length(), error)) return false;
  ifquill_info info;
  ifquill_read_info(context->bytes.Data(), context->bytes.Length(), &info);
  int width = static_cast<int>(info.width);
  int height = static_cast<int>(info.height);
  if (context->size_func != nullptr) context->size_func(&width, &height, context->user_data);
  if (width <= 0 || height <= 0) {
    g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED,
                        "Best-shot picture not loaded: no pixels were asked for");
    return false;
  }
  context->width = width;
  context->height = height;
  context->refused = false;
  return true;
}

gboolean LoadIncrement(gpointer data, const guchar *bytes, guint count, GError **error) {
  auto *context = static_cast<LoadContext *>(data);
  if (!context->bytes.Append(bytes, count)) {
    context->refused = true;
    g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                        "Not enough memory to read the best-shot file");
    return FALSE;
  }
  return CheckHeaderAndTellSize(context, error);
}

gboolean StopLoad(gpointer data, GError **error) {
  auto *context = static_cast<LoadContext *>(data);
  GdkPixbuf *pixbuf = nullptr;
  if (context->refused) {
    if (error != nullptr && *error == nullptr) {
      g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED,
                          "Best-shot picture not loaded");
    }
  } else if (CheckHeaderAndTellSize(context, error)) {
    pixbuf = DecodeBestShotPixbuf(context->bytes.Data(), context->bytes.Length(), context->width,
                                  context->height, error);
  }
  if (pixbuf != nullptr) {
    if (context->prepared_func != nullptr) {
      context->prepared_func(pixbuf, nullptr, context->user_data);
    }
    if (context->updated_func != nullptr) {
      context->updated_func(pixbuf, 0, 0, gdk_pixbuf_get_width(pixbuf),
                            gdk_pixbuf_get_height(pixbuf), context->user_data);
    }
    g_object_unref(pixbuf);
  }
  delete context;
  return pixbuf != nullptr;
}

}  // namespace

extern "C" void fill_vtable(GdkPixbufModule *module) {
  module->begin_load = BeginLoad;
  module->stop_load = StopLoad;
  module->load_increment = LoadIncrement;
}

extern "C" void fill_info(GdkPixbufFormat *info) {
  static GdkPixbufModulePattern signature[] = {
      {const_cast<char *>("BSTS"), nullptr, 100},
      {nullptr, nullptr, 0},
  };
  static const gchar *mime_types[] = {"image/x-best-shot", nullptr};
  static const gchar *extensions[] = {"dat", nullptr};
  info->name = const_cast<gchar *>("best-shot");
  info->signature = signature;
  info->description = const_cast<gchar *>("Best-shot screenshot");
  info->mime_types = const_cast<gchar **>(mime_types);
  info->extensions = const_cast<gchar **>(extensions);
  info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
  info->license = const_cast<gchar *>("");
}
