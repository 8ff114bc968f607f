// The DLL's own state: its module handle and the count of objects and locks that
// keep it loaded (DllCanUnloadNow).
#pragma once

#include <windows.h>

namespace rivo::com {

HMODULE ThisModule();
void ModuleAddRef();
void ModuleRelease();
bool ModuleInUse();

}  // namespace rivo::com
