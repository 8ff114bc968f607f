// The DLL's entry points: the four every in-process COM server exports
// (DllGetClassObject, DllCanUnloadNow, DllRegisterServer, DllUnregisterServer) and
// DllInstall for per-user registration ("regsvr32 /n /i:user RivoCom.dll").
#include "com/module.h"

#include <objbase.h>
#include <olectl.h>

#include <atomic>
#include <cwctype>
#include <new>
#include <string>

#include "com/guids.h"
#include "com/registration.h"
#include "com/rivo_object.h"

namespace rivo::com {
namespace {

HMODULE g_module = nullptr;
std::atomic<long> g_in_use{0};

class ClassFactory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // One factory for the life of the DLL; the counts of its users keep the DLL loaded.
  STDMETHODIMP_(ULONG) AddRef() override {
    ModuleAddRef();
    return 2;
  }
  STDMETHODIMP_(ULONG) Release() override {
    ModuleRelease();
    return 1;
  }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return CreateRivoObject(riid, out);
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    lock ? ModuleAddRef() : ModuleRelease();
    return S_OK;
  }
};

ClassFactory g_factory;

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(g_module, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) return path.substr(0, n);
    path.resize(path.size() * 2);
  }
}

bool IsUserScope(const wchar_t* command_line) {
  if (!command_line) return false;
  std::wstring text(command_line);
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text == L"user";
}

}  // namespace

HMODULE ThisModule() { return g_module; }
void ModuleAddRef() { ++g_in_use; }
void ModuleRelease() { --g_in_use; }
bool ModuleInUse() { return g_in_use.load() != 0; }

}  // namespace rivo::com

using rivo::com::Scope;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    rivo::com::g_module = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid != rivo::com::kClsidCRivo) return CLASS_E_CLASSNOTAVAILABLE;
  return rivo::com::g_factory.QueryInterface(riid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return rivo::com::ModuleInUse() ? S_FALSE : S_OK; }

// Machine-wide when the caller may write there, else for the calling user: a site
// PC's script host often runs without administrator rights.
extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  const std::wstring path = rivo::com::ModulePath();
  if (path.empty()) return SELFREG_E_CLASS;
  const HRESULT hr = rivo::com::RegisterServer(Scope::Machine, path.c_str());
  if (hr != E_ACCESSDENIED) return hr;
  return rivo::com::RegisterServer(Scope::User, path.c_str());
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  const HRESULT user = rivo::com::UnregisterServer(Scope::User);
  const HRESULT machine = rivo::com::UnregisterServer(Scope::Machine);
  // Without administrator rights the machine entries stay; the user's are gone.
  return FAILED(user) ? user : (machine == E_ACCESSDENIED ? S_OK : machine);
}

// "regsvr32 /n /i:user RivoCom.dll" registers for the calling user only, and
// "regsvr32 /u /n /i:user" removes that; any other command line works machine-wide.
extern "C" HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR command_line) {
  const Scope scope = rivo::com::IsUserScope(command_line) ? Scope::User : Scope::Machine;
  if (!install) return rivo::com::UnregisterServer(scope);
  const std::wstring path = rivo::com::ModulePath();
  if (path.empty()) return SELFREG_E_CLASS;
  return rivo::com::RegisterServer(scope, path.c_str());
}
