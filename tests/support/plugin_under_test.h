#pragma once

#include "tools/plugin_api.h"

// The exports the shared tests call: the real DLL's under Wine, the linked
// ones natively.
const PluginApi &Plugin();
