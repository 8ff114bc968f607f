// The collector over lines behind real device servers: three rivo-sim lines, each
// behind its own ser2net accepter (raw TCP and RFC 2217), named in a site file by
// address. Every record is stored once, at its own position; a device server that
// is killed and started again mid-run loses nothing, and a rerun completes the set.
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "tests/collect/sim_site_fixture.h"
#include "tests/support/ser2net_server.h"

namespace rivo::testkit {
namespace {

class Ser2netSite : public SimSite {
 protected:
  // Puts every line added so far behind ser2net and names it by address.
  void ServeLines(const std::vector<bool>& rfc2217) {
    std::vector<Ser2netLine> lines;
    for (size_t i = 0; i < site_.lines.size(); ++i) lines.push_back({site_.lines[i].device, rfc2217.at(i)});
    server_ = std::make_unique<Ser2net>(lines);
    ASSERT_TRUE(server_->Start()) << server_->Error();
    for (size_t i = 0; i < site_.lines.size(); ++i) site_.lines[i].device = server_->Address(i);
  }

  std::unique_ptr<Ser2net> server_;
};

TEST_F(Ser2netSite, RivoCollectStoresEveryRecordOnceFromThreeNetworkLines) {
  sim::LineOptions o;
  o.machines = {1, 2};
  o.records = 8;
  for (const char* name : {"A", "B", "C"}) AddLine(name, o);
  ServeLines({false, true, false});

  const std::string site_file = store_.Location() + ".toml";
  {
    std::ofstream out(site_file);
    out << "[collect]\nstore = \"" << store_.Location() << "\"\ndelaytime = 1\n";
    for (const auto& line : site_.lines) {
      out << "[[line]]\nname = \"" << line.name << "\"\ndevice = \"" << line.device << "\"\nmachines = [1, 2]\n";
    }
  }
  std::string out;
  int status = -1;
  if (FILE* p = popen((std::string(RIVO_CLI_PROGRAM) + " collect " + site_file + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    const int s = pclose(p);
    status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  }
  std::filesystem::remove(site_file);
  EXPECT_EQ(status, 0) << out;
  for (const char* name : {"A", "B", "C"}) ExpectStoredAsHeld(name);
}

TEST_F(Ser2netSite, AServerKilledAndRestartedMidRunLosesNothing) {
  sim::LineOptions o;
  o.machines = {1, 2, 3};
  o.records = 20;
  for (const char* name : {"A", "B", "C"}) AddLine(name, o);
  ServeLines({true, false, true});

  auto run = std::async(std::launch::async, [this] { return Collect(); });
  // Kill it once line A has read a fair part of its records, then start it again.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (RecordReads("A") < 15 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const int reads_at_kill = RecordReads("A");
  server_->Kill();
  EXPECT_LT(reads_at_kill, 3 * 20) << "the server was killed after line A had read everything";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(server_->Start()) << server_->Error();
  const collect::RunSummary first = run.get();
  const collect::RunSummary last = first.Complete() ? first : CollectUntilComplete(3);
  EXPECT_TRUE(last.Complete());
  for (const char* name : {"A", "B", "C"}) ExpectStoredAsHeld(name);
}

}  // namespace
}  // namespace rivo::testkit
