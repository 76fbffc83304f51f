// regsvr32's entry points. The codec writes its own keys, and two values
// for Explorer under SystemFileAssociations\.dat that it sets only where no
// other program has set them; unregistering removes exactly those, and the
// keys that registering created and left empty.
#include <shlobj.h>
#include <windows.h>

#include <new>
#include <string>
#include <vector>

#include "codec/codec_identity.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// Where WIC finds its decoders.
constexpr const wchar_t kDecoderCategory[] = L"{7ED96837-96F0-4812-B211-F13C24117ED3}";
constexpr const wchar_t kPixelFormat24bppBgr[] = L"{6FDDC324-4E03-4BFE-B185-3D77768DC90C}";
constexpr const wchar_t kClassesKey[] = L"Software\\Classes";
constexpr const wchar_t kDatShellExtensions[] = L"SystemFileAssociations\\.dat\\ShellEx";

// Explorer's thumbnails and preview pane for .dat, through the photo
// thumbnail provider and the photo preview handler that Windows ships.
struct ShellHandler {
  const wchar_t *handler_kind;  // the shell's interface for the job
  const wchar_t *handler;       // the class that does it
};
constexpr ShellHandler kShellHandlers[] = {
    {L"{E357FCCD-A995-4576-B01F-234630154E96}", L"{C7657C4A-9F68-40FA-A4DF-96BC08EB3551}"},
    {L"{8895B1C6-B41F-4C1C-A562-0D564250836F}", L"{FFE2A43C-56B9-4BF5-9A79-CC6D4285608A}"},
};

std::wstring GuidText(const GUID &guid) {
  wchar_t text[40];
  StringFromGUID2(guid, text, 40);
  return text;
}

std::wstring DecoderKey() { return L"CLSID\\" + GuidText(kShotDecoderClsid); }
std::wstring CategoryKey() { return std::wstring(L"CLSID\\") + kDecoderCategory; }
std::wstring InstanceKey() { return CategoryKey() + L"\\Instance\\" + GuidText(kShotDecoderClsid); }

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(reinterpret_cast<HMODULE>(&__ImageBase), &path[0],
                                      static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) return path.substr(0, length);
    path.resize(path.size() * 2);
  }
}

class Key {
 public:
  Key() = default;
  ~Key() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  Key(const Key &) = delete;
  Key &operator=(const Key &) = delete;
  HKEY *Out() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

LONG SetString(HKEY key, const wchar_t *name, const std::wstring &value) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}
LONG SetNumber(HKEY key, const wchar_t *name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value),
                        sizeof value);
}
LONG SetBytes(HKEY key, const wchar_t *name, const std::vector<BYTE> &value) {
  return RegSetValueExW(key, name, 0, REG_BINARY, value.data(), static_cast<DWORD>(value.size()));
}

// A value to write into a key below the classes root.
struct Value {
  enum Type { kString, kNumber, kBytes } type;
  const wchar_t *name;  // null: the key's default value
  std::wstring text;
  DWORD number;
  std::vector<BYTE> bytes;
};
Value String(const wchar_t *name, std::wstring text) { return {Value::kString, name, text, 0, {}}; }
Value Number(const wchar_t *name, DWORD number) { return {Value::kNumber, name, {}, number, {}}; }
Value Bytes(const wchar_t *name, std::vector<BYTE> bytes) {
  return {Value::kBytes, name, {}, 0, std::move(bytes)};
}

LONG WriteKey(HKEY root, const std::wstring &path, const std::vector<Value> &values) {
  Key key;
  LONG result = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                key.Out(), nullptr);
  for (const Value &value : values) {
    if (result != ERROR_SUCCESS) break;
    switch (value.type) {
      case Value::kString:
        result = SetString(key.Get(), value.name, value.text);
        break;
      case Value::kNumber:
        result = SetNumber(key.Get(), value.name, value.number);
        break;
      case Value::kBytes:
        result = SetBytes(key.Get(), value.name, value.bytes);
        break;
    }
  }
  return result;
}

LONG DeleteTree(HKEY root, const std::wstring &path) {
  {
    Key key;
    LONG result = RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.Out());
    if (result == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (result != ERROR_SUCCESS) return result;
    wchar_t name[256];
    for (;;) {
      DWORD length = 256;
      if (RegEnumKeyExW(key.Get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        break;
      }
      result = DeleteTree(root, path + L"\\" + name);
      if (result != ERROR_SUCCESS) return result;
    }
  }
  return RegDeleteKeyW(root, path.c_str());
}

// Removes the key at `path` and then each key above it, down to `floor`
// (which stays), while it holds nothing: no values and no keys.
void DeleteIfEmpty(HKEY root, std::wstring path, const std::wstring &floor = L"") {
  while (path.size() > floor.size()) {
    {
      Key key;
      if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return;
      DWORD keys = 0, values = 0;
      if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &values,
                           nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
          keys != 0 || values != 0) {
        return;
      }
    }
    if (RegDeleteKeyW(root, path.c_str()) != ERROR_SUCCESS) return;
    std::size_t parent = path.rfind(L'\\');
    path.resize(parent == std::wstring::npos ? 0 : parent);
  }
}

// The default value of a key, or nothing when the key or the value is absent.
bool ReadDefault(HKEY root, const std::wstring &path, std::wstring *text) {
  Key key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, key.Out()) != ERROR_SUCCESS) {
    return false;
  }
  wchar_t value[64] = {};
  DWORD type = 0, size = sizeof value - sizeof(wchar_t);
  if (RegQueryValueExW(key.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE *>(value),
                       &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return false;
  }
  *text = value;
  return true;
}

// On 64-bit Windows Explorer is 64-bit: the handlers are the 64-bit
// module's to set and remove, so each module undoes only its own.
bool SetsShellHandlers() {
  BOOL wow64 = FALSE;
  return !IsWow64Process(GetCurrentProcess(), &wow64) || !wow64;
}

std::wstring HandlerKey(const ShellHandler &handler) {
  return std::wstring(kDatShellExtensions) + L"\\" + handler.handler_kind;
}

HRESULT Unregister(HKEY root) {
  LONG result = DeleteTree(root, DecoderKey());
  LONG instance = DeleteTree(root, InstanceKey());
  if (result == ERROR_SUCCESS) result = instance;
  DeleteIfEmpty(root, CategoryKey() + L"\\Instance");
  if (SetsShellHandlers()) {
    for (const ShellHandler &handler : kShellHandlers) {
      std::wstring path = HandlerKey(handler);
      std::wstring current;
      if (!ReadDefault(root, path, &current) || lstrcmpiW(current.c_str(), handler.handler) != 0) {
        continue;
      }
      Key key;
      if (RegOpenKeyExW(root, path.c_str(), 0, KEY_SET_VALUE, key.Out()) == ERROR_SUCCESS) {
        RegDeleteValueW(key.Get(), nullptr);
      }
      DeleteIfEmpty(root, path);
    }
  }
  return result == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(result);
}

HRESULT Register(HKEY root) {
  std::wstring module = ModulePath();
  if (module.empty()) return HRESULT_FROM_WIN32(GetLastError());
  std::wstring decoder = DecoderKey();
  const std::vector<BYTE> kMagic = {'B', 'S', 'T', 'S'};
  struct {
    std::wstring path;
    std::vector<Value> values;
  } keys[] = {
      {decoder,
       {String(nullptr, kShotDecoderName), String(L"FriendlyName", kShotDecoderName),
        String(L"Author", L"ifquill"), String(L"Vendor", GuidText(kShotVendor)),
        String(L"ContainerFormat", GuidText(kShotContainerFormat)),
        String(L"Version", IFQUILL_VERSION_WIDE), String(L"SpecVersion", L"1.0.0.0"),
        String(L"ColorManagementVersion", L"1.0.0.0"), String(L"MimeTypes", kShotMimeType),
        String(L"FileExtensions", kShotExtension), Number(L"SupportsAnimation", 0),
        Number(L"SupportsChromakey", 0), Number(L"SupportsLossless", 1),
        Number(L"SupportsMultiframe", 0)}},
      {decoder + L"\\InprocServer32",
       {String(nullptr, module), String(L"ThreadingModel", L"Both")}},
      {decoder + L"\\Formats\\" + kPixelFormat24bppBgr, {}},
      {decoder + L"\\Patterns\\0",
       {Number(L"Position", 0), Number(L"Length", static_cast<DWORD>(kMagic.size())),
        Bytes(L"Pattern", kMagic), Bytes(L"Mask", std::vector<BYTE>(kMagic.size(), 0xFF)),
        Number(L"EndOfStream", 0)}},
      {InstanceKey(),
       {String(L"CLSID", GuidText(kShotDecoderClsid)), String(L"FriendlyName", kShotDecoderName)}},
  };
  LONG result = ERROR_SUCCESS;
  for (const auto &key : keys) {
    if (result == ERROR_SUCCESS) result = WriteKey(root, key.path, key.values);
  }
  if (result == ERROR_SUCCESS && SetsShellHandlers()) {
    for (const ShellHandler &handler : kShellHandlers) {
      std::wstring path = HandlerKey(handler);
      std::wstring current;
      // Another program's handler for .dat stays as it is.
      if (ReadDefault(root, path, &current)) continue;
      result = WriteKey(root, path, {String(nullptr, handler.handler)});
      if (result != ERROR_SUCCESS) break;
    }
  }
  if (result != ERROR_SUCCESS) {
    Unregister(root);
    return HRESULT_FROM_WIN32(result);
  }
  return S_OK;
}

enum class Scope { kMachine, kUser };

HRESULT WithClassesRoot(Scope scope, HRESULT (*change)(HKEY)) {
  HKEY base = scope == Scope::kUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  HRESULT outcome;
  {
    Key classes;
    LONG result = RegCreateKeyExW(base, kClassesKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                                  classes.Out(), nullptr);
    if (result != ERROR_SUCCESS) return HRESULT_FROM_WIN32(result);
    // Nothing may be thrown into regsvr32.
    try {
      outcome = change(classes.Get());
    } catch (const std::bad_alloc &) {
      outcome = E_OUTOFMEMORY;
    }
  }
  // A user's classes key need not exist before a registration for that user.
  DeleteIfEmpty(base, kClassesKey, L"Software");
  // Explorer reads its handlers for .dat anew.
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return outcome;
}

}  // namespace

STDAPI DllRegisterServer() { return WithClassesRoot(Scope::kMachine, Register); }
STDAPI DllUnregisterServer() { return WithClassesRoot(Scope::kMachine, Unregister); }

// regsvr32 /n /i:user registers for the current user alone, under
// HKEY_CURRENT_USER\Software\Classes; /i or /i:machine as DllRegisterServer.
STDAPI DllInstall(BOOL install, LPCWSTR command_line) {
  Scope scope = Scope::kMachine;
  if (command_line != nullptr && lstrcmpiW(command_line, L"user") == 0) {
    scope = Scope::kUser;
  } else if (command_line != nullptr && *command_line != L'\0' &&
             lstrcmpiW(command_line, L"machine") != 0) {
    return E_INVALIDARG;
  }
  return WithClassesRoot(scope, install ? Register : Unregister);
}
