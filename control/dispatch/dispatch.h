// The dispatch interface: how a host creates a control by its class name and calls
// its members by identifier or by name with variant arguments, as an automation
// host would.
//
//   auto rivo = rivo::CreateObject("VOLSTEN.CRivo");
//   std::vector<rivo::Variant> args{int16_t{3}, int32_t{9600}};
//   rivo::InvokeResult r = rivo->Invoke(rivo::DispId::OpenComm, args);
//   if (r.error == rivo::DispatchError::None) ... std::get<int32_t>(r.value) ...
//
// Arguments are coerced to the member's parameter types: a number that does not fit
// is an overflow error, text that is not a number where a number is wanted is a type
// mismatch, a wrong count is a parameter-count error. Such dispatch errors are distinct
// from a method's own result and leave the control as it was. By-reference arguments
// come back changed in `args`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/export.h"
#include "control/logo.h"
#include "control/variant.h"

namespace rivo {

// Member identifiers, in slot order. Members after LastError are additions of ours;
// new ones are appended, never inserted.
enum class DispId : int32_t {
  OpenComm = 1,
  CloseComm,
  GetMachineParms,
  SetSpareShow,
  ForceGetrecord,
  SetDisplay,
  SetOneDisplay,
  SetMaxaddMoney,
  SetInfrared,
  SetInfraredDistance,
  SetOpenTest,
  SetChkFlowmeter,
  SetPulseValue,
  ResetRecordFlags,
  SetInfraredNoCard,
  SetConsumerType,
  SetMachineWorkMode,
  RenMachineNum,
  setUsersModal,
  DownUsers,
  DelOneLoseCard,
  SetDayMaxmoney,
  DelAllLoseCard,
  RevertFactroy,
  ErasyFlash,
  SetLevelMoney,
  setCostIn,
  reStart,
  SetTime,
  GetRecordCount,
  GetOneRecord,
  GetOneRecordForCharger,
  DeloneRecord,
  Delaytime,
  DelALLRecord,
  GetCurRecord,
  IniCard,
  CretaeUserCard,
  ReadUserCard,
  LastError,     // read-only text of the last refusal or failure
  FastMode,      // 0: the fixed pass waits; else replies are taken as soon as the line allows
  EchoSuppress,  // nonzero: a leading copy of the request (two-wire adapters) is dropped
  FrameGap,      // milliseconds of idle line that end a reply in fast mode; 0: automatic
  FrameCheck,    // 0 default, 1 on, 2 off, 3 automatic: replies read as frames
};

enum class VarType { Int16, Int32, Byte, Double, String, ByteArray, Any };
enum class MemberKind { Method, Property, ReadOnlyProperty };

struct ParamInfo {
  std::string name;
  VarType type;
  bool by_ref;
};

struct MemberInfo {
  DispId id;
  std::string name;
  MemberKind kind;
  VarType result;  // a method's result, or a property's value type
  std::vector<ParamInfo> params;
};

enum class DispatchError {
  None,
  UnknownMember,  // no member of that identifier or name
  BadParamCount,  // wrong number of arguments
  Overflow,       // a number that does not fit the parameter's type
  TypeMismatch,   // a value of the wrong kind (text for a number, a number for a byte array)
  ReadOnly,       // a put on a read-only property
};

struct InvokeResult {
  DispatchError error = DispatchError::None;
  std::string message;  // the dispatch error's text; "" on success
  Variant value;        // the method's result or the property's value
  bool ok() const { return error == DispatchError::None; }
};

class RIVO_API DispatchObject {
 public:
  virtual ~DispatchObject() = default;

  // Every member in slot order.
  virtual const std::vector<MemberInfo>& TypeInfo() const = 0;

  // Calls a method, or gets (no argument) or puts (one argument) a property.
  virtual InvokeResult Invoke(DispId id, std::vector<Variant>& args) = 0;
  virtual InvokeResult Invoke(const std::string& name, std::vector<Variant>& args) = 0;

  // Told the name of a property whose value the control changed ("Delaytime").
  virtual void SetPropertyChangedSink(std::function<void(const std::string& name)> sink) = 0;

  // The picture the control shows; the control keeps exactly its size.
  virtual const Picture& LogoPicture() const = 0;
};

// The class's type information without creating a control, as a host reads a type
// library: every member in slot order, the same list every control's TypeInfo() gives.
RIVO_API const std::vector<MemberInfo>& TypeLibrary();

// The class name under which hosts create the control (the automation object's ProgID).
inline constexpr char kClassName[] = "VOLSTEN.CRivo";

// kClassName gives a new control; any other name gives nullptr and, when `error`
// is given, the text "class not registered".
RIVO_API std::unique_ptr<DispatchObject> CreateObject(const std::string& class_name, std::string* error = nullptr);

// Text of a dispatch error kind, e.g. "type mismatch".
RIVO_API const char* DispatchErrorName(DispatchError error);

}  // namespace rivo
