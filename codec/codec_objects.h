#pragma once

// The WIC objects of the codec, and the count of them that DllCanUnloadNow
// answers by.
#include <windows.h>

// A new decoder, asked for by `interface_id`.
HRESULT CreateShotDecoder(REFIID interface_id, void **object);

// Every object the module hands out counts here while it lives, as does
// every IClassFactory::LockServer(TRUE) not yet undone.
void ModuleObjectCreated();
void ModuleObjectDestroyed();
bool ModuleIsInUse();
