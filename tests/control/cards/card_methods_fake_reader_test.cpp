// The card methods against a reader that misbehaves in ways no card can: a write
// that reports success but stores something else, functions that are missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "control/cards/block_scrambling.h"
#include "control/cards/card_block.h"
#include "control/cards/dynamic_library.h"
#include "control/cards/reader_binding.h"
#include "control/host/host_seams.h"
#include "control/rivo.h"
#include "tests/support/environment.h"
#include "tests/support/within_seconds.h"

namespace rivo {
namespace {

// Holds the state that the fake reader functions share: the card's one block in stored, result
// codes that replace the action when non-zero, and a call counter that tests read to see how far a
// method got. With write_stores false, a write reports success and stores nothing.
struct FakeReader {
  bool present = true;
  uint32_t uid = 0x1A2B3C4D;
  std::array<uint8_t, 16> stored{};
  int32_t write_result = 0;
  bool write_stores = true;
  uint8_t flip_on_store = 0;  // a bit the reader damages while claiming success
  int32_t read_result = 0;
  int calls = 0;
};

// The fake functions are plain function pointers with no context argument, so their state must be
// global; SetUp resets it before each test.
FakeReader g_reader;

// Code 1 stands for "no card" here; a later test expects it in LastError as "reader code 1".
int32_t RIVO_READER_CALL FakeGetGuid(int32_t, uint32_t* serial) {
  ++g_reader.calls;
  if (!g_reader.present) return 1;
  *serial = g_reader.uid;
  return 0;
}
int32_t RIVO_READER_CALL FakeLoadKey(int32_t, int32_t, int32_t, const uint8_t*) {
  ++g_reader.calls;
  return 0;
}
int32_t RIVO_READER_CALL FakeReadChar(int32_t, int32_t, uint8_t* buf16, uint32_t*) {
  ++g_reader.calls;
  if (g_reader.read_result != 0) return g_reader.read_result;
  std::copy(g_reader.stored.begin(), g_reader.stored.end(), buf16);
  return 0;
}
// The block is stored and then byte 5 is XORed with flip_on_store, so a flip of 0 stores it
// unchanged.
int32_t RIVO_READER_CALL FakeWriteChar(int32_t, uint8_t, const uint8_t* data16, uint32_t) {
  ++g_reader.calls;
  if (g_reader.write_result != 0) return g_reader.write_result;
  if (g_reader.write_stores) {
    std::copy(data16, data16 + 16, g_reader.stored.begin());
    g_reader.stored[5] ^= g_reader.flip_on_store;
  }
  return 0;
}
int32_t RIVO_READER_CALL FakeChangePassA(int32_t, int32_t, const uint8_t*, uint32_t) {
  ++g_reader.calls;
  return 0;
}

// Every function is present and error_text stays at its default; tests copy this and clear or set
// single members.
constexpr cards::ReaderFunctions kAll{FakeGetGuid, FakeLoadKey, FakeReadChar, FakeWriteChar, FakeChangePassA};

class CardMethodsWithFakeReader : public testing::Test {
 protected:
  void SetUp() override {
    g_reader = FakeReader{};
    // The sink captures this, so TearDown must unhook it before the fixture is destroyed.
    host::SetCriticalMessage([this](const std::string& text) { critical.push_back(text); });
  }
  void TearDown() override { host::SetCriticalMessage(nullptr); }

  CRivo rivo;
  std::vector<std::string> critical;
};

TEST_F(CardMethodsWithFakeReader, IssueReadBackAndDecode) {
  cards::ScopedReaderFunctions reader(kAll);
  // "0.375" is 37.5 hundredths and rounds half to even to 38, which reads back as "0.38".
  ASSERT_EQ(rivo.CretaeUserCard(3, "0.375", 42), 0) << rivo.LastError();
  int32_t type = -1;
  std::string money = "unchanged";
  int32_t number = -1;
  ASSERT_EQ(rivo.ReadUserCard(type, money, number), 0) << rivo.LastError();
  EXPECT_EQ(type, 3);
  EXPECT_EQ(money, "0.38");
  EXPECT_EQ(number, 42);
  EXPECT_EQ(rivo.LastError(), "");
}

// A "success" for a write that did not happen costs money: the write is read back.
TEST_F(CardMethodsWithFakeReader, WriteThatDidNotLandIsAFailure) {
  cards::ScopedReaderFunctions reader(kAll);
  // All three cases report a success from the write itself; only the read-back that follows can
  // show the failure. None of them may raise a critical message.
  const struct {
    const char* what;
    bool stores;
    uint8_t flip;
    int32_t read_result;
  } cases[] = {
      {"stores nothing", false, 0, 0}, {"stores a damaged block", true, 0x10, 0}, {"cannot read back", true, 0, 9}};
  for (const auto& c : cases) {
    g_reader = FakeReader{};
    g_reader.write_stores = c.stores;
    g_reader.flip_on_store = c.flip;
    g_reader.read_result = c.read_result;
    EXPECT_EQ(rivo.CretaeUserCard(1, "12.34", 5678), -1) << c.what;
    EXPECT_NE(rivo.LastError().find("could not be verified"), std::string::npos) << c.what << ": " << rivo.LastError();
  }
  EXPECT_TRUE(critical.empty());
}

TEST_F(CardMethodsWithFakeReader, RefusedWriteIsMinusOne) {
  cards::ScopedReaderFunctions reader(kAll);
  // A refusing write gives -1 from the method, while the reader's own code appears in LastError.
  g_reader.write_result = 3;
  EXPECT_EQ(rivo.CretaeUserCard(1, "12.34", 5678), -1);
  EXPECT_NE(rivo.LastError().find("reader code 3)"), std::string::npos) << rivo.LastError();
}

// Gives text only for code 3, so any other code falls back to the bare number.
const char* RIVO_READER_CALL FakeErrorText(int32_t code) { return code == 3 ? "the card refused the write" : nullptr; }

// A library with texts for its codes has them in LastError; one without, or a
// code it has no text for, still gives the code.
TEST_F(CardMethodsWithFakeReader, LastErrorCarriesTheReadersTextForItsCode) {
  cards::ReaderFunctions with_text = kAll;
  with_text.error_text = FakeErrorText;
  cards::ScopedReaderFunctions reader(with_text);
  g_reader.write_result = 3;
  EXPECT_EQ(rivo.CretaeUserCard(1, "12.34", 5678), -1);
  EXPECT_NE(rivo.LastError().find("(reader code 3: the card refused the write)"), std::string::npos)
      << rivo.LastError();
  // The binding that has the error texts stays in scope; no card makes GetGuid return 1, for which
  // there is no text.
  g_reader = FakeReader{};
  g_reader.present = false;
  EXPECT_EQ(rivo.IniCard(1), -2);
  EXPECT_NE(rivo.LastError().find("(reader code 1)"), std::string::npos) << rivo.LastError();
}

// The card is asked for first, as every card method does; a value the block
// cannot hold is then refused before any key or block step.
TEST_F(CardMethodsWithFakeReader, RefusedValuesWriteNothing) {
  cards::ScopedReaderFunctions reader(kAll);
  const struct {
    int32_t type;
    const char* money;
    int32_t number;
    const char* named;
    // clang-format off
  } cases[] = {
      {256, "1", 1, "cardType"},         {-1, "1", 1, "cardType"},          {1, "abc", 1, "cardMoney"},
      {1, "", 1, "cardMoney"},           {1, "167772.16", 1, "cardMoney"}, {1, "-1", 1, "cardMoney"},
      {1, "1", 16777216, "cardNo"},      {1, "1", -1, "cardNo"},
  };
  // clang-format on
  for (const auto& c : cases) {
    // The counter is reset for each case. A count of exactly 1 proves that only the serial query
    // ran, and rfind(x, 0) == 0 checks that LastError begins with the parameter's name.
    g_reader.calls = 0;
    EXPECT_EQ(rivo.CretaeUserCard(c.type, c.money, c.number), -1) << c.named;
    EXPECT_EQ(g_reader.calls, 1) << c.named << ": the card query only";
    EXPECT_EQ(g_reader.stored, (std::array<uint8_t, 16>{})) << c.named;
    EXPECT_EQ(rivo.LastError().rfind(c.named, 0), 0u) << rivo.LastError();
  }
  EXPECT_TRUE(critical.empty());
}

// With no card on the reader, "no card" is the answer whatever the arguments.
TEST_F(CardMethodsWithFakeReader, NoCardComesBeforeARefusedValue) {
  cards::ScopedReaderFunctions reader(kAll);
  g_reader.present = false;
  // Each of these three calls carries a value that would be refused; -2 still wins because the
  // card is asked for first.
  EXPECT_EQ(rivo.CretaeUserCard(1, "not a number", 5), -2);
  EXPECT_EQ(rivo.CretaeUserCard(300, "1", 5), -2);
  EXPECT_EQ(rivo.CretaeUserCard(1, "1", -5), -2);
  EXPECT_NE(rivo.LastError().find("no card"), std::string::npos) << rivo.LastError();
}

// A block whose check bytes match is read whatever bytes 1 to 3 hold.
TEST_F(CardMethodsWithFakeReader, ReadsABlockOfAnotherProgramOfTheFamily) {
  cards::ScopedReaderFunctions reader(kAll);
  cards::CardBlock plain{};
  // The second argument puts another value in bytes 1 to 3, where this program's own blocks carry
  // 124; 1250 hundredths must read back as "12.5".
  ASSERT_EQ(cards::BuildCardBlock(4, 0x0A0B0C, 1250, 77, plain, 0), 0);
  cards::ScrambleCardBlock(plain, g_reader.stored);
  int32_t type = -7;
  std::string money = "keep";
  int32_t number = -8;
  ASSERT_EQ(rivo.ReadUserCard(type, money, number), 0) << rivo.LastError();
  EXPECT_EQ(type, 4);
  EXPECT_EQ(money, "12.5");
  EXPECT_EQ(number, 77);

  // Once the stored block is damaged, the read gives -1 and the outputs keep the values from the
  // read before.
  g_reader.stored[14] ^= 0xFF;  // the check-byte refusal stays
  EXPECT_EQ(rivo.ReadUserCard(type, money, number), -1);
  EXPECT_EQ(type, 4);
  EXPECT_EQ(money, "12.5");
  EXPECT_EQ(number, 77);
}

// A failed read returns the reader's code itself (9 here), not -1, and leaves every output
// untouched.
TEST_F(CardMethodsWithFakeReader, ReaderCodeOfAFailedReadIsReturnedOutputsUntouched) {
  cards::ScopedReaderFunctions reader(kAll);
  ASSERT_EQ(rivo.CretaeUserCard(1, "12.34", 5678), 0);
  g_reader.read_result = 9;
  int32_t type = -7;
  std::string money = "keep";
  int32_t number = -8;
  EXPECT_EQ(rivo.ReadUserCard(type, money, number), 9);
  EXPECT_EQ(type, -7);
  EXPECT_EQ(money, "keep");
  EXPECT_EQ(number, -8);
}

// A function the library lacks is a run-time error: shown once per call, -1,
// except that a read shows nothing.
TEST_F(CardMethodsWithFakeReader, MissingFunctionIsShownOnceAndFails) {
  {
    // A write with no RFWriteChar gives one critical message, and LastError holds that same text.
    cards::ReaderFunctions no_write = kAll;
    no_write.write_char = nullptr;
    cards::ScopedReaderFunctions reader(no_write);
    EXPECT_EQ(rivo.CretaeUserCard(1, "12.34", 5678), -1);
    ASSERT_EQ(critical.size(), 1u);
    EXPECT_NE(critical[0].find("RFWriteChar"), std::string::npos) << critical[0];
    EXPECT_EQ(rivo.LastError(), critical[0]);
  }
  {
    // IniCard and CretaeUserCard each show one message, which makes two in all; ReadUserCard then
    // fails with -1 and shows none, yet LastError still names the function.
    cards::ReaderFunctions no_load = kAll;
    no_load.load_key = nullptr;
    cards::ScopedReaderFunctions reader(no_load);
    critical.clear();
    EXPECT_EQ(rivo.IniCard(1), -1);
    EXPECT_EQ(rivo.CretaeUserCard(1, "12.34", 5678), -1);
    ASSERT_EQ(critical.size(), 2u);
    EXPECT_NE(critical[1].find("RFLoadKey"), std::string::npos) << critical[1];

    critical.clear();
    int32_t type = -7;
    std::string money = "keep";
    int32_t number = -8;
    EXPECT_EQ(rivo.ReadUserCard(type, money, number), -1);
    EXPECT_TRUE(critical.empty());
    EXPECT_EQ(type, -7);
    EXPECT_EQ(money, "keep");
    EXPECT_EQ(number, -8);
    EXPECT_NE(rivo.LastError().find("RFLoadKey"), std::string::npos) << rivo.LastError();
  }
}

TEST_F(CardMethodsWithFakeReader, NoCardIsMinusTwoBeforeAnyKeyOrBlockStep) {
  cards::ScopedReaderFunctions reader(kAll);
  g_reader.present = false;
  int32_t type = -7;
  std::string money = "keep";
  int32_t number = -8;
  g_reader.calls = 0;
  EXPECT_EQ(rivo.IniCard(1), -2);
  EXPECT_EQ(rivo.CretaeUserCard(1, "12.34", 5678), -2);
  EXPECT_EQ(rivo.ReadUserCard(type, money, number), -2);
  // Three calls in total: the serial query of each method and nothing after it.
  EXPECT_EQ(g_reader.calls, 3);  // one serial-number query each, nothing more
  EXPECT_EQ(type, -7);
  EXPECT_EQ(money, "keep");
  EXPECT_EQ(number, -8);
}

class ReaderLibraryEnvironment : public testing::Test {
 protected:
  // The binding is reset so that the next test loads its library afresh.
  void TearDown() override { cards::ResetReaderBinding(); }

  testkit::ScopedEnv saved_{"RIVO_READER_LIB", ""};
  // Returns the ReaderUnavailable text, or an empty string when the call does not throw.
  static std::string ErrorOfGetGuid() {
    uint32_t serial = 0;
    try {
      cards::ReaderGetGuid(serial);
    } catch (const cards::ReaderUnavailable& e) {
      return e.what();
    }
    return "";
  }
};

// An unset variable and an empty one both fall back to the default library name.
TEST_F(ReaderLibraryEnvironment, DefaultNameAndTheVariable) {
  testkit::UnsetEnv("RIVO_READER_LIB");
  EXPECT_EQ(cards::ReaderLibraryName(), cards::DefaultReaderLibrary());
  testkit::SetEnv("RIVO_READER_LIB", "");
  EXPECT_EQ(cards::ReaderLibraryName(), cards::DefaultReaderLibrary());
  testkit::SetEnv("RIVO_READER_LIB", "/opt/reader/libOther.so");
  EXPECT_EQ(cards::ReaderLibraryName(), "/opt/reader/libOther.so");
}

// The library is bound again when the variable names another one.
TEST_F(ReaderLibraryEnvironment, MissingLibraryThenLibraryWithoutTheFunction) {
  // A path that does not exist fails to load; a library that loads but lacks RFGetGuid fails by
  // name. The second error shows that the binding followed the changed variable.
  testkit::SetEnv("RIVO_READER_LIB", "/nonexistent/libUsbMf010.so");
  const std::string missing = ErrorOfGetGuid();
  EXPECT_NE(missing.find("/nonexistent/libUsbMf010.so cannot be loaded"), std::string::npos) << missing;

  const std::string system_library = testkit::SystemLibraryName();
  testkit::SetEnv("RIVO_READER_LIB", system_library);
  const std::string lacking = ErrorOfGetGuid();
  EXPECT_NE(lacking.find(system_library + " has no function RFGetGuid"), std::string::npos) << lacking;
}

}  // namespace
}  // namespace rivo
