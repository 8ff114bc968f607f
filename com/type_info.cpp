#include "com/type_info.h"

#include <oleauto.h>

#include <string>

namespace rivo::com {
namespace {

// By value, a parameter has its own type; by reference it is a VARIANT, which is
// what a late-bound host passes (VBScript: VT_BYREF | VT_VARIANT).
VARTYPE TypeOf(VarType type) {
  switch (type) {
    case VarType::Int16: return VT_I2;
    case VarType::Int32: return VT_I4;
    case VarType::Byte: return VT_UI1;
    case VarType::Double: return VT_R8;
    case VarType::String: return VT_BSTR;
    case VarType::ByteArray: return VT_ARRAY | VT_UI1;
    case VarType::Any: return VT_VARIANT;
  }
  return VT_VARIANT;
}

}  // namespace

HRESULT CreateTypeInfo(const std::vector<MemberInfo>& members, ITypeInfo** out) {
  // CreateDispTypeInfo copies what it needs, but only during the call: the names and
  // tables below live until it returns.
  std::vector<std::wstring> names;
  std::vector<std::vector<PARAMDATA>> params;
  std::vector<METHODDATA> methods;
  size_t count = 0;
  for (const MemberInfo& m : members) count += 1 + (m.kind == MemberKind::Property) + m.params.size();
  names.reserve(count);
  params.reserve(members.size() * 2);
  for (const MemberInfo& m : members) {
    names.emplace_back(m.name.begin(), m.name.end());
    const wchar_t* name = names.back().c_str();
    const auto add = [&](WORD flags, std::vector<PARAMDATA> list, VARTYPE result) {
      params.push_back(std::move(list));
      METHODDATA method{};
      method.szName = const_cast<OLECHAR*>(name);
      method.ppdata = params.back().empty() ? nullptr : params.back().data();
      method.dispid = static_cast<DISPID>(m.id);
      method.iMeth = static_cast<UINT>(methods.size());
      method.cc = CC_STDCALL;
      method.cArgs = static_cast<UINT>(params.back().size());
      method.wFlags = flags;
      method.vtReturn = result;
      methods.push_back(method);
    };
    if (m.kind == MemberKind::Method) {
      std::vector<PARAMDATA> list;
      for (const ParamInfo& p : m.params) {
        names.emplace_back(p.name.begin(), p.name.end());
        list.push_back({const_cast<OLECHAR*>(names.back().c_str()), p.by_ref ? VARTYPE{VT_VARIANT} : TypeOf(p.type)});
      }
      add(DISPATCH_METHOD, std::move(list), TypeOf(m.result));
    } else {
      add(DISPATCH_PROPERTYGET, {}, TypeOf(m.result));
      if (m.kind == MemberKind::Property) {
        names.emplace_back(L"value");
        add(DISPATCH_PROPERTYPUT, {{const_cast<OLECHAR*>(names.back().c_str()), TypeOf(m.result)}}, VT_EMPTY);
      }
    }
  }
  INTERFACEDATA data{methods.data(), static_cast<UINT>(methods.size())};
  ITypeInfo* info = nullptr;
  HRESULT hr = CreateDispTypeInfo(&data, LOCALE_SYSTEM_DEFAULT, &info);
  if (FAILED(hr)) return hr;
  // The system may hand back a class whose one interface holds the members; a host
  // asking IDispatch for its type wants the interface.
  TYPEATTR* attr = nullptr;
  if (SUCCEEDED(info->GetTypeAttr(&attr))) {
    const bool is_class = attr->typekind == TKIND_COCLASS;
    info->ReleaseTypeAttr(attr);
    if (is_class) {
      HREFTYPE ref = 0;
      ITypeInfo* interface_info = nullptr;
      hr = info->GetRefTypeOfImplType(0, &ref);
      if (SUCCEEDED(hr)) hr = info->GetRefTypeInfo(ref, &interface_info);
      info->Release();
      if (FAILED(hr)) return hr;
      info = interface_info;
    }
  }
  *out = info;
  return S_OK;
}

}  // namespace rivo::com
