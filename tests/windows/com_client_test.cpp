// A C++ client of the registered automation object, as a site program written
// against it uses it: CoCreateInstance by ProgID, then IDispatch only. Run after
// RivoCom.dll was registered (com_client_test.sh), with the simulated line behind
// COM<RIVO_TEST_COM_PORT>.
#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// COM for the test's thread, an apartment like a form's.
class ComClient : public testing::Test {
 protected:
  void SetUp() override {
    // A single-threaded apartment, as a form's thread has.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(L"VOLSTEN.CRivo", &clsid), S_OK) << "the ProgID is not registered";
    // The object is created in-process and asked only for IDispatch, as a late-bound client would.
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&rivo_)),
              S_OK);
  }
  void TearDown() override {
    if (rivo_) rivo_->Release();
    CoUninitialize();
  }

  // If the name is unknown, the id returned is DISPID_UNKNOWN; the HRESULT is ignored here.
  DISPID Id(const wchar_t* name) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    rivo_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    return id;
  }

  // Calls `name` with `args` in their natural order (COM wants them last first).
  HRESULT Call(const wchar_t* name, std::vector<VARIANT> args, VARIANT* result = nullptr, UINT* arg_error = nullptr,
               WORD flags = DISPATCH_METHOD) {
    // For example, natural {port, 9600} becomes rgvarg[0]=9600, rgvarg[1]=port.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    DISPID put = DISPID_PROPERTYPUT;
    // IDispatch requires a property put to name its value argument DISPID_PROPERTYPUT.
    if (flags == DISPATCH_PROPERTYPUT) {
      params.rgdispidNamedArgs = &put;
      params.cNamedArgs = 1;
    }
    UINT err = 0;
    const HRESULT hr = rivo_->Invoke(Id(name), IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, &err);
    if (arg_error) *arg_error = err;
    return hr;
  }

  static VARIANT I4(LONG v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
  }
  // The BSTR is owned by the caller, who frees it with VariantClear.
  static VARIANT Text(const wchar_t* s) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BSTR;
    x.bstrVal = SysAllocString(s);
    return x;
  }
  // The callee writes its output into *target, the caller's own variant.
  static VARIANT Ref(VARIANT* target) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BYREF | VT_VARIANT;
    x.pvarVal = target;
    return x;
  }
  static int Port() {
    const char* port = std::getenv("RIVO_TEST_COM_PORT");
    // 0 when the variable is unset; the test that needs the port asserts it is above zero.
    return port ? std::atoi(port) : 0;
  }

  IDispatch* rivo_ = nullptr;
};

TEST_F(ComClient, NamesInAnyCaseGiveTheDispatchTablesIdentifiers) {
  const struct {
    const wchar_t* name;
    DISPID id;
  } cases[] = {
      {L"OpenComm", 1},      {L"opencomm", 1},      {L"GETMACHINEPARMS", 3}, {L"Delaytime", 34},
      {L"GetCurRecord", 36}, {L"ReadUserCard", 39}, {L"LastError", 40},      {L"NoSuchMember", DISPID_UNKNOWN}};
  // The streamed name length tells which case failed.
  for (const auto& c : cases) EXPECT_EQ(Id(c.name), c.id) << std::wstring(c.name).size();

  // The HRESULT itself, which Id() does not expose.
  LPOLESTR unknown[] = {const_cast<LPOLESTR>(L"NoSuchMember")};
  DISPID id = 0;
  EXPECT_EQ(rivo_->GetIDsOfNames(IID_NULL, unknown, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);
}

TEST_F(ComClient, TypeInformationListsTheMembers) {
  UINT count = 0;
  ASSERT_EQ(rivo_->GetTypeInfoCount(&count), S_OK);
  ASSERT_EQ(count, 1u);
  ITypeInfo* info = nullptr;
  ASSERT_EQ(rivo_->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), S_OK);
  BSTR names[8] = {};
  UINT got = 0;
  // Member 31's names are the member name followed by its parameter names, so 5 means the member
  // plus four parameters.
  ASSERT_EQ(info->GetNames(31, names, 8, &got), S_OK);
  ASSERT_EQ(got, 5u);
  EXPECT_STREQ(names[0], L"GetOneRecord");
  EXPECT_STREQ(names[1], L"nPort");
  EXPECT_STREQ(names[4], L"lpRecord");
  for (UINT i = 0; i < got; ++i) SysFreeString(names[i]);
  LPOLESTR member[] = {const_cast<LPOLESTR>(L"SetTime")};
  MEMBERID id = 0;
  EXPECT_EQ(info->GetIDsOfNames(member, 1, &id), S_OK);
  EXPECT_EQ(id, 29);
  info->Release();
}

TEST_F(ComClient, DispatchErrorsAreTheStandardCodesWithTheArgumentsPosition) {
  const struct {
    const wchar_t* name;
    std::vector<VARIANT> args;
    HRESULT expected;
    UINT arg_error;  // position in COM's reversed order
  } cases[] = {
      {L"CloseComm", {}, DISP_E_BADPARAMCOUNT, 0},
      {L"CloseComm", {I4(1), I4(2)}, DISP_E_BADPARAMCOUNT, 0},
      {L"CloseComm", {I4(70000)}, DISP_E_OVERFLOW, 0},
      {L"CloseComm", {Text(L"abc")}, DISP_E_TYPEMISMATCH, 0},
      {L"SetLevelMoney", {I4(1), I4(1), I4(256), I4(0), I4(0)}, DISP_E_OVERFLOW, 2},
      {L"OpenComm", {Text(L"x"), I4(9600)}, DISP_E_TYPEMISMATCH, 1},
  };
  for (const auto& c : cases) {
    VARIANT result;
    VariantInit(&result);
    // 99 shows whether Invoke wrote puArgErr at all.
    UINT arg_error = 99;
    EXPECT_EQ(Call(c.name, c.args, &result, &arg_error), c.expected) << c.args.size();
    // For a wrong argument count, no single argument is at fault, so the position is not checked.
    if (c.expected != DISP_E_BADPARAMCOUNT) {
      EXPECT_EQ(arg_error, c.arg_error);
    }
    // Frees the BSTRs made by Text; clearing an I4 changes nothing.
    for (VARIANT v : c.args) VariantClear(&v);
  }
  DISPPARAMS none{};
  // 9999 is an id outside the dispatch table.
  EXPECT_EQ(rivo_->Invoke(9999, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  // LastError takes no put, so writing it is a missing member.
  EXPECT_EQ(Call(L"LastError", {Text(L"x")}, nullptr, nullptr, DISPATCH_PROPERTYPUT), DISP_E_MEMBERNOTFOUND);
}

// A subscriber to IPropertyNotifySink hears every write of Delaytime.
class ChangeSink final : public IPropertyNotifySink {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IPropertyNotifySink) {
      *out = static_cast<IPropertyNotifySink*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts: the sink lives on the test's stack and must never free itself.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP OnChanged(DISPID id) override {
    changed.push_back(id);
    return S_OK;
  }
  STDMETHODIMP OnRequestEdit(DISPID) override { return S_OK; }
  std::vector<DISPID> changed;
};

TEST_F(ComClient, DelaytimeChangesReachSubscribers) {
  IConnectionPointContainer* container = nullptr;
  ASSERT_EQ(rivo_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
  IConnectionPoint* point = nullptr;
  ASSERT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, &point), S_OK);
  ChangeSink sink;
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
  ASSERT_EQ(Call(L"Delaytime", {I4(3)}, nullptr, nullptr, DISPATCH_PROPERTYPUT), S_OK);
  // 34 is Delaytime's id, as the first test checks.
  EXPECT_EQ(sink.changed, std::vector<DISPID>{34});
  ASSERT_EQ(point->Unadvise(cookie), S_OK);
  ASSERT_EQ(Call(L"Delaytime", {I4(4)}, nullptr, nullptr, DISPATCH_PROPERTYPUT), S_OK);
  EXPECT_EQ(sink.changed.size(), 1u) << "no notice after unsubscribing";
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(Call(L"Delaytime", {}, &value, nullptr, DISPATCH_PROPERTYGET), S_OK);
  EXPECT_EQ(value.vt, VT_I4);
  EXPECT_EQ(value.lVal, 4);
  point->Release();
  container->Release();
}

TEST_F(ComClient, ByReferenceOutputsComeBackInTheCallersVariables) {
  const int port = Port();
  ASSERT_GT(port, 0) << "RIVO_TEST_COM_PORT names the simulated line's port";
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(Call(L"OpenComm", {I4(port), I4(9600)}, &result), S_OK);
  ASSERT_EQ(result.lVal, 0);

  // A variant variable receives an array of variants; a byte array variable stays one.
  VARIANT block;
  VariantInit(&block);
  ASSERT_EQ(Call(L"GetMachineParms", {I4(port), I4(1), Ref(&block)}, &result), S_OK);
  EXPECT_EQ(result.lVal, 0);
  ASSERT_EQ(block.vt, VT_ARRAY | VT_VARIANT);
  LONG hi = 0;
  SafeArrayGetUBound(block.parray, 1, &hi);
  // An upper bound of 49 means 50 elements.
  EXPECT_EQ(hi, 49);
  VariantClear(&block);

  // An empty byte vector that the call fills through pparray; bytes is read after the call, so a
  // replaced array is what gets checked.
  SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 0);
  VARIANT typed;
  VariantInit(&typed);
  typed.vt = VT_BYREF | VT_ARRAY | VT_UI1;
  typed.pparray = &bytes;
  ASSERT_EQ(Call(L"GetMachineParms", {I4(port), I4(2), typed}, &result), S_OK);
  EXPECT_EQ(result.lVal, 0);
  SafeArrayGetUBound(bytes, 1, &hi);
  EXPECT_EQ(hi, 49);
  uint8_t* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(bytes, reinterpret_cast<void**>(&data)), S_OK);
  EXPECT_EQ(data[0], 0x96);
  EXPECT_EQ(data[4], 2) << "the reply of machine 2";
  SafeArrayUnaccessData(bytes);
  SafeArrayDestroy(bytes);

  // A typed text variable (VB's ByRef As String) and a count as a double.
  BSTR record = SysAllocString(L"");
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BYREF | VT_BSTR;
  text.pbstrVal = &record;
  ASSERT_EQ(Call(L"GetOneRecord", {I4(port), I4(1), I4(1), text}, &result), S_OK);
  EXPECT_EQ(result.lVal, 0);
  EXPECT_EQ(std::wstring(record).substr(0, 2), L"1|") << "position 1's record";
  SysFreeString(record);

  VARIANT count;
  VariantInit(&count);
  ASSERT_EQ(Call(L"GetRecordCount", {I4(port), I4(1), Ref(&count)}, &result), S_OK);
  // The count comes back as a double even though the other arguments were I4.
  EXPECT_EQ(count.vt, VT_R8);
  EXPECT_EQ(count.dblVal, 3.0);

  ASSERT_EQ(Call(L"CloseComm", {I4(port)}, &result), S_OK);
  EXPECT_EQ(result.lVal, 0);
}

}  // namespace
