// The class's entries in the registry: the ProgID VOLSTEN.CRivo (and .1) naming
// the CLSID, and the CLSID naming this DLL as its in-process server (threading
// model Apartment).
//
// Machine-wide under HKEY_LOCAL_MACHINE\Software\Classes, which needs an
// administrator; per user under HKEY_CURRENT_USER\Software\Classes, which does not
// and which COM looks at first for that user.
#pragma once

#include <windows.h>

namespace rivo::com {

enum class Scope { Machine, User };

// Writes the entries of `scope` for the DLL at `module_path`. S_OK or the failure
// (E_ACCESSDENIED without the rights for the machine scope); nothing is left half
// written.
HRESULT RegisterServer(Scope scope, const wchar_t* module_path);

// Removes the entries of `scope`; S_OK also when there were none.
HRESULT UnregisterServer(Scope scope);

}  // namespace rivo::com
