// A user card's whole life through `rivo exec` with the PC/SC reader library:
// the control, the library, pcscd, vpcd and the virtual card, all real.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "control/cards/block_scrambling.h"
#include "control/cards/card_block.h"
#include "tests/readers/pcsc/pcsc_fixture.h"
#include "tests/support/exec_runner.h"

namespace rivo {
namespace {

using nlohmann::json;
using testkit::PcscTest;
constexpr int kSector = 15;
constexpr int kBlock = 60;

class ExecWithPcsc : public PcscTest {
 protected:
  // Runs `rivo exec` on the calls (one JSON array a line); `env` goes before it.
  std::vector<json> Exec(const std::string& calls, const std::string& env = "") {
    return testkit::RunExec(RIVO_CLI_PROGRAM, env, folder, calls);
  }

  static cards::CardBlock Scrambled(int type, int amount, int number) {
    cards::CardBlock plain{}, scrambled{};
    cards::BuildCardBlock(type, 124, amount, number, plain, 0);
    cards::ScrambleCardBlock(plain, scrambled);
    return scrambled;
  }
};

TEST_F(ExecWithPcsc, KeyIssueReadRekey) {
  for (const uint32_t uid : {0x0000ABCDu, 0xDEADBEEFu}) {
    SCOPED_TRACE(uid);
    const std::string image = MakeImage("card", uid);
    Place(image);
    const std::string fresh = Bytes(image);

    // Not yet keyed for this system: the card key is refused, nothing is written.
    auto r = Exec("[\"CretaeUserCard\",1,\"12.34\",5678]\n[\"LastError\"]\n");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0]["result"], -1);
    EXPECT_NE(r[1]["result"].get<std::string>().find("the card refused the block read or write"), std::string::npos)
        << r[1];
    EXPECT_EQ(Bytes(image), fresh);

    r = Exec(
        "[\"IniCard\",1]\n[\"CretaeUserCard\",1,\"12.34\",5678]\n[\"ReadUserCard\",0,\"\",0]\n"
        "[\"IniCard\",2]\n[\"IniCard\",1]\n[\"ReadUserCard\",0,\"\",0]\n[\"IniCard\",1]\n[\"LastError\"]\n");
    ASSERT_EQ(r.size(), 8u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(r[i]["result"], 0) << i << ": " << r[i];
    EXPECT_EQ(r[2]["args"], json::parse(R"([1, "12.34", 5678])"));
    EXPECT_EQ(r[5]["args"], json::parse(R"([1, "12.34", 5678])"));
    // Keyed already: the transport key is refused, and the control says so.
    EXPECT_EQ(r[6]["result"], -1);
    EXPECT_NE(r[7]["result"].get<std::string>().find("reader code"), std::string::npos) << r[7];

    const vcard::MifareCard card = Load(image);
    EXPECT_EQ(card.KeyA(kSector), CardKeyOf(uid));
    EXPECT_EQ(card.RawBlock(kBlock), Scrambled(1, 1234, 5678));
    for (int sector = 0; sector < kSector; ++sector) EXPECT_EQ(card.KeyA(sector), TransportKey()) << sector;
  }
}

TEST_F(ExecWithPcsc, NoCardNoServiceAndOtherCardsLeaveOutputsAlone) {
  struct Case {
    const char* name;
    std::string env;
    std::vector<std::string> card;  // options of the virtual card; none: no card
    const char* text;               // what LastError says
  };
  const std::string image = MakeImage("card", 0x31415926, true);
  const std::vector<Case> cases = {
      {"no card", "", {}, "no card on the reader"},
      {"no pcscd", "PCSCLITE_CSOCK_NAME=" + folder + "/no-such-socket", {"--image", image}, "pcscd"},
      {"no such reader", "RIVO_PCSC_READER=Nowhere", {"--image", image}, "no card reader found"},
      {"not a Mifare card", "", {"--image", image, "--atr", "3B8180018080"}, "not a Mifare Classic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.card.empty()) {
      ASSERT_TRUE(stack->RemoveCard());
    } else {
      Place(c.card[1], std::vector<std::string>(c.card.begin() + 2, c.card.end()));
    }
    const std::string before = Bytes(image);
    const auto r = Exec(
        "[\"IniCard\",1]\n[\"LastError\"]\n[\"CretaeUserCard\",1,\"1\",1]\n[\"ReadUserCard\",7,\"x\",9]\n"
        "[\"LastError\"]\n",
        c.env);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0]["result"], -2);
    EXPECT_EQ(r[2]["result"], -2);
    EXPECT_EQ(r[3]["result"], -2);
    EXPECT_EQ(r[3]["args"], json::parse(R"([7, "x", 9])"));
    for (const int i : {1, 4}) {
      EXPECT_NE(r[i]["result"].get<std::string>().find(c.text), std::string::npos) << r[i];
    }
    EXPECT_EQ(Bytes(image), before);
  }
}

// The card leaves the reader part way through an issue (and, when replaced,
// another card takes its place): the block on the card is the old one or the new
// one whole, a success means the new one, and the card that arrives is never
// written. An issue sends 9 commands: the serial number (1), again for the key
// load (2), the key load's serial check, key and authentication (3-5), the
// write's serial check and the write (6-7), the read-back (8-9).
class ExecCardLeaves : public ExecWithPcsc, public testing::WithParamInterface<bool> {};

TEST_P(ExecCardLeaves, MidIssue) {
  const bool replaced = GetParam();
  // Before anything, after the selection, between key and authentication, with
  // the write unanswered, after the write, and after the whole issue.
  for (const int after : {0, 2, 4, 6, 7, 9}) {
    SCOPED_TRACE((replaced ? "replaced after " : "removed after ") + std::to_string(after));
    const std::string image = MakeImage("card", 0x600DCA4D, true);
    const std::string other = MakeImage("other", 0x0DDBA11, true);
    {
      vcard::MifareCard card = Load(image);
      card.SetRawBlock(kBlock, Scrambled(2, 500, 42));
      Save(image, card);
    }
    const std::string other_before = Bytes(other);
    std::vector<std::string> options = {"--remove-after", std::to_string(after)};
    if (replaced) options.insert(options.end(), {"--replace-with", other});
    Place(image, options);

    const auto r = Exec("[\"CretaeUserCard\",1,\"12.34\",5678]\n");
    ASSERT_EQ(r.size(), 1u);
    const vcard::Block block = Load(image).RawBlock(kBlock);
    const bool old_block = block == Scrambled(2, 500, 42), new_block = block == Scrambled(1, 1234, 5678);
    EXPECT_TRUE(old_block || new_block);
    if (r[0]["result"] == 0) {
      EXPECT_TRUE(new_block);
    }
    if (after < 9) {
      EXPECT_NE(r[0]["result"], 0) << "the card left before the issue was done";
    }
    EXPECT_EQ(Load(image).KeyA(kSector), CardKeyOf(0x600DCA4D));
    EXPECT_EQ(Bytes(other), other_before);
    ASSERT_TRUE(stack->RemoveCard());
  }
}

INSTANTIATE_TEST_SUITE_P(RemovedOrReplaced, ExecCardLeaves, testing::Bool());

}  // namespace
}  // namespace rivo
