// The in-process server's entry points: its class object and its lifetime.
#include <windows.h>

#include "codec/codec_identity.h"
#include "codec/codec_objects.h"

namespace {

// Counts COM objects, shared pictures excepted, and LockServer calls; the module may unload only
// at zero.
LONG live_objects = 0;

// One class object for the life of the module: nothing to count for itself,
// only the locks a client holds on the server.
class ShotDecoderFactory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID interface_id, void **object) override {
    if (object == nullptr) return E_POINTER;
    if (interface_id == __uuidof(IUnknown) || interface_id == __uuidof(IClassFactory)) {
      *object = static_cast<IClassFactory *>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The factory has static storage, so the counts are fixed: Release must not destroy it, and
  // QueryInterface need not call AddRef.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID interface_id, void **object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // The decoder cannot be part of another object, so an outer object is refused.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return CreateShotDecoder(interface_id, object);
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock) {
      ModuleObjectCreated();
    } else {
      ModuleObjectDestroyed();
    }
    return S_OK;
  }
};

// Shared by all clients; it holds no state of its own and needs no lock.
ShotDecoderFactory factory;

}  // namespace

void ModuleObjectCreated() { InterlockedIncrement(&live_objects); }
void ModuleObjectDestroyed() { InterlockedDecrement(&live_objects); }
// Exchanging 0 for 0 leaves the value unchanged and serves as an atomic read.
bool ModuleIsInUse() { return InterlockedCompareExchange(&live_objects, 0, 0) != 0; }

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  // Nothing here reacts to threads starting or ending, so those notifications are turned off.
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID class_id, REFIID interface_id, void **object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (class_id != kShotDecoderClsid) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(interface_id, object);
}

// S_FALSE tells COM to keep the module loaded.
STDAPI DllCanUnloadNow() { return ModuleIsInUse() ? S_FALSE : S_OK; }
