#pragma once

// The two entry points gdk-pixbuf looks up in a loader module. They are all
// the module exports (see loader.map).
struct _GdkPixbufModule;
struct _GdkPixbufFormat;

extern "C" void fill_vtable(struct _GdkPixbufModule *module);
extern "C" void fill_info(struct _GdkPixbufFormat *info);
