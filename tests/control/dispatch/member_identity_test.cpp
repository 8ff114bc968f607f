// A member's identity is written once: the DispId enumerator, its dispatch row and
// every command row that names it must agree, including members appended later.
#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <utility>

#include "control/dispatch/dispatch.h"
#include "control/protocol/commands.h"

namespace rivo {
namespace {

// The enumerator's name of a DispId value as the compiler spells it, "" when the
// value has no enumerator. g++ writes "[with rivo::DispId V = rivo::DispId::OpenComm; ...]",
// or "(rivo::DispId)41" for a value without one.
template <DispId V>
constexpr std::string_view EnumeratorName() {
  std::string_view f = __PRETTY_FUNCTION__;
  const std::string_view marker = "V = ";
  f.remove_prefix(f.find(marker) + marker.size());
  f = f.substr(0, f.find_first_of(";]"));
  if (f.starts_with('(')) return {};
  return f.substr(f.rfind(':') + 1);
}

// Identifiers 1 .. kProbed are looked at; far more than the control will ever have.
constexpr int kProbed = 200;

template <int... I>
constexpr std::array<std::string_view, sizeof...(I)> EnumeratorNames(std::integer_sequence<int, I...>) {
  return {EnumeratorName<static_cast<DispId>(I + 1)>()...};
}

constexpr auto kEnumerators = EnumeratorNames(std::make_integer_sequence<int, kProbed>{});

static_assert(EnumeratorName<DispId::OpenComm>() == "OpenComm");
static_assert(EnumeratorName<static_cast<DispId>(kProbed + 1)>().empty());

const MemberInfo* Row(DispId id) {
  for (const MemberInfo& m : TypeLibrary()) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

TEST(MemberIdentity, EveryDispIdHasADispatchRowOfTheSameNameAndNoRowLacksOne) {
  bool ended = false;
  for (int i = 0; i < kProbed; ++i) {
    const auto id = static_cast<DispId>(i + 1);
    const std::string_view name = kEnumerators[static_cast<std::size_t>(i)];
    const MemberInfo* row = Row(id);
    if (name.empty()) {
      ended = true;
      EXPECT_EQ(row, nullptr) << "identifier " << i + 1 << " has a row (" << (row ? row->name : "")
                              << ") but no enumerator";
      continue;
    }
    EXPECT_FALSE(ended) << name << ": identifiers must run from 1 without a gap";
    ASSERT_NE(row, nullptr) << "DispId::" << name << " has no dispatch row";
    EXPECT_EQ(row->name, name) << "identifier " << i + 1;
  }
  EXPECT_TRUE(ended) << "more than " << kProbed << " identifiers: raise kProbed";
}

TEST(MemberIdentity, EveryCommandRowNamesAMethodOfTheControl) {
  ASSERT_FALSE(protocol::commands::All().empty());
  for (const protocol::CommandDescriptor* command : protocol::commands::All()) {
    const MemberInfo* member = nullptr;
    for (const MemberInfo& m : TypeLibrary()) {
      if (m.name == command->method) member = &m;
    }
    ASSERT_NE(member, nullptr) << "command row " << command->method << " names no member";
    EXPECT_EQ(member->kind, MemberKind::Method) << command->method;
  }
}

}  // namespace
}  // namespace rivo
