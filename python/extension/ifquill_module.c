/*
 * libifquill in Python's terms: any buffer in; the header's fields as a dict,
 * and the pixels as bytes of RGB rows. ifquill/_shot.py gives them classes.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <ifquill.h>

/* A reference of its own, made in PyInit__ifquill, so the class stays alive even if its name is
   removed from the module. */
static PyObject *not_a_best_shot;

/* NotABestShot for a refusal, with the status's stable name as its reason. */
static PyObject *raise_refusal(int status) {
  if (status == IFQUILL_ERR_ARGUMENT) {
    /* Every pointer and format here is valid: this is a fault of ours. */
    PyErr_SetString(PyExc_SystemError, ifquill_status_string(status));
    return NULL;
  }
  /* The class is called with the status text as its message, then reason is set on the instance.
     If a step fails, the exception of that step stays set instead. The result is NULL in every
     case, so a caller can return it directly. */
  PyObject *error = PyObject_CallFunction(not_a_best_shot, "s", ifquill_status_string(status));
  if (error == NULL) return NULL;
  PyObject *reason = PyUnicode_FromString(ifquill_status_name(status));
  if (reason != NULL && PyObject_SetAttrString(error, "reason", reason) == 0) {
    PyErr_SetObject(not_a_best_shot, error);
  }
  /* PyErr_SetObject takes references of its own, so these are released whether it ran or not. */
  Py_XDECREF(reason);
  Py_DECREF(error);
  return NULL;
}

/* The library refuses a null pointer, which an empty buffer may give. */
static const void *bytes_of(const Py_buffer *view) { return view->buf != NULL ? view->buf : ""; }

/* The header, refused for everything that ifquill_decode would refuse in it. */
static int read_header(const Py_buffer *view, struct ifquill_info *info, size_t *pixel_bytes) {
  int status = ifquill_read_info(bytes_of(view), (size_t)view->len, info);
  if (status != IFQUILL_OK) return status;
  /* Both callers want only the status from this: read_info drops the size, and decode computes one
     for the size it was asked for. */
  return ifquill_decoded_size(info, IFQUILL_RGB, 0, pixel_bytes);
}

typedef size_t (*text_writer)(const struct ifquill_info *, char *, size_t);

static PyObject *text_of(const struct ifquill_info *info, text_writer write) {
  char text[IFQUILL_TEXT_MAX + 1];
  /* Only as many bytes as write returns are decoded; bytes that are not UTF-8 raise
     UnicodeDecodeError. */
  size_t length = write(info, text, sizeof text);
  return PyUnicode_DecodeUTF8(text, (Py_ssize_t)length, "strict");
}

/* The fields that read_info and decode both give, by their attribute names. */
static PyObject *header_fields(const struct ifquill_info *info) {
  PyObject *spell_name = NULL, *text = NULL, *fields = NULL;
  if (info->kind == IFQUILL_LONG_HEADER) {
    spell_name = text_of(info, ifquill_spell_name_utf8);
  } else {
    /* A new reference, like the one from text_of, so both branches are released the same way
       below. */
    spell_name = Py_NewRef(Py_None);
  }
  text = text_of(info, ifquill_info_text);
  if (spell_name != NULL && text != NULL) {
    /* The casts have to match the format, as k reads an unsigned long and d a double. O takes its
       own reference, so the two strings are still released here. */
    fields = Py_BuildValue("{s:k,s:k,s:k,s:k,s:d,s:O,s:O}", "width", (unsigned long)info->width,
                           "height", (unsigned long)info->height, "kind",
                           (unsigned long)info->kind, "score", (unsigned long)info->score, "slow",
                           (double)info->slow, "spell_name", spell_name, "text", text);
  }
  Py_XDECREF(spell_name);
  Py_XDECREF(text);
  return fields;
}

static PyObject *read_info(PyObject *module, PyObject *data) {
  (void)module;
  Py_buffer view;
  if (PyObject_GetBuffer(data, &view, PyBUF_SIMPLE) < 0) return NULL;
  struct ifquill_info info;
  size_t pixel_bytes;
  int status = read_header(&view, &info, &pixel_bytes);
  /* header_fields works from info alone, so the buffer can go first and one release serves both
     outcomes. */
  PyBuffer_Release(&view);
  return status == IFQUILL_OK ? header_fields(&info) : raise_refusal(status);
}

/* A (width, height) pair, each side 1 or more, into *width and *height; -1
   with an exception set otherwise. */
static int size_pair(PyObject *pair, const char *name, uint32_t *width, uint32_t *height) {
  /* Sets and iterators fail the sequence test. A failed conversion leaves an exception, which is
     cleared below in favour of one that names the argument. */
  PyObject *tuple = PySequence_Check(pair) ? PySequence_Tuple(pair) : NULL;
  if (tuple == NULL || PyTuple_GET_SIZE(tuple) != 2) {
    Py_XDECREF(tuple);
    PyErr_Clear();
    PyErr_Format(PyExc_TypeError, "%s must be a pair (width, height)", name);
    return -1;
  }
  Py_ssize_t sides[2];
  for (int k = 0; k < 2; ++k) {
    sides[k] = PyNumber_AsSsize_t(PyTuple_GET_ITEM(tuple, k), PyExc_OverflowError);
    /* -1 is also a number the caller can give, so the exception is what marks a failure. A true -1
       goes on to the range check and ends as a ValueError. */
    if (sides[k] == -1 && PyErr_Occurred()) {
      Py_DECREF(tuple);
      return -1;
    }
  }
  Py_DECREF(tuple);
  /* Sides below 1 are refused first, so the casts to size_t never see a negative number. */
  if (sides[0] < 1 || sides[1] < 1 || (size_t)sides[0] > UINT32_MAX ||
      (size_t)sides[1] > UINT32_MAX) {
    PyErr_Format(PyExc_ValueError, "%s (%zd, %zd) must be 1 or more on each side", name,
                 sides[0], sides[1]);
    return -1;
  }
  *width = (uint32_t)sides[0];
  *height = (uint32_t)sides[1];
  return 0;
}

/* The pixels' size: the picture's, an exact size within it, or what fits a
   box; -1 with an exception set when the size is refused. */
static int pixel_size(const struct ifquill_info *info, PyObject *size, PyObject *max_size,
                      uint32_t *width, uint32_t *height) {
  *width = info->width;
  *height = info->height;
  if (size != Py_None && max_size != Py_None) {
    PyErr_SetString(PyExc_TypeError, "give size or max_size, not both");
    return -1;
  }
  if (max_size != Py_None) {
    uint32_t box_width, box_height;
    if (size_pair(max_size, "max_size", &box_width, &box_height) < 0) return -1;
    int status = ifquill_fit_size(info, box_width, box_height, width, height);
    if (status != IFQUILL_OK) raise_refusal(status);
    return status == IFQUILL_OK ? 0 : -1;
  }
  /* With neither argument given, the picture's own size set above stands. */
  if (size == Py_None) return 0;
  if (size_pair(size, "size", width, height) < 0) return -1;
  /* Each side is checked by itself, so the proportions may change: from 100 x 200, (100, 50)
     passes and (101, 50) does not. */
  if (*width > info->width || *height > info->height) {
    PyErr_Format(PyExc_ValueError, "size (%lu, %lu) is beyond the picture's %lu x %lu",
                 (unsigned long)*width, (unsigned long)*height, (unsigned long)info->width,
                 (unsigned long)info->height);
    return -1;
  }
  return 0;
}

static PyObject *decode(PyObject *module, PyObject *arguments, PyObject *keywords) {
  (void)module;
  static char *names[] = {"", "size", "max_size", NULL};
  PyObject *data, *size = Py_None, *max_size = Py_None;
  if (!PyArg_ParseTupleAndKeywords(arguments, keywords, "O|$OO:decode", names, &data, &size,
                                   &max_size)) {
    return NULL;
  }
  Py_buffer view;
  if (PyObject_GetBuffer(data, &view, PyBUF_SIMPLE) < 0) return NULL;
  PyObject *pixels = NULL, *fields = NULL;
  struct ifquill_info info;
  struct ifquill_decoded decoded;
  size_t pixel_bytes;
  uint32_t width, height;
  int status = read_header(&view, &info, &pixel_bytes);
  if (status != IFQUILL_OK) {
    raise_refusal(status);
    goto done;
  }
  if (pixel_size(&info, size, max_size, &width, &height) < 0) goto done;
  pixel_bytes = (size_t)width * height * 3;
  if (pixel_bytes > PY_SSIZE_T_MAX) {
    PyErr_NoMemory();
    goto done;
  }
  pixels = PyBytes_FromStringAndSize(NULL, (Py_ssize_t)pixel_bytes);
  if (pixels == NULL) goto done;
  char *rows = PyBytes_AS_STRING(pixels);
  /* The library keeps no state: other threads run meanwhile, and may change
     the buffer (a shared mmap): the decode is held to the rows allocated. */
  int whole = width == info.width && height == info.height;
  Py_BEGIN_ALLOW_THREADS
  status = whole ? ifquill_decode_sized(bytes_of(&view), (size_t)view.len, IFQUILL_RGB, width,
                                        height, rows, 0, &decoded)
                 : ifquill_decode_scaled(bytes_of(&view), (size_t)view.len, IFQUILL_RGB, width,
                                         height, rows, 0, &decoded);
  Py_END_ALLOW_THREADS
  /* Every argument was checked against the header read above: refused now,
     the picture is no longer as large as it was then. */
  if (status == IFQUILL_ERR_ARGUMENT && !whole) status = IFQUILL_ERR_SIZE_CHANGED;
  if (status != IFQUILL_OK) {
    raise_refusal(status);
    goto done;
  }
  fields = header_fields(&info);
  if (fields == NULL) goto done;
  PyObject *pixel_width = PyLong_FromUnsignedLong(width);
  PyObject *pixel_height = PyLong_FromUnsignedLong(height);
  if (pixel_width == NULL || pixel_height == NULL ||
      PyDict_SetItemString(fields, "width", pixel_width) < 0 ||
      PyDict_SetItemString(fields, "height", pixel_height) < 0 ||
      PyDict_SetItemString(fields, "pixels", pixels) < 0 ||
      PyDict_SetItemString(fields, "complete", decoded.complete ? Py_True : Py_False) < 0) {
    Py_CLEAR(fields);
  }
  Py_XDECREF(pixel_width);
  Py_XDECREF(pixel_height);
done:
  Py_XDECREF(pixels);
  PyBuffer_Release(&view);
  return fields;
}

/* METH_KEYWORDS has decode called with three arguments where the table's type has two, hence its
   cast. */
static PyMethodDef methods[] = {
    {"read_info", read_info, METH_O,
     "The header's fields as a dict; the first MINIMUM_SIZE bytes are enough."},
    {"decode", (PyCFunction)(void (*)(void))decode, METH_VARARGS | METH_KEYWORDS,
     "The header's fields as a dict, with pixels (RGB rows, the top row first) and complete;\n"
     "width and height are the pixels', at size=(w, h) or the size that fits max_size=(w, h)."},
    {NULL, NULL, 0, NULL},
};

/* The -1 says that the module keeps its state in a global, here not_a_best_shot, and does not
   support sub-interpreters. */
static struct PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT, "ifquill._ifquill", "libifquill, the best-shot decoder.", -1, methods,
    NULL, NULL, NULL, NULL,
};

PyMODINIT_FUNC PyInit__ifquill(void) {
  PyObject *module = PyModule_Create(&module_definition);
  if (module == NULL) return NULL;
  /* Derived from ValueError, so code that catches ValueError also catches refusals. */
  not_a_best_shot = PyErr_NewExceptionWithDoc(
      "ifquill.NotABestShot",
      "The data is not a best shot the library can decode; reason names why.",
      PyExc_ValueError, NULL);
  /* PyModule_AddObjectRef does not take over the reference, which leaves the static pointer its
     own. The chain stops at the first failure, whose exception the import reports. */
  if (not_a_best_shot == NULL ||
      PyModule_AddObjectRef(module, "NotABestShot", not_a_best_shot) < 0 ||
      PyModule_AddIntConstant(module, "MINIMUM_SIZE", IFQUILL_MINIMUM_SIZE) < 0 ||
      PyModule_AddStringConstant(module, "LIBRARY_VERSION", ifquill_version()) < 0) {
    Py_DECREF(module);
    return NULL;
  }
  return module;
}
