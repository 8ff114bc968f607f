/*
 * Wraps one control object behind IDispatch and IConnectionPointContainer for automation hosts.
 * CreateRivoObject builds a RivoObject, whose constructor creates the control, installs the
 * message pump and the error box as host hooks, and routes the control's property-change callback
 * to PropertyNotifyPoint, which passes it on to each advised IPropertyNotifySink. GetIDsOfNames
 * and Call both find members by scanning control_->TypeInfo(), so names and DISPIDs always come
 * from the control's own table. Invoke converts the caller's VARIANTs with FromVariant, calls the
 * control, and maps its DispatchError to automation codes. It then writes by-reference arguments
 * and the result back with WriteBack and ToVariant.
 */
#include "com/rivo_object.h"

#include <oleauto.h>
#include <olectl.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <new>
#include <string>

#include "com/guids.h"
#include "com/module.h"
#include "com/type_info.h"
#include "com/variant_conversion.h"
#include "control/dispatch/coercion.h"
#include "control/host/host_seams.h"

namespace rivo::com {
namespace {

// Compares case-insensitively, widening each byte of the member name as unsigned; a null name
// never matches. Example: "Delaytime" against L"DELAYTIME" matches, while L"Delay" ends with i=5,
// which differs from 9, so it does not match.
bool SameName(const std::string& member, const wchar_t* name) {
  if (!name) return false;
  size_t i = 0;
  for (; name[i] != L'\0'; ++i) {
    if (i >= member.size()) return false;
    if (std::towlower(static_cast<wint_t>(static_cast<unsigned char>(member[i]))) !=
        std::towlower(static_cast<wint_t>(name[i])))
      return false;
  }
  // Both names must end together, so a name that is only a prefix of the member is not a match.
  return i == member.size();
}

// Lets the thread's message queue run once, as DoEvents does: a host's window keeps
// painting and taking clicks while a device call waits. A quit request is put back
// for the host's own loop to see.
void PumpThreadMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // Returning at once, instead of peeking again, keeps this loop from removing the re-posted
    // WM_QUIT a second time.
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// A run-time error of a card method, shown as the control shows it: a message box
// with the critical icon.
void ShowCriticalBox(const std::string& text) {
  // MB_TASKMODAL with no owner window disables the calling thread's top-level windows until the
  // box is closed.
  MessageBoxA(nullptr, text.c_str(), "CRivo", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

class RivoObject;

// The one connection point: IPropertyNotifySink subscribers.
class PropertyNotifyPoint final : public IConnectionPoint {
 public:
  // container_ holds no reference of its own: the point is a member of the object it points to, so
  // the container always outlives it.
  explicit PropertyNotifyPoint(IConnectionPointContainer* container) : container_(container) {}
  // Drops the references that Advise stored for sinks that were never unadvised.
  ~PropertyNotifyPoint() {
    for (auto& s : sinks_) s.sink->Release();
  }

  // Tells every subscriber that `dispid` changed.
  void Changed(DISPID dispid) {
    // A subscriber may unsubscribe from inside its notice: work on a copy.
    std::vector<IPropertyNotifySink*> now;
    for (auto& s : sinks_) {
      // Each copied sink is AddRef'd so that an Unadvise made during an earlier notice cannot free
      // it before its own OnChanged runs.
      s.sink->AddRef();
      now.push_back(s.sink);
    }
    for (IPropertyNotifySink* sink : now) {
      sink->OnChanged(dispid);
      sink->Release();
    }
  }

  // Lives inside its container and shares its reference count.
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
      *out = static_cast<IConnectionPoint*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Both counts are forwarded to the container, so a host that holds only the connection point
  // keeps the whole object alive.
  STDMETHODIMP_(ULONG) AddRef() override { return container_->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return container_->Release(); }

  STDMETHODIMP GetConnectionInterface(IID* iid) override {
    if (!iid) return E_POINTER;
    *iid = IID_IPropertyNotifySink;
    return S_OK;
  }
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** out) override {
    if (!out) return E_POINTER;
    *out = container_;
    container_->AddRef();
    return S_OK;
  }
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override {
    if (!sink || !cookie) return E_POINTER;
    IPropertyNotifySink* notify = nullptr;
    // Only sinks that answer IPropertyNotifySink are kept; the reference from this QueryInterface
    // is the one that is stored and later released.
    if (FAILED(sink->QueryInterface(IID_IPropertyNotifySink, reinterpret_cast<void**>(&notify))))
      return CONNECT_E_CANNOTCONNECT;
    *cookie = ++last_cookie_;
    sinks_.push_back({*cookie, notify});
    return S_OK;
  }
  STDMETHODIMP Unadvise(DWORD cookie) override {
    auto it = std::find_if(sinks_.begin(), sinks_.end(), [&](const Sink& s) { return s.cookie == cookie; });
    if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
    IPropertyNotifySink* sink = it->sink;
    sinks_.erase(it);
    sink->Release();
    return S_OK;
  }
  STDMETHODIMP EnumConnections(IEnumConnections** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }

 private:
  struct Sink {
    DWORD cookie;
    IPropertyNotifySink* sink;
  };
  IConnectionPointContainer* container_;
  std::vector<Sink> sinks_;
  DWORD last_cookie_ = 0;
};

class RivoObject final : public IDispatch, public IConnectionPointContainer {
 public:
  // By declaration order control_ is built before notify_. The change callback maps a property
  // name back to a DISPID by scanning the table, and it notifies once for every member that
  // carries that name.
  RivoObject() : control_(CreateObject(kClassName)), notify_(this) {
    // Balanced by ModuleRelease in the destructor.
    ModuleAddRef();
    host::SetMessagePump(PumpThreadMessages);
    host::SetCriticalMessage(ShowCriticalBox);
    control_->SetPropertyChangedSink([this](const std::string& name) {
      for (const MemberInfo& m : control_->TypeInfo())
        if (m.name == name) notify_.Changed(static_cast<DISPID>(m.id));
    });
  }
  ~RivoObject() {
    if (type_info_) type_info_->Release();
    ModuleRelease();
  }

  bool ok() const { return control_ != nullptr; }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    // kDiidCRivo is answered with the IDispatch pointer, because the dispatch interface is
    // IDispatch itself.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == kDiidCRivo) {
      *out = static_cast<IDispatch*>(this);
    } else if (riid == IID_IConnectionPointContainer) {
      *out = static_cast<IConnectionPointContainer*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  // refs_ starts at 1 for the creator; Release deletes the object when the count reaches 0.
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // IDispatch
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    // Built on first request and cached; later calls hand out new references to the same
    // ITypeInfo, which the destructor releases.
    if (!type_info_) {
      try {
        if (HRESULT hr = CreateTypeInfo(control_->TypeInfo(), &type_info_); FAILED(hr)) return hr;
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      }
    }
    type_info_->AddRef();
    *out = type_info_;
    return S_OK;
  }
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids || count == 0) return E_POINTER;
    const MemberInfo* member = nullptr;
    // When several members share a name, the last one in the table wins.
    for (const MemberInfo& m : control_->TypeInfo())
      if (SameName(m.name, names[0])) member = &m;
    ids[0] = member ? static_cast<DISPID>(member->id) : DISPID_UNKNOWN;
    // Further names are the member's parameters, numbered from 0.
    bool all = member != nullptr;
    // Example: names {"Foo","b"} for a member with parameters a and b give ids {Foo's id, 1}. An
    // unknown parameter name keeps DISPID_UNKNOWN and makes the result DISP_E_UNKNOWNNAME, while
    // the known ids are still filled in.
    for (UINT i = 1; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      if (!member) continue;
      for (size_t p = 0; p < member->params.size(); ++p)
        if (SameName(member->params[p].name, names[i])) ids[i] = static_cast<DISPID>(p);
      all = all && ids[i] != DISPID_UNKNOWN;
    }
    return all ? S_OK : DISP_E_UNKNOWNNAME;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* arg_error) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    // Exceptions must not cross the COM boundary: an allocation failure becomes E_OUTOFMEMORY and
    // anything else becomes E_UNEXPECTED.
    try {
      return Call(id, flags, params, result, exception, arg_error);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_UNEXPECTED;
    }
  }

  // IConnectionPointContainer
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid != IID_IPropertyNotifySink) return CONNECT_E_NOCONNECTION;
    *out = &notify_;
    notify_.AddRef();
    return S_OK;
  }

 private:
  HRESULT Call(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT* arg_error) {
    // When the caller passes null DISPPARAMS, an empty static one is used instead, so the checks
    // below need no null tests.
    static DISPPARAMS none{};
    if (!params) params = &none;
    const MemberInfo* member = nullptr;
    for (const MemberInfo& m : control_->TypeInfo())
      if (static_cast<DISPID>(m.id) == id) member = &m;
    if (!member) return DISP_E_MEMBERNOTFOUND;

    // Anything that is not a method, readable or writable, counts as a property here.
    const bool property = member->kind != MemberKind::Method;
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (put && !property) return DISP_E_MEMBERNOTFOUND;
    // Neither a put nor a get or method flag is set, so the call asks for nothing this object
    // serves.
    if (!put && !(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return E_INVALIDARG;
    // Named arguments: only the value of a property put, which is how it is passed.
    if (params->cNamedArgs > 0 &&
        !(put && params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT))
      return DISP_E_NONAMEDARGS;
    // A put carries exactly its value and a property get carries none; the argument count of a
    // method is left to the control's BadParamCount.
    if (put && params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    if (property && !put && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;

    // rgvarg holds the arguments last first.
    const UINT n = params->cArgs;
    // args follows the parameter order. Example: n=3 gives args {rgvarg[2], rgvarg[1], rgvarg[0]},
    // and a failure at args[0] reports puArgErr 2, which is the caller's rgvarg index.
    std::vector<Variant> args(n);
    for (UINT i = 0; i < n; ++i) {
      if (HRESULT hr = FromVariant(params->rgvarg[n - 1 - i], args[i]); FAILED(hr)) {
        if (arg_error) *arg_error = n - 1 - i;
        return hr;
      }
    }
    // Copied before the call, since the control may change args in place for outputs; ArgumentAt
    // coerces these originals again to find the refused argument.
    const std::vector<Variant> given = args;
    InvokeResult r = control_->Invoke(member->id, args);
    switch (r.error) {
      case DispatchError::None: break;
      case DispatchError::UnknownMember:
      // Writing a read-only property is reported the same way as an unknown member.
      case DispatchError::ReadOnly: return DISP_E_MEMBERNOTFOUND;
      case DispatchError::BadParamCount: return DISP_E_BADPARAMCOUNT;
      case DispatchError::Overflow:
      case DispatchError::TypeMismatch:
        if (arg_error) *arg_error = ArgumentAt(*member, put, given, n);
        return r.error == DispatchError::Overflow ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
    }
    // Write-back happens only for calls that are not puts, and only at positions the member
    // declares by_ref; arguments past the declared list are skipped.
    if (!put) {
      for (UINT i = 0; i < n && i < member->params.size(); ++i) {
        if (!member->params[i].by_ref) continue;
        if (HRESULT hr = WriteBack(args[i], params->rgvarg[n - 1 - i]); FAILED(hr)) return hr;
      }
    }
    // A put returns no value, even when the caller supplied a result VARIANT.
    if (result && !put) return ToVariant(r.value, *result);
    return S_OK;
  }

  // The position in rgvarg of the first argument the control refused.
  static UINT ArgumentAt(const MemberInfo& member, bool put, const std::vector<Variant>& args, UINT n) {
    // For a put, the single argument is checked against the property's type; arguments beyond the
    // declared parameters are checked against Any. Returns 0 when every argument coerces.
    for (UINT i = 0; i < n; ++i) {
      const VarType type = put ? member.result : i < member.params.size() ? member.params[i].type : VarType::Any;
      Variant out;
      std::string why;
      if (dispatch::Coerce(args[i], type, out, why) != DispatchError::None) return n - 1 - i;
    }
    return 0;
  }

  std::atomic<ULONG> refs_{1};
  std::unique_ptr<DispatchObject> control_;
  PropertyNotifyPoint notify_;
  ITypeInfo* type_info_ = nullptr;
};

}  // namespace

// The object starts with one reference, and that reference is released after QueryInterface. On
// success the caller's interface then holds the only reference; on failure the object is deleted.
HRESULT CreateRivoObject(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  RivoObject* object = new (std::nothrow) RivoObject();
  if (!object) return E_OUTOFMEMORY;
  // A control that could not be created is reported as out of memory.
  if (!object->ok()) {
    object->Release();
    return E_OUTOFMEMORY;
  }
  const HRESULT hr = object->QueryInterface(riid, out);
  object->Release();
  return hr;
}

}  // namespace rivo::com
