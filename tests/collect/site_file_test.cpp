// A site file with a mistake gets one message naming the file, the line in it and the
// field, and yields no site; a good one reads as written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "collect/site.h"

namespace rivo::testkit {
namespace {

class SiteFile : public ::testing::Test {
 protected:
  std::string Write(const std::string& text) {
    std::ofstream(path_) << text;
    return path_;
  }
  void TearDown() override { std::filesystem::remove(path_); }
  std::string path_ =
      (std::filesystem::temp_directory_path() / ("site-" + std::to_string(getpid()) + ".toml")).string();
};

TEST_F(SiteFile, AGoodFileReadsAsWritten) {
  const auto path = Write(R"(# two lines
[collect]
store = "postgresql://collector@db/rivo"
delaytime = 3
retries = 1
resync = 12
clear = "flags"

[[line]]
name = "A"
port = 2
baud = 19200
generation = "old"
frame_check = "off"
machines = [1, "3-5", 9]
chargers = "4,9"

[[line]]
name = "B"
device = "/dev/ttyUSB0"
machines = "7"

[[line]]
name = "C"
device = "rfc2217://line-c.campus.example:4002"
machines = [8]
)");
  std::string error;
  const auto site = collect::LoadSite(path, error);
  ASSERT_TRUE(site) << error;
  EXPECT_EQ(site->store, "postgresql://collector@db/rivo");
  EXPECT_EQ(site->delaytime, 3);
  EXPECT_EQ(site->retries, 1);
  EXPECT_EQ(site->clear, collect::ClearMode::kFlags);
  ASSERT_EQ(site->lines.size(), 3u);
  EXPECT_EQ(site->lines[2].device, "rfc2217://line-c.campus.example:4002");
  const collect::LineSpec& a = site->lines[0];
  EXPECT_EQ(a.port, 2);
  EXPECT_EQ(a.baud, 19200);
  EXPECT_EQ(a.generation, "old");
  EXPECT_EQ(a.frame_check, "off");
  EXPECT_EQ(site->lines[1].frame_check, "auto") << "the default";
  EXPECT_EQ(site->resync, 12);
  std::vector<int> numbers, chargers;
  for (const auto& m : a.machines) {
    numbers.push_back(m.number);
    if (m.layout == collect::Layout::kCharger) chargers.push_back(m.number);
  }
  EXPECT_EQ(numbers, (std::vector<int>{1, 3, 4, 5, 9}));
  EXPECT_EQ(chargers, (std::vector<int>{4, 9}));
  EXPECT_EQ(site->lines[1].device, "/dev/ttyUSB0");
  EXPECT_EQ(site->lines[1].baud, 9600);
  EXPECT_EQ(site->lines[1].machines.size(), 1u);
}

struct Mistake {
  const char* name;
  std::string file;
  std::string says;  // after "PATH:"
};

const char kLineA[] = "[[line]]\nname = \"A\"\nport = 1\nmachines = [1, 2]\n";

TEST_F(SiteFile, EachMistakeIsNamedByLineAndField) {
  const std::string a = kLineA;
  // clang-format off
  const Mistake cases[] = {
      {"syntax", "[[line]]\nname = \"A\nport = 1\n", "2: syntax:"},
      {"unknown field", a + "speed = 9600\n", "5: line[1].speed: unknown field"},
      {"machine out of range", "[[line]]\nname = \"A\"\nport = 1\nmachines = [1, 256]\n",
       "4: line[1].machines: 256 is outside 1..255"},
      {"bad range text", "[[line]]\nname = \"A\"\nport = 1\nmachines = \"1-x\"\n", "4: line[1].machines: \"1-x\""},
      {"machine twice", "[[line]]\nname = \"A\"\nport = 1\nmachines = [1, \"1-3\"]\n",
       "4: line[1].machines: machine 1 is listed twice"},
      {"port as text", "[[line]]\nname = \"A\"\nport = \"COM1\"\nmachines = [1]\n",
       "3: line[1].port: must be a whole number"},
      {"no port or device", "[[line]]\nname = \"A\"\nmachines = [1]\n", "1: line[1].port: is missing"},
      {"no machines", "[[line]]\nname = \"A\"\nport = 1\n", "1: line[1].machines: is missing"},
      {"charger not on the line", a + "chargers = [3]\n",
       "5: line[1].chargers: machine 3 is not in this line's machines"},
      {"clear mode", "[collect]\nclear = \"everything\"\n" + a,
       "2: collect.clear: \"everything\" is not one of"},
      {"delaytime", "[collect]\ndelaytime = 0\n" + a, "2: collect.delaytime: 0 is outside 1..600"},
      {"no lines", "[collect]\nretries = 2\n", "1: line: no [[line]] table"},
      {"same name twice", a + a, "5: line \"A\": name: another line has this name"},
      {"same port twice", a + "[[line]]\nname = \"B\"\nport = 1\nmachines = [3]\n",
       "5: line \"B\": port: another line uses COM1"},
      {"gap without fast mode", a + "frame_gap_ms = 5\n", "1: line \"A\": frame_gap_ms: only used with fast = true"},
      {"frame check", a + "frame_check = \"yes\"\n", "5: line[1].frame_check: \"yes\" is not one of"},
      {"resync", "[collect]\nresync = 0\n" + a, "2: collect.resync: 0 is outside 1..3600"},
      {"address without port", "[[line]]\nname = \"A\"\ndevice = \"tcp://10.0.0.5\"\nmachines = [1]\n",
       "3: line[1].device: no port: write tcp://HOST:PORT"},
      {"address port 0", "[[line]]\nname = \"A\"\ndevice = \"rfc2217://10.0.0.5:0\"\nmachines = [1]\n",
       "3: line[1].device: port 0 is outside 1..65535"},
      {"address port too high", "[[line]]\nname = \"A\"\ndevice = \"tcp://10.0.0.5:65536\"\nmachines = [1]\n",
       "3: line[1].device: port 65536 is outside 1..65535"},
      {"address without host", "[[line]]\nname = \"A\"\ndevice = \"tcp://:4001\"\nmachines = [1]\n",
       "3: line[1].device: no host: write tcp://HOST:PORT"},
      {"address with a space", "[[line]]\nname = \"A\"\ndevice = \"tcp://10.0.0.5 :4001\"\nmachines = [1]\n",
       "3: line[1].device: a space in the address: write tcp://HOST:PORT"},
      {"unknown scheme", "[[line]]\nname = \"A\"\ndevice = \"ssh://10.0.0.5:22\"\nmachines = [1]\n",
       "3: line[1].device: unknown scheme \"ssh\""},
  };
  // clang-format on
  for (const Mistake& m : cases) {
    std::string error;
    EXPECT_FALSE(collect::LoadSite(Write(m.file), error)) << m.name;
    EXPECT_EQ(error.rfind(path_ + ":" + m.says, 0), 0u) << m.name << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << m.name << ": one line: " << error;
  }
}

TEST_F(SiteFile, AMissingFileSaysSo) {
  std::string error;
  EXPECT_FALSE(collect::LoadSite("/nonexistent/site.toml", error));
  EXPECT_EQ(error.rfind("/nonexistent/site.toml: ", 0), 0u) << error;
}

}  // namespace
}  // namespace rivo::testkit
