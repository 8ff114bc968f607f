// Lines behind a serial device server: Debian's ser2net on this machine, its
// connectors on rivo-sim pseudo-terminals paced like real wires (3 ms answer delay),
// ser2net's character delay off (as a site sets its device server; README).
//   - fast-mode read-out through ser2net, raw TCP and RFC 2217, at 9600 and 115200
//     baud, against the wire's floor per record ((14 + 30 bytes) x 10 bits / baud +
//     the answer delay): floor/net at or above 0.9 meets it (ser2net's own copy is
//     the only hop the wire does not have). The same read-out on the pseudo-terminal
//     itself runs beside it: pty/net is the device server's share alone, whatever
//     else the machine is busy with;
//   - the collector on 20 network lines at once against one such line alone
//     (3 machines x RECORDS each, fast mode, 9600 baud): twenty/one at or below 1.1
//     means the lines do not slow each other.
//   network_lines_bench [RECORDS]     (default 30 records per machine)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "collect/collector.h"
#include "control/rivo.h"
#include "sim/line.h"
#include "tests/support/environment.h"
#include "tests/support/ser2net_server.h"

namespace {

namespace collect = rivo::collect;
using rivo::testkit::Ser2net;
using rivo::testkit::Ser2netLine;

constexpr int kAnswerDelayMs = 3;
constexpr double kRequestBytes = 14, kReplyBytes = 30;

double Floor(int baud) { return (kRequestBytes + kReplyBytes) * 10.0 / baud + kAnswerDelayMs / 1000.0; }

rivo::sim::LineOptions Paced(int baud, int records, uint64_t seed) {
  rivo::sim::LineOptions o;
  o.baud = baud;
  o.records = records;
  o.seed = seed;
  o.answer_delay = std::chrono::milliseconds(kAnswerDelayMs);
  o.log_memory_limit = 100;
  return o;
}

enum class Path { kLocal, kRaw, kRfc2217 };

// Seconds per record of a fast read-out of one machine, on the pseudo-terminal
// itself or through ser2net; < 0 on failure.
double ReadOut(int baud, Path path, int records) {
  rivo::sim::Line line(Paced(baud, records, 1));
  if (!line.Start()) return -1;
  Ser2net server({Ser2netLine{line.SlavePath(), path == Path::kRfc2217, baud, false}});
  if (path != Path::kLocal && !server.Start()) {
    std::fprintf(stderr, "network_lines_bench: %s\n", server.Error().c_str());
    return -1;
  }
  rivo::testkit::ScopedEnv device("RIVO_COM91", path == Path::kLocal ? line.SlavePath() : server.Address(0));
  rivo::CRivo control;
  if (control.OpenComm(91, baud) != 0) {
    std::fprintf(stderr, "network_lines_bench: %s\n", control.LastError().c_str());
    return -1;
  }
  control.SetFastMode(1);
  std::string text;
  control.GetOneRecord(91, 1, 1, text);  // the line and the caches warm
  int failures = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int pos = 1; pos <= records; ++pos) {
    if (control.GetOneRecord(91, 1, pos, text) != 0) ++failures;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  control.CloseComm(91);
  return failures == 0 ? wall / records : -1;
}

class QuietProgress final : public collect::ProgressSink {
  void MachineStarted(std::size_t, int, int, int) override {}
  void RecordStored(std::size_t, int, int, int) override {}
  void MachineFinished(std::size_t, const collect::MachineSummary&) override {}
  void Note(std::size_t, const std::string&) override {}
};

// Seconds to collect `lines` network lines at once into a fresh store; < 0 when incomplete.
double CollectLines(int lines, int records) {
  const auto folder = std::filesystem::temp_directory_path() / ("rivo-bench-net-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::vector<std::unique_ptr<rivo::sim::Line>> sims;
  std::vector<Ser2netLine> served;
  collect::Site site;
  site.source = "bench";
  for (int i = 0; i < lines; ++i) {
    rivo::sim::LineOptions o = Paced(9600, records, static_cast<uint64_t>(i + 1));
    o.machines = {1, 2, 3};
    sims.push_back(std::make_unique<rivo::sim::Line>(o));
    if (!sims.back()->Start()) return -1;
    served.push_back({sims.back()->SlavePath(), i % 2 == 1, 9600, false});
  }
  Ser2net server(served);
  if (!server.Start()) {
    std::fprintf(stderr, "network_lines_bench: %s\n", server.Error().c_str());
    return -1;
  }
  for (int i = 0; i < lines; ++i) {
    collect::LineSpec entry;
    entry.name = "line" + std::to_string(i + 1);
    entry.device = server.Address(static_cast<size_t>(i));
    entry.fast = true;
    for (int m : {1, 2, 3}) entry.machines.push_back({m, collect::Layout::kStandard});
    site.lines.push_back(entry);
  }
  collect::RunOptions options;
  options.delaytime = 1;
  options.policy.resync_seconds = collect::ResyncSeconds(0, options.delaytime);
  options.store = (folder / "records.db").string();
  options.collector = "bench";
  QuietProgress quiet;
  if (!collect::PrepareStore(options.store).empty()) return -1;
  const auto t0 = std::chrono::steady_clock::now();
  const collect::RunSummary summary = collect::Collect(site, options, quiet);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::filesystem::remove_all(folder);
  return summary.Complete() ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int records = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  bool ok = true;
  std::printf("%-16s %8s %10s %10s %12s %12s %13s\n", "fast read-out", "records", "floor ms", "pty ms", "network ms",
              "floor/net", "pty/net");
  for (const int baud : {9600, 115200}) {
    const int n = baud == 9600 ? 40 : 200;
    // The pseudo-terminal alone, in the same run: what this machine's load leaves of
    // the floor, so that the device server's own share can be told apart.
    const double local = ReadOut(baud, Path::kLocal, n);
    for (const Path path : {Path::kRaw, Path::kRfc2217}) {
      const double per = ReadOut(baud, path, n);
      const std::string name = std::string(path == Path::kRaw ? "raw tcp " : "rfc2217 ") + std::to_string(baud);
      if (per <= 0 || local <= 0) {
        std::printf("%-16s failed\n", name.c_str());
        ok = false;
        continue;
      }
      std::printf("%-16s %8d %10.3f %10.3f %12.3f %12.3f %13.3f\n", name.c_str(), n, Floor(baud) * 1000, local * 1000,
                  per * 1000, Floor(baud) / per, local / per);
    }
  }
  const double one = CollectLines(1, records);
  const double twenty = CollectLines(20, records);
  std::printf("collector, 3 machines x %d records a line: one line %.2f s, 20 lines at once %.2f s, ratio %.3f\n",
              records, one, twenty, twenty / one);
  ok = ok && one > 0 && twenty > 0;
  std::printf("targets: floor/net >= 0.90 at 9600 and 115200; twenty/one <= 1.10\n");
  return ok ? 0 : 1;
}
