// A site file with a mistake gets one message naming the file, the line in it and the
// field, and yields no site; a good one reads as written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "collect/interval.h"
#include "collect/site.h"

namespace rivo::testkit {
namespace {

// Each test writes its text to one temporary .toml file named after the process id, and TearDown
// deletes it.
class SiteFile : public ::testing::Test {
 protected:
  std::string Write(const std::string& text) {
    // Every Write truncates and rewrites the same path, so the looped cases reuse one file.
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
every = "1h30m"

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
  // The checks show what LoadSite converts: "1h30m" becomes 5400 seconds, a machine list mixing
  // numbers and a "3-5" range expands, the text "4,9" names chargers, and line B gets baud 9600
  // and frame_check "auto" by default.
  std::string error;
  const auto site = collect::LoadSite(path, error);
  ASSERT_TRUE(site) << error;
  EXPECT_EQ(site->store, "postgresql://collector@db/rivo");
  EXPECT_EQ(site->delaytime, 3);
  EXPECT_EQ(site->retries, 1);
  EXPECT_EQ(site->clear, collect::ClearMode::kFlags);
  // 1h30m is 3600 + 1800 = 5400 seconds.
  EXPECT_EQ(site->every, 5400);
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
  // [1, "3-5", 9] expands the range in place: 1, then 3, 4 and 5, then 9.
  EXPECT_EQ(numbers, (std::vector<int>{1, 3, 4, 5, 9}));
  EXPECT_EQ(chargers, (std::vector<int>{4, 9}));
  EXPECT_EQ(site->lines[1].device, "/dev/ttyUSB0");
  EXPECT_EQ(site->lines[1].baud, 9600);
  EXPECT_EQ(site->lines[1].machines.size(), 1u);
}

// says is matched as a prefix right after the path and a colon, so it starts with the source line
// number, then the field path and the message.
struct Mistake {
  const char* name;
  std::string file;
  std::string says;  // after "PATH:"
};

const char kLineA[] = "[[line]]\nname = \"A\"\nport = 1\nmachines = [1, 2]\n";

// A bad value names the line of its field. A missing field, or a check across fields such as a gap
// without fast mode, names the line of its [[line]] header. A clash with an earlier line (same
// name, same port) names the second table's header.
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
      {"every without a unit", "[collect]\nevery = \"15\"\n" + a,
       "2: collect.every: \"15\" needs a unit: s, m, h or d (\"15m\")"},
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
    // rfind at position 0 only passes when the message begins with the path, a colon and the
    // expected text; whatever follows is not checked.
    EXPECT_EQ(error.rfind(path_ + ":" + m.says, 0), 0u) << m.name << ": " << error;
    // The message must fit on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << m.name << ": one line: " << error;
  }
}

// Builds deep nesting and large files for the cases below.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Text the TOML parser would crash on (stack overflow), spend minutes on, or that no
// site needs is refused before it is parsed, with the line named.
TEST_F(SiteFile, HostileTextIsRefusedBeforeItIsParsed) {
  const std::string a = kLineA;
  // parts is "a" followed by 19,999 ".a", giving a dotted key of 20,000 parts.
  std::string parts = "a";
  for (int i = 1; i < 20000; ++i) parts += ".a";
  std::string lines;
  for (int i = 1; i <= 256; ++i) {
    lines += "[[line]]\nname = \"L" + std::to_string(i) + "\"\ndevice = \"/dev/x" + std::to_string(i) +
             "\"\nmachines = [1]\n";
  }
  // clang-format off
  const Mistake cases[] = {
      {"arrays 10,000 deep", a + "# [[[[\nx = " + Repeat("[", 10000) + Repeat("]", 10000) + "\n",
       "6: arrays and tables nested more than 16 deep: too much for a site file"},
      {"inline tables 10,000 deep", "\n\nx = " + Repeat("{a=", 10000) + "1" + Repeat("}", 10000) + "\n" + a,
       "3: arrays and tables nested more than 16 deep"},
      {"a header of 20,000 parts", a + "[" + parts + "]\n", "5: a dotted key of more than 16 parts"},
      {"an array table header of 20,000 parts", "[[" + parts + "]]\n", "1: a dotted key of more than 16 parts"},
      {"a dotted key of 20,000 parts", a + parts + " = 1\n", "5: a dotted key of more than 16 parts"},
      {"a dotted key in an inline table", "x = [{b = 1}, {" + parts + " = 1}]\n",
       "1: a dotted key of more than 16 parts"},
      {"a file of over a megabyte", Repeat(a + "# " + std::string(1000, 'x') + "\n", 1100),
       " is larger than 1048576 bytes"},
      {"256 lines", lines, "1021: line[256]: a site has at most 255 lines"},
      {"a NUL in a line name", "[[line]]\nname = \"A\\u0000B\"\nport = 1\nmachines = [1]\n",
       "2: line[1].name: holds a control character (U+0000)"},
      {"a newline in a device", "[[line]]\nname = \"A\"\ndevice = \"/dev/x\\n\"\nmachines = [1]\n",
       "3: line[1].device: holds a control character (U+000A)"},
  };
  // clang-format on
  for (const Mistake& m : cases) {
    // The size case names no line, so its text follows the path and colon directly: 1100 chunks of
    // 1050 bytes (47 for kLineA, 1003 for the comment line) make 1,155,000 bytes, above 1048576.
    std::string error;
    EXPECT_FALSE(collect::LoadSite(Write(m.file), error)) << m.name;
    // Failure output is cut to the first 300 characters of the error.
    EXPECT_EQ(error.rfind(path_ + ":" + m.says, 0), 0u) << m.name << ": " << error.substr(0, 300);
  }
}

// Brackets, braces, dots and hashes inside strings and comments are text: they
// neither nest nor make a key dotted, so a file that uses them reads as written.
TEST_F(SiteFile, BracketsAndDotsInStringsAndCommentsAreText) {
  // quoted is "[{.#" repeated 40 times: 160 brackets, braces, dots and hashes, well past the
  // limits of 16 if they were counted.
  const std::string quoted = Repeat("[{.#", 40);
  const std::string file = "# " + Repeat("[[[{{{...", 40) + "\n" +
                           "[collect]\n"
                           "store = '/var/lib/" +
                           quoted +
                           "'\n"
                           "[[line]]\n"
                           "name = \"\"\"A\\\n  " +
                           quoted +
                           "\\\"\"\"\"\n"
                           "\"device\" = \"/dev/" +
                           quoted +
                           "\"\n"
                           "machines = [1, # [[[[[[[[[[[[[[[[[[[[[[\n  \"2-3\"]\n"
                           "chargers = '''3'''\n"
                           "[[line]]\n"
                           "name = 'B'\n"
                           "port = 2\n"
                           "machines = \"1\"\n";
  std::string error;
  const auto site = collect::LoadSite(Write(file), error);
  ASSERT_TRUE(site) << error;
  EXPECT_EQ(site->store, "/var/lib/" + quoted);
  ASSERT_EQ(site->lines.size(), 2u);
  EXPECT_EQ(site->lines[0].name, "A" + quoted + "\"");
  EXPECT_EQ(site->lines[0].device, "/dev/" + quoted);
  EXPECT_EQ(site->lines[0].machines.size(), 3u);
  // Line B's header is the 11th source line, counted through the two-line name and the two-line
  // machines array.
  EXPECT_EQ(site->lines[1].source_line, 11) << "lines are counted through multi-line strings";
}

// Only a regular file is read: a FIFO would block the collector for good and a
// directory is no site file.
TEST_F(SiteFile, OnlyARegularFileIsRead) {
  // A directory and a FIFO inside it stand beside the temporary file; /dev/null is the device
  // case.
  const std::filesystem::path dir = path_ + ".d";
  std::filesystem::create_directory(dir);
  const std::string fifo = (dir / "fifo").string();
  // Mode 0600 gives the FIFO read and write access for the owner only.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {
      {dir.string(), "is a directory, not a site file"},
      {fifo, "is not a regular file (a FIFO, a socket or a device), not a site file"},
      {"/dev/null", "is not a regular file (a FIFO, a socket or a device), not a site file"},
  };
  for (const auto& [path, says] : cases) {
    std::string error;
    EXPECT_FALSE(collect::LoadSite(path, error)) << path;
    // These messages are compared whole, not only by prefix.
    EXPECT_EQ(error, path + ": " + says);
  }
  // remove_all deletes the FIFO together with the directory.
  std::filesystem::remove_all(dir);
}

// "2h0m5s" is 7200 + 0 + 5 = 7205 and "7d" is the upper bound of 604800. Units out of order
// ("30m1h") or given twice ("1m1m") are refused, as are 0s and 8d, which fall outside 1s..7d, and
// a count too large to hold.
TEST(CollectionInterval, ReadsAsWrittenOrSaysWhatIsWrong) {
  const std::pair<const char*, double> good[] = {{"90s", 90},    {"15m", 900}, {"1h30m", 5400}, {"1d", 86400},
                                                 {"7d", 604800}, {"1s", 1},    {"2h0m5s", 7205}};
  for (const auto& [text, seconds] : good) {
    std::string error;
    EXPECT_EQ(collect::ParseInterval(text, error), seconds) << text << ": " << error;
  }
  const std::pair<const char*, const char*> bad[] = {
      {"15", "needs a unit"},       {"", "is not an interval"},      {"15x", "is not an interval"},
      {"m", "is not an interval"},  {"30m1h", "is not an interval"}, {"1m1m", "is not an interval"},
      {"0s", "is outside 1s..7d"},  {"8d", "is outside 1s..7d"},     {"99999999999999999999d", "is not an interval"},
      {"-5m", "is not an interval"}};
  for (const auto& [text, says] : bad) {
    std::string error;
    EXPECT_FALSE(collect::ParseInterval(text, error)) << text;
    EXPECT_NE(error.find(says), std::string::npos) << text << ": " << error;
  }
  // IntervalText writes 5400 back as "1h30m"; a fraction of a second is written in seconds, so 0.5
  // becomes "0.5s".
  EXPECT_EQ(collect::IntervalText(5400), "1h30m");
  EXPECT_EQ(collect::IntervalText(0.5), "0.5s");
}

TEST_F(SiteFile, AMissingFileSaysSo) {
  std::string error;
  EXPECT_FALSE(collect::LoadSite("/nonexistent/site.toml", error));
  // Only the prefix, the path and ": ", is fixed; the rest of the message is not checked.
  EXPECT_EQ(error.rfind("/nonexistent/site.toml: ", 0), 0u) << error;
}

}  // namespace
}  // namespace rivo::testkit
