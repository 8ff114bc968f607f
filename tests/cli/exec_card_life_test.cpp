// A user card's whole life through `rivo exec`, on the virtual reader.
#if defined(RIVO_TEST_READER_LIB) && defined(RIVO_TEST_VCARD_PROGRAM)

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/exec_runner.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Each test gets a fresh temporary folder that holds the card image; env_ points both the vcard
// program and rivo exec at the virtual reader library and that image.
class CardLife : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/rivo-card-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    env_ = "RIVO_READER_LIB=" + std::string(RIVO_TEST_READER_LIB) + " RIVO_VCARD=" + Image();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Image() const { return dir_ + "/card.json"; }
  // Puts a card with this uid into the image through the vcard program's place command, and fails
  // the test on a nonzero exit.
  void Place(const std::string& uid) {
    ASSERT_EQ(std::system((env_ + " " + RIVO_TEST_VCARD_PROGRAM + " place --uid " + uid + " >/dev/null").c_str()), 0);
  }
  std::string ImageBytes() const {
    std::ifstream in(Image());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<json> Exec(const std::string& lines) {
    return rivo::testkit::RunExec(RIVO_CLI_PROGRAM, env_, dir_, lines);
  }

  std::string dir_, env_;
};

TEST_F(CardLife, KeyIssueReadRekey) {
  // Both uids share one fixture and one image, and each runs the whole sequence right after its
  // own Place.
  for (const char* uid : {"0000ABCD", "DEADBEEF"}) {
    SCOPED_TRACE(uid);
    Place(uid);
    // The image as placed, kept to check byte for byte that a refused issue wrote nothing.
    const std::string fresh = ImageBytes();
    auto r = Exec("[\"CretaeUserCard\",1,\"12.34\",5678]\n");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]["result"], -1) << "an un-keyed card cannot be issued";
    EXPECT_EQ(ImageBytes(), fresh) << "and nothing was written to it";

    // The card is issued and read back, then read again after IniCard 2 and IniCard 1, so the
    // issued data must survive that switch.
    r = Exec(
        "[\"IniCard\",1]\n[\"CretaeUserCard\",1,\"12.34\",5678]\n[\"ReadUserCard\",0,\"\",0]\n"
        "[\"IniCard\",2]\n[\"IniCard\",1]\n[\"ReadUserCard\",0,\"\",0]\n");
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0]["result"], 0);
    EXPECT_EQ(r[1]["result"], 0);
    EXPECT_EQ(r[2]["result"], 0);
    EXPECT_EQ(r[2]["args"], json::parse(R"([1, "12.34", 5678])"));
    EXPECT_EQ(r[3]["result"], 0);
    EXPECT_EQ(r[4]["result"], 0);
    EXPECT_EQ(r[5]["result"], 0);
    EXPECT_EQ(r[5]["args"], json::parse(R"([1, "12.34", 5678])"));
  }
}

// No Place here, so no image exists: every call returns -2, and ReadUserCard's outputs come back
// exactly as they were passed.
TEST_F(CardLife, NoCardLeavesTheOutputsAlone) {
  auto r = Exec("[\"IniCard\",1]\n[\"CretaeUserCard\",1,\"1\",1]\n[\"ReadUserCard\",7,\"x\",9]\n");
  ASSERT_EQ(r.size(), 3u);
  for (const auto& line : r) EXPECT_EQ(line["result"], -2);
  EXPECT_EQ(r[2]["args"], json::parse(R"([7, "x", 9])"));
}

}  // namespace

#endif
