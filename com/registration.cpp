#include "com/registration.h"

#include <objbase.h>

#include <string>
#include <vector>

#include "com/guids.h"

namespace rivo::com {
namespace {

HKEY RootOf(Scope scope) { return scope == Scope::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

std::wstring ClsidText() {
  wchar_t text[40] = {};
  StringFromGUID2(kClsidCRivo, text, 40);
  return text;
}

struct Entry {
  std::wstring key;     // below Software\Classes
  const wchar_t* name;  // nullptr: the key's default value
  std::wstring value;
};

std::vector<Entry> Entries(const wchar_t* module_path) {
  const std::wstring clsid = L"CLSID\\" + ClsidText();
  return {
      {kProgId, nullptr, kClassDescription},
      {std::wstring(kProgId) + L"\\CLSID", nullptr, ClsidText()},
      {std::wstring(kProgId) + L"\\CurVer", nullptr, kVersionedProgId},
      {kVersionedProgId, nullptr, kClassDescription},
      {std::wstring(kVersionedProgId) + L"\\CLSID", nullptr, ClsidText()},
      {clsid, nullptr, kClassDescription},
      {clsid + L"\\ProgID", nullptr, kVersionedProgId},
      {clsid + L"\\VersionIndependentProgID", nullptr, kProgId},
      {clsid + L"\\Programmable", nullptr, L""},
      {clsid + L"\\InprocServer32", nullptr, module_path ? module_path : L""},
      {clsid + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
  };
}

// The class's keys to delete, deepest first.
std::vector<std::wstring> ClassKeys() {
  const std::wstring clsid = L"CLSID\\" + ClsidText();
  return {clsid + L"\\ProgID", clsid + L"\\VersionIndependentProgID", clsid + L"\\Programmable",
          clsid + L"\\InprocServer32", clsid};
}

// The ProgIDs' keys to delete, deepest first.
std::vector<std::wstring> ProgIdKeys() {
  return {std::wstring(kProgId) + L"\\CLSID", std::wstring(kProgId) + L"\\CurVer", kProgId,
          std::wstring(kVersionedProgId) + L"\\CLSID", kVersionedProgId};
}

// On 64-bit Windows each bitness registers its own DLL under the one CLSID, in its
// own view of the registry (a 32-bit server's under Wow6432Node), while the ProgIDs
// are one key that both views share. True when the other bitness's server is still
// registered in `scope`. On 32-bit Windows there is one view, this DLL's own.
bool OtherBitnessRegistered(Scope scope) {
  constexpr REGSAM kOtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
  const std::wstring path = L"Software\\Classes\\CLSID\\" + ClsidText() + L"\\InprocServer32";
  HKEY key = nullptr;
  if (RegOpenKeyExW(RootOf(scope), path.c_str(), 0, KEY_QUERY_VALUE | kOtherView, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

HRESULT DeleteKeys(Scope scope, const std::vector<std::wstring>& keys) {
  HRESULT result = S_OK;
  for (const std::wstring& k : keys) {
    const std::wstring path = L"Software\\Classes\\" + k;
    const LSTATUS status = RegDeleteKeyW(RootOf(scope), path.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) result = HRESULT_FROM_WIN32(status);
  }
  return result;
}

}  // namespace

HRESULT RegisterServer(Scope scope, const wchar_t* module_path) {
  for (const Entry& e : Entries(module_path)) {
    const std::wstring path = L"Software\\Classes\\" + e.key;
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(RootOf(scope), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                     nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
      const DWORD bytes = static_cast<DWORD>((e.value.size() + 1) * sizeof(wchar_t));
      status = RegSetValueExW(key, e.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(e.value.c_str()), bytes);
      RegCloseKey(key);
    }
    if (status != ERROR_SUCCESS) {
      UnregisterServer(scope);
      return HRESULT_FROM_WIN32(status);
    }
  }
  return S_OK;
}

HRESULT UnregisterServer(Scope scope) {
  const HRESULT result = DeleteKeys(scope, ClassKeys());
  // The shared ProgIDs stay while the other bitness's server still answers to them:
  // removing the 32-bit server must not take the class name from 64-bit hosts.
  if (OtherBitnessRegistered(scope)) return result;
  const HRESULT progids = DeleteKeys(scope, ProgIdKeys());
  return FAILED(result) ? result : progids;
}

}  // namespace rivo::com
