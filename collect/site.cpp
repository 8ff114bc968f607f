/*
 * Turns a hand-edited TOML site file into a Site, or into one error line naming the file, the line
 * in it and the field. LoadSite reads the text and checks its size and shape before toml11 parses
 * it, then walks the tree with ReadCollect and ReadLine. Every field check reports through Fail,
 * which throws a SiteError that LoadSite catches and formats. Once every table is read, CheckSite
 * judges the lines together. The name and mode conversions, the machine-range parser and the
 * control-character test are public and also serve callers outside this file.
 */
#include "collect/site.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>
#include <sstream>

#include <toml.hpp>

#include "collect/interval.h"
#include "collect/link_settings.h"
#include "collect/site_text.h"
#include "control/serial/network_address.h"

namespace rivo::collect {
namespace {

// A mistake found in the file: where, which field, what.
struct SiteError {
  // The file line of the offending value as toml11 located it, counted from 1.
  int line;
  std::string field;
  std::string what;
};

int LineOf(const toml::value& v) { return static_cast<int>(v.location().line()); }

// Every check here reports through this throw, so the first mistake found ends the read and
// unwinds to LoadSite's catch.
[[noreturn]] void Fail(const toml::value& v, const std::string& field, const std::string& what) {
  throw SiteError{LineOf(v), field, what};
}

// Names the wrong kind of value in messages through toml11's stream output of its type.
std::string TypeName(const toml::value& v) {
  std::ostringstream out;
  out << v.type();
  return out.str();
}

// Both bounds are inclusive: with 1..255, values 1 and 255 pass while 0 and 256 fail.
int64_t Integer(const toml::value& v, const std::string& field, int64_t lo, int64_t hi) {
  if (!v.is_integer()) Fail(v, field, "must be a whole number, not " + TypeName(v));
  const int64_t n = v.as_integer();
  if (n < lo || n > hi) {
    Fail(v, field, std::to_string(n) + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
  }
  return n;
}

std::string Text(const toml::value& v, const std::string& field) {
  if (!v.is_string()) Fail(v, field, "must be text in double quotes, not " + TypeName(v));
  const std::string& text = v.as_string().str;
  // ControlCharacterIn returns "" for acceptable text, so any non-empty result is the reason to
  // fail.
  if (const std::string why = ControlCharacterIn(text); !why.empty()) Fail(v, field, why);
  return text;
}

bool Flag(const toml::value& v, const std::string& field) {
  if (!v.is_boolean()) Fail(v, field, "must be true or false, not " + TypeName(v));
  return v.as_boolean();
}

// [1, 2, "5-9"] or "1-3,7".
std::vector<int> Numbers(const toml::value& v, const std::string& field) {
  // Array items may mix integers and range texts and are appended in file order. Each range comes
  // back sorted, but the list as a whole is not: [3, "1-2"] gives 3, 1, 2.
  std::vector<int> out;
  auto add_text = [&](const toml::value& item) {
    std::string error;
    auto numbers = ParseMachineNumbers(item.as_string().str, error);
    // add_text is called only for string values, so as_string always finds a string here.
    if (!numbers) Fail(item, field, error);
    out.insert(out.end(), numbers->begin(), numbers->end());
  };
  if (v.is_string()) {
    add_text(v);
  } else if (v.is_array()) {
    for (const toml::value& item : v.as_array()) {
      if (item.is_integer()) {
        out.push_back(static_cast<int>(Integer(item, field, 1, 255)));
      } else if (item.is_string()) {
        add_text(item);
      } else {
        Fail(item, field, "a machine is a number 1..255 or a range text like \"1-4\", not " + TypeName(item));
      }
    }
  } else {
    Fail(v, field, "must be a list like [1, 2, \"5-9\"] or a text like \"1-3,7\"");
  }
  // ParseMachineNumbers sees one text at a time, so repeats across items are caught here. For
  // example, [2, "1-3"] fails on machine 2, and the error points at the whole value rather than
  // the item.
  std::set<int> seen;
  for (int n : out) {
    if (!seen.insert(n).second) Fail(v, field, "machine " + std::to_string(n) + " is listed twice");
  }
  return out;
}

// A key outside `known` is an error rather than being ignored, so a misspelt field cannot pass
// unnoticed. `where` prefixes the key in the message ("line[2].bauds"), and the message lists
// every known key.
void CheckKeys(const toml::value& table, const std::string& where, std::initializer_list<const char*> known) {
  for (const auto& [key, value] : table.as_table()) {
    if (std::none_of(known.begin(), known.end(), [&](const char* k) { return key == k; })) {
      std::string list;
      for (const char* k : known) list += (list.empty() ? "" : ", ") + std::string(k);
      Fail(value, where + key, "unknown field (known here: " + list + ")");
    }
  }
}

// Fields absent from [collect] keep Site's defaults. Each present field is checked and bounded on
// its own.
void ReadCollect(const toml::value& t, Site& site) {
  if (!t.is_table()) Fail(t, "collect", "must be a table: [collect]");
  CheckKeys(t, "collect.", {"store", "delaytime", "retries", "resync", "clear", "every"});
  for (const auto& [key, v] : t.as_table()) {
    const std::string field = "collect." + key;
    if (key == "store") {
      site.store = Text(v, field);
      if (site.store.empty()) Fail(v, field, "is empty");
    } else if (key == "delaytime") {
      site.delaytime = static_cast<int>(Integer(v, field, 1, 600));
    } else if (key == "retries") {
      site.retries = static_cast<int>(Integer(v, field, 0, 100));
    } else if (key == "resync") {
      // The lower bound of 1 means a file cannot write the 0 that tells ResyncSeconds to derive
      // the value. Leaving the key out keeps that 0.
      site.resync = static_cast<double>(Integer(v, field, 1, 3600));
    } else if (key == "clear") {
      const std::string mode = Text(v, field);
      const std::optional<ClearMode> named = ClearModeNamed(mode);
      if (!named) Fail(v, field, "\"" + mode + "\" is not one of \"none\", \"flags\", \"all\"");
      site.clear = *named;
    } else if (key == "every") {
      std::string error;
      const std::optional<double> every = ParseInterval(Text(v, field), error);
      if (!every) Fail(v, field, error);
      site.every = *every;
    }
  }
}

// `index` is 0-based, but messages count from 1 ("line[1]."). Keys may come in any order within
// the table, so chargers are only kept during the loop and matched against the machines
// afterwards.
LineSpec ReadLine(const toml::value& t, std::size_t index) {
  const std::string where = "line[" + std::to_string(index + 1) + "].";
  if (!t.is_table()) Fail(t, "line", "each line is a table: [[line]]");
  CheckKeys(t, where,
            {"name", "port", "device", "baud", "generation", "fast", "echo", "frame_gap_ms", "frame_check", "machines",
             "chargers"});
  LineSpec line;
  // CheckSite later uses this line, where the table starts, to place its messages.
  line.source_line = LineOf(t);
  std::vector<int> chargers;
  const toml::value* chargers_value = nullptr;
  bool has_machines = false;
  for (const auto& [key, v] : t.as_table()) {
    const std::string field = where + key;
    if (key == "name") {
      line.name = Text(v, field);
      if (line.name.empty()) Fail(v, field, "is empty");
    } else if (key == "port") {
      line.port = static_cast<int>(Integer(v, field, 1, 255));
    } else if (key == "device") {
      line.device = Text(v, field);
      if (line.device.empty()) Fail(v, field, "is empty");
      if (auto problem = serial::NetworkAddressProblem(line.device)) Fail(v, field, *problem);
    } else if (key == "baud") {
      line.baud = static_cast<int>(Integer(v, field, serial::kLowestBaud, serial::kHighestBaud));
    } else if (key == "generation") {
      line.generation = Text(v, field);
      if (line.generation != "new" && line.generation != "old") {
        Fail(v, field, "\"" + line.generation + "\" is not \"new\" or \"old\"");
      }
    } else if (key == "fast") {
      line.fast = Flag(v, field);
    } else if (key == "echo") {
      line.echo = Flag(v, field);
    } else if (key == "frame_gap_ms") {
      line.frame_gap_ms = static_cast<int>(Integer(v, field, 0, 10000));
    } else if (key == "frame_check") {
      line.frame_check = Text(v, field);
      if (!FrameCheckNamed(line.frame_check)) {
        Fail(v, field, "\"" + line.frame_check + "\" is not one of \"auto\", \"on\", \"off\"");
      }
    } else if (key == "machines") {
      // Every machine starts with the standard layout. The charger pass below overwrites it for
      // the machines named there.
      for (int n : Numbers(v, field)) line.machines.push_back(MachineEntry{n, Layout::kStandard});
      has_machines = true;
    } else if (key == "chargers") {
      chargers = Numbers(v, field);
      chargers_value = &v;
    }
  }
  // These checks wait until the whole table is read. A port of 0 means no port was given, since
  // Integer only accepts 1..255 for it. Exactly one of port and device must be set.
  if (line.name.empty()) Fail(t, where + "name", "is missing: every line needs a name");
  if (line.port == 0 && line.device.empty()) Fail(t, where + "port", "is missing: give port = N or device = \"PATH\"");
  if (line.port != 0 && !line.device.empty()) Fail(t, where + "device", "give either port or device, not both");
  // `machines = []` passes Numbers with an empty list, so it fails here just as a missing key
  // does.
  if (!has_machines || line.machines.empty()) Fail(t, where + "machines", "is missing or empty");
  // Each charger must be one of this line's machines. With machines [1, 2, 3], chargers [4] fails
  // while chargers [2] marks machine 2 as a charger. chargers_value is set together with chargers,
  // so it is non-null whenever this loop runs.
  for (int c : chargers) {
    auto m =
        std::find_if(line.machines.begin(), line.machines.end(), [&](const MachineEntry& e) { return e.number == c; });
    if (m == line.machines.end()) {
      Fail(*chargers_value, where + "chargers", "machine " + std::to_string(c) + " is not in this line's machines");
    }
    m->layout = Layout::kCharger;
  }
  return line;
}

// The first line of toml11's message, without its "[error] " prefix.
std::string FirstLine(const char* what) {
  // When there is no newline, find returns npos and substr keeps the whole text.
  std::string text(what);
  text = text.substr(0, text.find('\n'));
  const std::string prefix = "[error] ";
  // rfind with position 0 tests only whether the text starts with the prefix.
  if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
  return text;
}

}  // namespace

// Any layout other than kCharger is named "standard".
const char* LayoutName(Layout layout) { return layout == Layout::kCharger ? "charger" : "standard"; }

const char* ClearModeName(ClearMode mode) {
  switch (mode) {
    case ClearMode::kFlags: return "flags";
    case ClearMode::kAll: return "all";
    case ClearMode::kNone: break;
  }
  return "none";
}

// Inverts ClearModeName by trying each mode in turn. The match is exact and case-sensitive, so
// "None" yields nothing.
std::optional<ClearMode> ClearModeNamed(const std::string& name) {
  for (ClearMode mode : {ClearMode::kNone, ClearMode::kFlags, ClearMode::kAll}) {
    if (name == ClearModeName(mode)) return mode;
  }
  return std::nullopt;
}

// Splits the text on commas, and each item is a number or a lo-hi range. The loop runs while at <=
// size so the last item is handled. Trace "1-3,7": the first item "1-3" gives 1, 2, 3 and moves at
// to 4; the second item "7" gives 7 and moves at to 6, which ends the loop. An empty text or a
// trailing comma leaves an empty item, which fails.
std::optional<std::vector<int>> ParseMachineNumbers(const std::string& text, std::string& error) {
  std::vector<int> out;
  std::size_t at = 0;
  auto number = [&](std::string_view s, int& n) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // from_chars must consume the whole item, so " 1", "1 " and "+1" all fail, as does anything
    // outside 1..255.
    return !s.empty() && ec == std::errc{} && end == s.data() + s.size() && n >= 1 && n <= 255;
  };
  while (at <= text.size()) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const std::string_view item = std::string_view(text).substr(at, comma - at);
    const std::size_t dash = item.find('-');
    int lo = 0, hi = 0;
    // A single number copies lo into hi through the comma expression. A range needs lo <= hi, so
    // "5-3" fails. In "1-2-3" the first dash splits it, and "2-3" then fails as a number.
    const bool ok = dash == std::string_view::npos
                        ? number(item, lo) && (hi = lo, true)
                        : number(item.substr(0, dash), lo) && number(item.substr(dash + 1), hi) && lo <= hi;
    if (!ok) {
      error = "\"" + std::string(item) + "\" in \"" + text + "\" is not a machine number 1..255 or a range like 1-4";
      return std::nullopt;
    }
    for (int n = lo; n <= hi; ++n) out.push_back(n);
    at = comma + 1;
  }
  // Sorting puts repeats next to each other: "1-3,2" gives 1, 2, 2, 3 and fails. A successful
  // result is always sorted.
  std::sort(out.begin(), out.end());
  if (std::adjacent_find(out.begin(), out.end()) != out.end()) {
    error = "\"" + text + "\" names a machine twice";
    return std::nullopt;
  }
  return out;
}

// The order matters. The file kind and size are checked first, then the nesting and key bounds,
// and toml11 parses only text that passed both. source is set first so CheckSite can name the
// file.
std::optional<Site> LoadSite(const std::string& path, std::string& error) {
  Site site;
  site.source = path;
  const std::optional<std::string> text = ReadSiteText(path, error);
  if (!text) {
    error = path + ": " + error;
    return std::nullopt;
  }
  if (const auto problem = CheckSiteText(*text)) {
    error = path + ":" + std::to_string(problem->line) + ": " + problem->what + ": too much for a site file";
    return std::nullopt;
  }
  try {
    std::istringstream in(*text);
    // The text already read is parsed, so the file is opened only once. `path` only names the
    // source in toml11's own messages.
    const toml::value root = toml::parse(in, path);
    CheckKeys(root, "", {"collect", "line"});
    // [collect] is optional, and without it every collect setting keeps its default.
    if (root.contains("collect")) ReadCollect(root.at("collect"), site);
    if (!root.contains("line")) Fail(root, "line", "no [[line]] table: a site needs at least one line");
    const toml::value& lines = root.at("line");
    if (!lines.is_array()) Fail(lines, "line", "write each line as a [[line]] table");
    for (std::size_t i = 0; i < lines.as_array().size(); ++i) site.lines.push_back(ReadLine(lines.as_array()[i], i));
  } catch (const SiteError& e) {
    error = path + ":" + std::to_string(e.line) + ": " + e.field + ": " + e.what;
    return std::nullopt;
  } catch (const toml::exception& e) {
    error = path + ":" + std::to_string(e.location().line()) + ": syntax: " + FirstLine(e.what());
    return std::nullopt;
  } catch (const std::exception& e) {
    error = path + ": " + FirstLine(e.what());
    return std::nullopt;
  }
  // Runs only after every line is read, because its checks span lines.
  error = CheckSite(site);
  if (!error.empty()) return std::nullopt;
  return site;
}

std::string ControlCharacterIn(const std::string& text) {
  // Reading bytes as unsigned keeps values of 0x80 and above, such as UTF-8, positive so they
  // pass. Tab and newline are below 0x20 and are flagged: a tab gives "U+0009".
  for (const unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) {
      char code[8];
      std::snprintf(code, sizeof code, "U+%04X", c);
      return std::string("holds a control character (") + code + ")";
    }
  }
  return "";
}

// Stops at the first problem, in line order. With source_line 0 the position is left out of the
// message.
std::string CheckSite(const Site& site) {
  if (site.lines.empty()) return site.source + ": no lines to collect";
  std::set<std::string> names, devices;
  for (std::size_t i = 0; i < site.lines.size(); ++i) {
    const LineSpec& line = site.lines[i];
    const std::string where = site.source + (line.source_line > 0 ? ":" + std::to_string(line.source_line) : "");
    // This fails on the 256th line, at index 255, before that line is checked any further.
    if (i == kMostLines) {
      return where + ": line[" + std::to_string(i + 1) + "]: a site has at most " + std::to_string(kMostLines) +
             " lines (each is opened as one of the port numbers 1.." + std::to_string(kMostLines) + ")";
    }
    if (const std::string why = ControlCharacterIn(line.name); !why.empty()) return where + ": line name: " + why;
    const std::string at = where + ": line \"" + line.name + "\": ";
    if (!names.insert(line.name).second) return at + "name: another line has this name";
    // A port-only line is keyed as "COM" plus its number, so port = 3 on one line and device =
    // "COM3" on another collide.
    const std::string device = line.device.empty() ? "COM" + std::to_string(line.port) : line.device;
    if (!devices.insert(device).second) return at + "port: another line uses " + device;
    const std::string link = LinkSettingsProblem(line);
    if (!link.empty()) return at + link;
  }
  return "";
}

// With resync 0 and delaytime 5, the result is 3 × 5 + 1 = 16 seconds.
double ResyncSeconds(double resync, int delaytime) { return resync > 0 ? resync : 3.0 * delaytime + 1; }

}  // namespace rivo::collect
