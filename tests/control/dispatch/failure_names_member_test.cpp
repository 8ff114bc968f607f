// When a device member gets no answer, LastError names that member, not another
// one that happens to share its command code.
#include <gtest/gtest.h>

#include "control/dispatch/dispatch.h"
#include "tests/support/scripted_port.h"
#include "tests/support/virtual_clock.h"

namespace rivo {
namespace {

// An argument of each parameter type that no member refuses.
Variant Harmless(VarType type) {
  switch (type) {
    case VarType::Int16: return int16_t{1};
    case VarType::Int32: return int32_t{1};
    case VarType::Byte: return uint8_t{1};
    case VarType::Double: return 1.0;
    case VarType::String: return std::string("1");
    case VarType::ByteArray: return Bytes{};
    case VarType::Any: return Variant{};
  }
  return Variant{};
}

std::string LastError(DispatchObject& control) {
  std::vector<Variant> none;
  return std::get<std::string>(control.Invoke(DispId::LastError, none).value);
}

TEST(FailureNamesMember, EveryDeviceMethodOnASilentLine) {
  testkit::VirtualTime time;
  testkit::ScriptedPort port;  // answers nothing
  testkit::ScopedPlatform use{&port};
  auto control = CreateObject("VOLSTEN.CRivo");
  constexpr int16_t kPort = 61;
  std::vector<Variant> open{kPort, int32_t{9600}};
  ASSERT_EQ(std::get<int32_t>(control->Invoke(DispId::OpenComm, open).value), 0);

  int device_methods = 0;
  for (const MemberInfo& m : control->TypeInfo()) {
    if (m.kind != MemberKind::Method || m.params.size() < 2 || m.params[0].name != "nPort") continue;
    std::vector<Variant> args;
    args.push_back(kPort);
    for (size_t i = 1; i < m.params.size(); ++i) args.push_back(Harmless(m.params[i].type));
    const InvokeResult r = control->Invoke(m.id, args);
    ASSERT_TRUE(r.ok()) << m.name << ": " << r.message;
    if (std::get<int32_t>(r.value) == 0) continue;  // a member that needs no answer (a broadcast)
    ++device_methods;
    EXPECT_EQ(LastError(*control).rfind(m.name + ":", 0), 0u) << m.name << " failed with: " << LastError(*control);
  }
  EXPECT_GT(device_methods, 20) << "the members were reached";
  std::vector<Variant> close{kPort};
  control->Invoke(DispId::CloseComm, close);
}

}  // namespace
}  // namespace rivo
