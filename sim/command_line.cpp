/*
 * Reads the simulator's command line into LineOptions in two stages. CLI11 first checks each
 * option's syntax and range. The results are then turned into option values, with helpers for
 * per-machine answer delays and the start clock, and a final Validate pass looks at the whole set.
 * Options not given keep the values LineOptions already held, and those values also show as
 * defaults in the help text. Every failure returns kError with a message naming the option.
 */
#include "sim/command_line.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "sim/faults.h"
#include "sim/machine_list.h"

namespace rivo::sim {
namespace {

std::optional<long long> ParseWhole(std::string_view text) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Empty text and anything after the digits are rejected; a minus sign still parses, so callers
  // check the range.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "MS" for every machine or "MACHINES:MS" for some.
bool ApplyAnswerDelay(const std::string& text, LineOptions& options, std::string& error) {
  const std::size_t colon = text.find(':');
  const auto ms = ParseWhole(colon == std::string::npos ? text : text.substr(colon + 1));
  if (!ms || *ms < 0 || *ms > 600000) {
    error = "--answer-delay-ms \"" + text + "\": expected MS or MACHINES:MS, MS from 0 to 600000";
    return false;
  }
  // Without a colon the delay becomes the line-wide default. With one, each listed machine gets
  // its own entry, and a later argument for the same machine overwrites an earlier one.
  if (colon == std::string::npos) {
    options.answer_delay = std::chrono::milliseconds(*ms);
    return true;
  }
  auto machines = ParseMachineList(text.substr(0, colon), error);
  if (!machines) {
    error = "--answer-delay-ms \"" + text + "\": " + error;
    return false;
  }
  for (int n : *machines) options.machine_answer_delay[n] = std::chrono::milliseconds(*ms);
  return true;
}

std::optional<CivilTime> ParseClock(const std::string& text) {
  CivilTime t;
  char tail = 0;
  // The trailing %c makes sscanf return 7 when anything follows the seconds, so only exactly six
  // fields count; IsValid then rejects impossible dates.
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second,
                  &tail) != 6 ||
      !IsValid(t)) {
    return std::nullopt;
  }
  return t;
}

}  // namespace

CommandLineOutcome ParseCommandLine(const std::vector<std::string>& args, LineOptions& options, std::string& message) {
  CLI::App app{"A line of simulated water controllers on a pseudo-terminal.", "rivo-sim"};
  std::string machines = "1";
  std::string generation = "new";
  std::string charger;
  std::vector<std::string> delays;
  std::vector<std::string> faults;
  double traffic = 0;
  long long late_ms = options.late_by.count();
  long long gap_ms = options.split_gap.count();
  std::string clock;
  bool no_pacing = false;

  app.add_option("--machines", machines, "machine numbers on the line, e.g. 1-3,7")->capture_default_str();
  app.add_option("--generation", generation, "parameter block: new (49 bytes) or old (47 bytes)")
      ->check(CLI::IsMember({"new", "old"}))
      ->capture_default_str();
  app.add_option("--records", options.records, "records generated per machine")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  app.add_option("--charger", charger, "machines whose records use the charger layout, e.g. 2,3");
  app.add_option("--baud", options.baud, "line rate; output is paced at baud/10 bytes a second")
      ->check(CLI::Range(50, 4000000))
      ->capture_default_str();
  app.add_flag("--no-pacing", no_pacing, "send replies as fast as the pseudo-terminal takes them");
  app.add_option("--answer-delay-ms", delays, "answer delay, MS for all or MACHINES:MS (default 3)");
  app.add_option("--traffic", traffic, "a new record somewhere on the line every SECONDS (0 off)")
      ->check(CLI::Range(0.0, 86400.0));
  app.add_option("--seed", options.seed, "seed of records, traffic and faults")->capture_default_str();
  app.add_option("--fault", faults,
                 "[MACHINES:]KIND[=VALUE]; KIND one of silent, drop=P, split=P, late=P, garbage=P, "
                 "short=P, long=P, echo[=P], vanish=N");
  app.add_option("--late-ms", late_ms, "extra delay of a late reply")
      ->check(CLI::Range(0, 600000))
      ->capture_default_str();
  app.add_option("--split-gap-ms", gap_ms, "pause between the pieces of a split reply")
      ->check(CLI::Range(0, 600000))
      ->capture_default_str();
  app.add_option("--clock", clock, "the machines' clocks at start, \"YYYY-MM-DD HH:MM:SS\" (default: now)");
  app.add_option("--log", options.log_file, "write the frame log to FILE as JSON lines");
  app.add_option("--link", options.link, "publish the line's device path as this symlink");

  // CLI11 parses a C-style argv whose first element is the program name. argv_storage owns the
  // strings and is fully built before argv takes pointers into it, so those pointers stay valid
  // through parse.
  std::vector<std::string> argv_storage;
  argv_storage.reserve(args.size() + 1);
  argv_storage.emplace_back("rivo-sim");
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_storage) argv.push_back(a.data());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp&) {
    message = app.help();
    return CommandLineOutcome::kHelp;
  } catch (const CLI::ParseError& e) {
    message = e.what();
    return CommandLineOutcome::kError;
  }

  // message doubles as ParseMachineList's error output and is then prefixed with the option's
  // name.
  auto list = ParseMachineList(machines, message);
  if (!list) {
    message = "--machines: " + message;
    return CommandLineOutcome::kError;
  }
  options.machines = *list;
  // The IsMember check above leaves only new and old here.
  options.generation = generation == "old" ? Generation::kOld : Generation::kNew;
  // Without --charger the charger list in options is left as it was.
  if (!charger.empty()) {
    auto chargers = ParseMachineList(charger, message);
    if (!chargers) {
      message = "--charger: " + message;
      return CommandLineOutcome::kError;
    }
    options.charger_machines = *chargers;
  }
  options.pacing = !no_pacing;
  for (const std::string& d : delays) {
    if (!ApplyAnswerDelay(d, options, message)) return CommandLineOutcome::kError;
  }
  // Seconds become whole milliseconds. A positive value that rounds to 0, such as 0.0004, is
  // raised to 1 ms so it does not turn traffic off.
  options.traffic = std::chrono::milliseconds(std::llround(traffic * 1000.0));
  if (traffic > 0 && options.traffic.count() == 0) options.traffic = std::chrono::milliseconds(1);
  // The first rule ParseFaultRule rejects ends parsing, with its message as given.
  for (const std::string& f : faults) {
    auto rule = ParseFaultRule(f, message);
    if (!rule) return CommandLineOutcome::kError;
    options.faults.push_back(std::move(*rule));
  }
  options.late_by = std::chrono::milliseconds(late_ms);
  options.split_gap = std::chrono::milliseconds(gap_ms);
  if (!clock.empty()) {
    options.clock_start = ParseClock(clock);
    if (!options.clock_start) {
      message = "--clock \"" + clock + "\": expected a valid \"YYYY-MM-DD HH:MM:SS\"";
      return CommandLineOutcome::kError;
    }
  }
  // An empty message from Validate means the options hold together and the simulator may run.
  message = Validate(options);
  return message.empty() ? CommandLineOutcome::kRun : CommandLineOutcome::kError;
}

}  // namespace rivo::sim
