// The dispatch interface: creation by class name, the member table, coercion and
// its errors, by-reference arguments.
#include "control/dispatch/dispatch.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_port.h"
#include "tests/support/virtual_clock.h"

namespace rivo {
namespace {

// Only "VOLSTEN.CRivo" creates an object; any other name gives null and the text "class not
// registered" through the optional error pointer.
TEST(Dispatch, CreateObjectKnowsOnlyOurClass) {
  std::string error;
  EXPECT_NE(CreateObject("VOLSTEN.CRivo"), nullptr);
  EXPECT_EQ(CreateObject("VOLSTEN.Other", &error), nullptr);
  EXPECT_EQ(error, "class not registered");
}

// Identifiers rise strictly in table order and start at 1 with OpenComm. LastError is read-only at
// 40, and the four properties that follow take 41 to 44.
TEST(Dispatch, TypeInfoIsInSlotOrderWithLastErrorAppended) {
  auto rivo = CreateObject("VOLSTEN.CRivo");
  const auto& info = rivo->TypeInfo();
  ASSERT_GE(info.size(), 3u);
  for (size_t i = 1; i < info.size(); ++i)
    EXPECT_LT(static_cast<int>(info[i - 1].id), static_cast<int>(info[i].id)) << info[i].name;
  EXPECT_EQ(info.front().name, "OpenComm");
  EXPECT_EQ(static_cast<int>(info.front().id), 1);
  // A few slots pinned by identifier, as hosts call them; additions come after
  // LastError, in the order they were added.
  for (const auto& m : info) {
    if (m.name == "LastError") {
      EXPECT_EQ(static_cast<int>(m.id), 40);
      EXPECT_EQ(m.kind, MemberKind::ReadOnlyProperty);
    } else if (m.name == "FastMode" || m.name == "EchoSuppress" || m.name == "FrameGap" || m.name == "FrameCheck") {
      EXPECT_EQ(static_cast<int>(m.id), m.name == "FastMode"       ? 41
                                        : m.name == "EchoSuppress" ? 42
                                        : m.name == "FrameGap"     ? 43
                                                                   : 44);
      EXPECT_EQ(m.kind, MemberKind::Property);
    } else if (m.name == "GetMachineParms") {
      EXPECT_EQ(static_cast<int>(m.id), 3);
    } else if (m.name == "Delaytime") {
      EXPECT_EQ(static_cast<int>(m.id), 34);
    } else if (m.name == "GetCurRecord") {
      EXPECT_EQ(static_cast<int>(m.id), 36);
    }
  }
}

// Each failure has its own error kind and a message. Afterwards Delaytime still reads 5, and
// CloseComm still answers 0 to a 16-bit port argument, so the failed calls changed nothing.
TEST(Dispatch, ErrorsAreDistinctAndLeaveTheControlUnharmed) {
  auto rivo = CreateObject("VOLSTEN.CRivo");
  struct {
    const char* name;
    std::vector<Variant> args;
    DispatchError expected;
  } cases[] = {
      {"NoSuchMember", {}, DispatchError::UnknownMember},
      {"CloseComm", {}, DispatchError::BadParamCount},
      {"CloseComm", {int32_t{1}, int32_t{2}}, DispatchError::BadParamCount},
      {"CloseComm", {int32_t{70000}}, DispatchError::Overflow},
      {"CloseComm", {std::string("abc")}, DispatchError::TypeMismatch},
      {"SetLevelMoney", {int32_t{1}, int32_t{1}, int32_t{256}, int32_t{0}, int32_t{0}}, DispatchError::Overflow},
      {"GetMachineParms", {int32_t{1}, int32_t{1}, std::string("x")}, DispatchError::TypeMismatch},
      {"LastError", {std::string("x")}, DispatchError::ReadOnly},
  };
  for (auto& c : cases) {
    InvokeResult r = rivo->Invoke(c.name, c.args);
    EXPECT_EQ(r.error, c.expected) << c.name << ": " << r.message;
    EXPECT_FALSE(r.message.empty());
  }
  std::vector<Variant> none;
  InvokeResult d = rivo->Invoke(DispId::Delaytime, none);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(std::get<int32_t>(d.value), 5);
  std::vector<Variant> port{int16_t{9}};
  EXPECT_EQ(std::get<int32_t>(rivo->Invoke(DispId::CloseComm, port).value), 0);
}

TEST(Dispatch, CoercesLikeAnAutomationHost) {
  auto rivo = CreateObject("VOLSTEN.CRivo");
  std::vector<std::string> changed;
  rivo->SetPropertyChangedSink([&](const std::string& n) { changed.push_back(n); });
  // The accepted inputs are a string with blanks, a double (7.4 rounds to 7), a byte and a
  // boolean. The member name is matched without regard to case, and each set calls the
  // property-changed sink once.
  for (Variant v : {Variant{std::string(" 7 ")}, Variant{7.4}, Variant{uint8_t{7}}, Variant{true}}) {
    std::vector<Variant> args{v};
    ASSERT_TRUE(rivo->Invoke("delaytime", args).ok()) << "names are case-insensitive; numbers from any kind";
  }
  std::vector<Variant> none;
  EXPECT_EQ(std::get<int32_t>(rivo->Invoke(DispId::Delaytime, none).value), -1) << "true is -1";
  EXPECT_EQ(changed.size(), 4u);
  // Setting 2.5 gives 2, because halves round to the even neighbour.
  std::vector<Variant> half{2.5};
  rivo->Invoke(DispId::Delaytime, half);
  EXPECT_EQ(std::get<int32_t>(rivo->Invoke(DispId::Delaytime, none).value), 2) << "halves go to the even neighbour";
}

TEST(Dispatch, ByReferenceArgumentsComeBack) {
  testkit::VirtualTime time;
  testkit::ScriptedPort port;
  // Port I/O goes to the scripted port, and the virtual clock drives time.
  testkit::ScopedPlatform use(&port);
  auto rivo = CreateObject("VOLSTEN.CRivo");
  std::vector<Variant> open{int32_t{6}, int32_t{9600}};
  ASSERT_EQ(std::get<int32_t>(rivo->Invoke(DispId::OpenComm, open).value), 0);

  // The reply is 22 bytes with 25 at index 10; on_write queues it when the request is written.
  Bytes count(22, 0);
  count[10] = 25;
  port.on_write = [&](const Bytes&) { port.ScriptReads({count}); };
  std::vector<Variant> args{int32_t{6}, int32_t{1}, Variant{}};
  InvokeResult r = rivo->Invoke(DispId::GetRecordCount, args);
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(std::get<int32_t>(r.value), 0);
  // The count comes back through the third argument as a double, while the by-value port argument
  // keeps its int32 value.
  EXPECT_EQ(std::get<double>(args[2]), 25.0);
  EXPECT_EQ(std::get<int32_t>(args[0]), 6) << "by-value arguments are left as given";

  port.on_write = nullptr;
  // Machine number 300 is refused with -1, and LastError names it.
  std::vector<Variant> refused{int32_t{6}, int32_t{300}, Bytes{}};
  EXPECT_EQ(std::get<int32_t>(rivo->Invoke(DispId::GetMachineParms, refused).value), -1);
  std::vector<Variant> none;
  EXPECT_NE(std::get<std::string>(rivo->Invoke(DispId::LastError, none).value).find("machine number 300"),
            std::string::npos);

  std::vector<Variant> close{int32_t{6}};
  rivo->Invoke(DispId::CloseComm, close);
}

TEST(Dispatch, LogoIsTheFixedSizePicture) {
  auto rivo = CreateObject("VOLSTEN.CRivo");
  const Picture& logo = rivo->LogoPicture();
  // The picture holds three bytes per pixel, so 461 × 291 × 3 bytes.
  EXPECT_EQ(logo.width, 461);
  EXPECT_EQ(logo.height, 291);
  EXPECT_EQ(logo.rgb.size(), 461u * 291u * 3u);
}

}  // namespace
}  // namespace rivo
