// A site: its serial lines, the machines on each, and how to collect them.
//
// People keep it in a small TOML file they edit by hand:
//
//   # Building A, ground floor
//   [collect]
//   store = "/var/lib/rivo/records.db"   # or "postgresql://collector@dbhost/rivo"
//   delaytime = 5        # seconds a machine may take to answer one request
//   retries = 3          # extra reads of a position before it is reported missing
//   resync = 16          # seconds the line must stay quiet after a failure before its
//                        # replies are trusted again; the default is 3 x delaytime + 1
//   every = "15m"        # a pass, then the next one this long after it started
//                        # ("90s", "1h30m", "1d"); without it: one pass
//   clear = "none"       # after every record of a machine is stored: "none",
//                        # "flags" (ResetRecordFlags) or "all" (each stored record is
//                        # deleted with DeloneRecord, highest position first, so a
//                        # record that comes in meanwhile stays)
//
//   [[line]]
//   name = "A-ground"    # the line's name in the store: the same on every collector PC
//   port = 1             # COM1 (RIVO_COM1 names its device), or: device = "/dev/ttyUSB0",
//                        # or a device server: device = "tcp://10.0.0.5:4001" (raw) or
//                        # device = "rfc2217://10.0.0.5:4002" (the line set from here)
//   baud = 9600
//   generation = "new"   # "new" or "old"; both read records the same way
//   fast = false         # the link's fast exchange mode
//   echo = false         # two-wire RS-485 adapters that echo each request
//   frame_gap_ms = 0     # fast mode's quiet gap; 0 picks it from the baud rate
//   frame_check = "auto" # replies read as frames: "auto", "on" or "off"
//   machines = [1, 2, 3, "10-14"]
//   chargers = [12]      # machines whose records use the charger layout
//
// Every mistake is reported as "FILE:LINE: FIELD: what is wrong" and nothing runs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "control/serial/line_rates.h"

namespace rivo::collect {

// Each line is opened as one of the port numbers 1..255, so a site has at most 255.
inline constexpr std::size_t kMostLines = 255;

enum class Layout { kStandard, kCharger };
enum class ClearMode { kNone, kFlags, kAll };

const char* LayoutName(Layout layout);
const char* ClearModeName(ClearMode mode);
// The mode of that name ("none", "flags", "all"), or nothing.
std::optional<ClearMode> ClearModeNamed(const std::string& name);

struct MachineEntry {
  int number = 0;  // 1..255
  Layout layout = Layout::kStandard;
};

struct LineSpec {
  std::string name;
  int port = 0;        // 1..255; 0 when `device` names the device
  std::string device;  // a device path; empty when `port` is used
  int baud = serial::kDefaultBaud;
  std::string generation = "new";
  bool fast = false;
  bool echo = false;
  int frame_gap_ms = 0;
  // Replies read as frames: "auto" (where the line's replies are frames), "on", "off".
  std::string frame_check = "auto";
  std::vector<MachineEntry> machines;
  int source_line = 0;  // where the line's table starts in the site file (0: command line)
};

struct Site {
  std::string source;  // the file it came from, or "command line"
  std::string store;   // "" until a file or --store sets it
  int delaytime = 5;   // seconds
  int retries = 3;
  double resync = 0;  // seconds; 0: 3 x delaytime + 1
  ClearMode clear = ClearMode::kNone;
  double every = 0;  // seconds from a pass's start to the next one's; 0: one pass
  std::vector<LineSpec> lines;
};

// Seconds the line must stay quiet after a failure: `resync`
// when set, else 3 x `delaytime` + 1.
double ResyncSeconds(double resync, int delaytime);

// Reads a site file. On a mistake returns nothing and sets `error` to one line
// naming the file, the line in it and the field.
std::optional<Site> LoadSite(const std::string& path, std::string& error);

// Parses "1-3,7" or "5": numbers 1..255, sorted, each once.
std::optional<std::vector<int>> ParseMachineNumbers(const std::string& text, std::string& error);

// "holds a control character (U+0000)" for text no name or path may hold, else "".
std::string ControlCharacterIn(const std::string& text);

// What is wrong with a site as a whole (no lines or too many, a name or a device
// twice, a control character in a name, a setting this build cannot honour) as "SOURCE[:LINE]: ...", or "" when it can
// run.
std::string CheckSite(const Site& site);

}  // namespace rivo::collect
