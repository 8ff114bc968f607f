/*
 * Builds the table that maps each dispatch member to its type information and to thunks that call
 * the matching CRivo member. Each entry's MemberInfo declares the parameter types that Call
 * coerces to. The thunk then reads the coerced arguments through the typed accessors, so the
 * declared type and the accessor used at each position must agree. Helper builders cover methods,
 * which have an Int32 result and no put, the common port-and-machine commands, and 32-bit
 * read/write properties. The table is built once and shared by every object.
 */
#include "control/dispatch/member_table.h"

namespace rivo::dispatch {

namespace {

// Typed views of coerced arguments.
int16_t& I16(std::vector<Variant>& a, size_t i) { return std::get<int16_t>(a[i]); }
// Each accessor returns a reference into the argument vector, so a CRivo member that takes its
// parameter by reference writes straight into args. They rely on the argument already holding that
// alternative; a mismatch with the declared type would throw std::bad_variant_access.
int32_t& I32(std::vector<Variant>& a, size_t i) { return std::get<int32_t>(a[i]); }
uint8_t& U8(std::vector<Variant>& a, size_t i) { return std::get<uint8_t>(a[i]); }
std::string& Str(std::vector<Variant>& a, size_t i) { return std::get<std::string>(a[i]); }
Bytes& Bin(std::vector<Variant>& a, size_t i) { return std::get<Bytes>(a[i]); }

// In marks a by-value parameter. Ref marks one whose coerced value Call copies back to the caller
// after the thunk runs.
ParamInfo In(const char* name, VarType t) { return {name, t, false}; }
ParamInfo Ref(const char* name, VarType t) { return {name, t, true}; }

constexpr VarType kI16 = VarType::Int16;
constexpr VarType kI32 = VarType::Int32;
// A Byte parameter accepts 0 to 255 after rounding; anything else is an Overflow.
constexpr VarType kU8 = VarType::Byte;

Member Method(DispId id, const char* name, std::vector<ParamInfo> params, Thunk call) {
  // A method is declared with an Int32 result and a null put, so Call always checks its argument
  // count against params.
  return {{id, name, MemberKind::Method, VarType::Int32, std::move(params)}, std::move(call), nullptr};
}

// The many commands shaped (port, machine) and (port, machine, 32-bit value).
using PortMachine = int32_t (CRivo::*)(int16_t, int32_t);
using PortMachineValue = int32_t (CRivo::*)(int16_t, int32_t, int32_t);

// The lambda captures the member pointer, so one thunk shape serves every CRivo command of this
// signature, with the shared parameter names nPort and lpMachineNum.
Member Command(DispId id, const char* name, PortMachine m) {
  return Method(id, name, {In("nPort", kI16), In("lpMachineNum", kI32)},
                [m](CRivo& c, std::vector<Variant>& a) -> Variant { return (c.*m)(I16(a, 0), I32(a, 1)); });
}

// The third parameter's name differs per command (nType, Maxmoney, onoFF) while its type is always
// Int32.
Member Command(DispId id, const char* name, const char* value_name, PortMachineValue m) {
  return Method(id, name, {In("nPort", kI16), In("lpMachineNum", kI32), In(value_name, kI32)},
                [m](CRivo& c, std::vector<Variant>& a) -> Variant { return (c.*m)(I16(a, 0), I32(a, 1), I32(a, 2)); });
}

// A 32-bit read/write property.
using Int32Get = int32_t (CRivo::*)() const;
using Int32Put = void (CRivo::*)(int32_t);

Member Int32Property(DispId id, const char* name, Int32Get get, Int32Put put) {
  // Declared as a Property of type Int32 with no parameters; Call coerces the written value to
  // Int32 before the put thunk sees it.
  return {{id, name, MemberKind::Property, kI32, {}},
          [get](CRivo& c, std::vector<Variant>&) -> Variant { return (c.*get)(); },
          [put](CRivo& c, std::vector<Variant>& a) -> Variant {
            (c.*put)(I32(a, 0));
            // A put gives an empty variant as the call's value.
            return {};
          }};
}

std::vector<Member> Build() {
  using D = DispId;
  // The push order is the slot order TypeInfo lists, and it follows the DispId enum. Lookup itself
  // matches on identifier or name, not on position.
  std::vector<Member> t;
  // clang-format off
  t.push_back(Method(D::OpenComm, "OpenComm", {In("ComPort", kI16), In("BaudRate", kI32)},
                     [](CRivo& c, std::vector<Variant>& a) -> Variant { return c.OpenComm(I16(a, 0), I32(a, 1)); }));
  // CloseComm takes only the port.
  t.push_back(Method(D::CloseComm, "CloseComm", {In("ComPort", kI16)},
                     [](CRivo& c, std::vector<Variant>& a) -> Variant { return c.CloseComm(I16(a, 0)); }));
  // The byte array is by reference, so the array the member fills returns to the host; an empty
  // argument is coerced to an empty array first.
  t.push_back(Method(D::GetMachineParms, "GetMachineParms",
                     {In("nPort", kI16), In("lpMachineNum", kI32), Ref("strParm", VarType::ByteArray)},
                     [](CRivo& c, std::vector<Variant>& a) -> Variant {
                       return c.GetMachineParms(I16(a, 0), I32(a, 1), Bin(a, 2));
                     }));
  t.push_back(Command(D::SetSpareShow, "SetSpareShow", "nType", &CRivo::SetSpareShow));
  // PlaceNum and lpRecord are both by reference here, unlike GetOneRecord, where PlaceNum is by
  // value.
  t.push_back(Method(D::ForceGetrecord, "ForceGetrecord",
                     {In("nPort", kI16), In("lpMachineNum", kI32), Ref("PlaceNum", kI32), Ref("lpRecord", VarType::String)},
                     [](CRivo& c, std::vector<Variant>& a) -> Variant {
                       return c.ForceGetrecord(I16(a, 0), I32(a, 1), I32(a, 2), Str(a, 3));
                     }));
  t.push_back(Command(D::SetDisplay, "SetDisplay", "viewModal", &CRivo::SetDisplay));
  t.push_back(Command(D::SetOneDisplay, "SetOneDisplay", "viewModal", &CRivo::SetOneDisplay));
  t.push_back(Command(D::SetMaxaddMoney, "SetMaxaddMoney", "Maxmoney", &CRivo::SetMaxaddMoney));
  t.push_back(Command(D::SetInfrared, "SetInfrared", "onoFF", &CRivo::SetInfrared));
  // rtnValue and maxValue come back through references; lpValue is by value.
  t.push_back(Method(D::SetInfraredDistance, "SetInfraredDistance",
                     {In("nPort", kI16), In("lpMachineNum", kI32), In("lpValue", kI32), Ref("rtnValue", kI32),
                      Ref("maxValue", kI32)},
                     [](CRivo& c, std::vector<Variant>& a) -> Variant {
                       return c.SetInfraredDistance(I16(a, 0), I32(a, 1), I32(a, 2), I32(a, 3), I32(a, 4));
                     }));
  t.push_back(Command(D::SetOpenTest, "SetOpenTest", "nTime", &CRivo::SetOpenTest));
  t.push_back(Command(D::SetChkFlowmeter, "SetChkFlowmeter", "Flags", &CRivo::SetChkFlowmeter));
  t.push_back(Command(D::SetPulseValue, "SetPulseValue", "nValue", &CRivo::SetPulseValue));
  // ResetRecordFlags takes only port and machine, so it uses the two-parameter overload.
  t.push_back(Command(D::ResetRecordFlags, "ResetRecordFlags", &CRivo::ResetRecordFlags));
  t.push_back(Command(D::SetInfraredNoCard, "SetInfraredNoCard", "onoFF", &CRivo::SetInfraredNoCard));
  t.push_back(Command(D::SetConsumerType, "SetConsumerType", "onoFF", &CRivo::SetConsumerType));
  t.push_back(Command(D::SetMachineWorkMode, "SetMachineWorkMode", "worktype", &CRivo::SetMachineWorkMode));
  // The new machine number is a Byte, so a value outside 0 to 255 after rounding is an Overflow
  // before the control is touched.
  t.push_back(Method(D::RenMachineNum, "RenMachineNum", {In("nPort", kI16), In("lpMachineNum", kI32), In("nMachineNum", kU8)},
                     [](CRivo& c, std::vector<Variant>& a) -> Variant { return c.RenMachineNum(I16(a, 0), I32(a, 1), U8(a, 2)); }));
  t.push_back(Method(D::setUsersModal, "setUsersModal", {In("nPort", kI16), In("lpMachineNum", kI32), In("nModal", kU8)},
                     [](CRivo& c, std::vector<Variant>& a) -> Variant { return c.setUsersModal(I16(a, 0), I32(a, 1), U8(a, 2)); }));
  // lGuid is by reference, so the value the control leaves in it comes back to the host.
  t.push_back(Method(D::DownUsers, "DownUsers", {In("nPort", kI16), In("lpMachineNum", kI32), Ref("lGuid", kI32)},
                     [](CRivo& c, std::vector<Variant>& a) -> Variant { return c.DownUsers(I16(a, 0), I32(a, 1), I32(a, 2)); }));
  t.push_back(Method(D::DelOneLoseCard, "DelOneLoseCard", {In("nPort", kI16), In("lpMachineNum", kI32), Ref("lGuid", kI32)},
                     [](CRivo& c, std::vector<Variant>& a) -> Variant {
                       return c.DelOneLoseCard(I16(a, 0), I32(a, 1), I32(a, 2));
                     }));
  t.push_back(Command(D::SetDayMaxmoney, "SetDayMaxmoney", "Maxmoney", &CRivo::SetDayMaxmoney));
  t.push_back(Command(D::DelAllLoseCard, "DelAllLoseCard", &CRivo::DelAllLoseCard));
  t.push_back(Command(D::RevertFactroy, "RevertFactroy", &CRivo::RevertFactroy));
  t.push_back(Command(D::ErasyFlash, "ErasyFlash", &CRivo::ErasyFlash));
  // The three level amounts are bytes, each limited to 0 to 255.
  t.push_back(Method(D::SetLevelMoney, "SetLevelMoney",
                     {In("nPort", kI16), In("lpMachineNum", kI32), In("AlevelMoney", kU8), In("BlevelMoney", kU8),
                      In("ClevelMoney", kU8)},
                     [](CRivo& c, std::vector<Variant>& a) -> Variant {
                       return c.SetLevelMoney(I16(a, 0), I32(a, 1), U8(a, 2), U8(a, 3), U8(a, 4));
                     }));
  t.push_back(Method(D::setCostIn, "setCostIn", {In("nPort", kI16), In("lpMachineNum", kI32), In("nSecond", kU8)},
                     [](CRivo& c, std::vector<Variant>& a) -> Variant { return c.setCostIn(I16(a, 0), I32(a, 1), U8(a, 2)); }));
  t.push_back(Command(D::reStart, "reStart", &CRivo::reStart));
  // Here the machine number is Int16, so a value above 32767 is an Overflow. All seven date and
  // time parts are by-reference bytes and come back after the call.
  t.push_back(Method(D::SetTime, "SetTime",
                     {In("nPort", kI16), In("lpMachineNum", kI16), Ref("nYear", kU8), Ref("nMonth", kU8), Ref("nDay", kU8),
                      Ref("nHour", kU8), Ref("nMin", kU8), Ref("nSecond", kU8), Ref("nWeek", kU8)},
                     [](CRivo& c, std::vector<Variant>& a) -> Variant {
                       return c.SetTime(I16(a, 0), I16(a, 1), U8(a, 2), U8(a, 3), U8(a, 4), U8(a, 5), U8(a, 6), U8(a, 7),
                                        U8(a, 8));
                     }));
  // RecordCount is Any, so it reaches the control as the host gave it, empty included, and
  // whatever alternative the control stores in a[2] returns to the host. The machine number is
  // Int16 here too.
  t.push_back(Method(D::GetRecordCount, "GetRecordCount",
                     {In("nPort", kI16), In("lpMachineNum", kI16), Ref("RecordCount", VarType::Any)},
                     [](CRivo& c, std::vector<Variant>& a) -> Variant { return c.GetRecordCount(I16(a, 0), I16(a, 1), a[2]); }));
  t.push_back(Method(D::GetOneRecord, "GetOneRecord",
                     {In("nPort", kI16), In("lpMachineNum", kI32), In("PlaceNum", kI32), Ref("lpRecord", VarType::String)},
                     [](CRivo& c, std::vector<Variant>& a) -> Variant {
                       return c.GetOneRecord(I16(a, 0), I32(a, 1), I32(a, 2), Str(a, 3));
                     }));
  t.push_back(Method(D::GetOneRecordForCharger, "GetOneRecordForCharger",
                     {In("nPort", kI16), In("lpMachineNum", kI32), In("PlaceNum", kI32), Ref("lpRecord", VarType::String)},
                     [](CRivo& c, std::vector<Variant>& a) -> Variant {
                       return c.GetOneRecordForCharger(I16(a, 0), I32(a, 1), I32(a, 2), Str(a, 3));
                     }));
  // Unlike the other record calls, the record place comes before the machine number.
  t.push_back(Method(D::DeloneRecord, "DeloneRecord",
                     {In("nPort", kI16), In("lpRecordPlace", kI32), In("lpMachineNum", kI32)},
                     [](CRivo& c, std::vector<Variant>& a) -> Variant { return c.DeloneRecord(I16(a, 0), I32(a, 1), I32(a, 2)); }));
  // Delaytime sits between DeloneRecord and DelALLRecord to keep the DispId slot order.
  t.push_back(Int32Property(D::Delaytime, "Delaytime", &CRivo::Delaytime, &CRivo::SetDelaytime));
  t.push_back(Command(D::DelALLRecord, "DelALLRecord", &CRivo::DelALLRecord));
  t.push_back(Method(D::GetCurRecord, "GetCurRecord",
                     {In("nPort", kI16), In("lpMachineNum", kI32), Ref("lpRecord", VarType::String)},
                     [](CRivo& c, std::vector<Variant>& a) -> Variant { return c.GetCurRecord(I16(a, 0), I32(a, 1), Str(a, 2)); }));
  // IniCard and the two card members that follow take no port or machine number.
  t.push_back(Method(D::IniCard, "IniCard", {In("nType", kI32)},
                     [](CRivo& c, std::vector<Variant>& a) -> Variant { return c.IniCard(I32(a, 0)); }));
  // cardMoney is text; a number given for it becomes its Describe text, so 12.5 becomes "12.5".
  t.push_back(Method(D::CretaeUserCard, "CretaeUserCard",
                     {In("cardType", kI32), In("cardMoney", VarType::String), In("cardNo", kI32)},
                     [](CRivo& c, std::vector<Variant>& a) -> Variant {
                       return c.CretaeUserCard(I32(a, 0), Str(a, 1), I32(a, 2));
                     }));
  // All three card fields are by reference and return what the control reads.
  t.push_back(Method(D::ReadUserCard, "ReadUserCard",
                     {Ref("cardType", kI32), Ref("cardMoney", VarType::String), Ref("cardNo", kI32)},
                     [](CRivo& c, std::vector<Variant>& a) -> Variant {
                       return c.ReadUserCard(I32(a, 0), Str(a, 1), I32(a, 2));
                     }));
  // LastError has a get thunk and a null put, so a one-argument call gives a ReadOnly error.
  t.push_back({{D::LastError, "LastError", MemberKind::ReadOnlyProperty, VarType::String, {}},
               [](CRivo& c, std::vector<Variant>&) -> Variant { return c.LastError(); },
               nullptr});
  // The four appended transport settings are plain Int32 read/write properties.
  t.push_back(Int32Property(D::FastMode, "FastMode", &CRivo::FastMode, &CRivo::SetFastMode));
  t.push_back(Int32Property(D::EchoSuppress, "EchoSuppress", &CRivo::EchoSuppress, &CRivo::SetEchoSuppress));
  t.push_back(Int32Property(D::FrameGap, "FrameGap", &CRivo::FrameGap, &CRivo::SetFrameGap));
  t.push_back(Int32Property(D::FrameCheck, "FrameCheck", &CRivo::FrameCheck, &CRivo::SetFrameCheck));
  // clang-format on
  return t;
}

}  // namespace

const std::vector<Member>& Members() {
  // Built on first use, with thread-safe initialization by the language; every object and
  // TypeLibrary share these entries.
  static const std::vector<Member> members = Build();
  return members;
}

}  // namespace rivo::dispatch
