// The console on a large store: a generator fills a store (SQLite by default, or the
// postgresql:// URI given) with N records over 100 machines on 10 lines, a year of
// records each stored day by day as daily collections would, from 20,000 cards; then it times, as the server spends it
// (median of five), the overview, a machine's year of daily sums, a machine page and a card page (target: under 200 ms
// each), prints the query plans (which indexes were taken), and downloads the whole store as CSV over HTTP (target:
// 200,000 records a second, the resident memory flat).
//
//   console_bench [--records N] [--store LOCATION] [--reuse]
//
// --reuse takes a store made by an earlier run as it is.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_cpu.h"
#include "collect/store.h"
#include "collect/store_reader.h"
#include "serve/console_queries.h"
#include "serve/console_server.h"

namespace {

using rivo::collect::StoredRecord;
using Clock = std::chrono::steady_clock;

// Ten lines of ten machines make 100 machines, and cards run from 100000 to 119999.
constexpr int kLines = 10, kMachinesPerLine = 10, kMachines = kLines * kMachinesPerLine, kCards = 20000;

// Machine indexes 0 to 99 divided by ten give line names "L0" to "L9", so the filters below on
// "L3" hit ten of the machines.
std::string LineName(int line) { return "L" + std::to_string(line); }

// Record i as a daily collection stores them: day by day, machine after machine, each
// machine's records of the day together (per_day of them); the time within the day
// unique to the record.
StoredRecord Record(int64_t i, int64_t per_machine) {
  // Each machine's records are spread over days, with at least one a day. For example, 1,000,000
  // records give 10,000 per machine and 27 per day.
  const int64_t per_day = std::max<int64_t>(1, per_machine / 365);
  // A day holds 100 × per_day consecutive records, all machines in turn. With per_day 27, records
  // 0 to 2699 fall on day 0 and record 2700 starts day 1.
  const int64_t day = i / (kMachines * per_day);
  // Records come in runs of per_day for one machine before the next machine starts. With per_day
  // 27, record 30 belongs to machine 1.
  const int m = static_cast<int>(i / per_day % kMachines);
  // This counts on from the machine's records on earlier days. For example, record 30 on day 0 is
  // machine 1's k = 3.
  const int64_t k = day * per_day + i % per_day;  // the machine's k-th record
  const auto date =
      std::chrono::year_month_day{std::chrono::sys_days{std::chrono::year{2026} / 1 / 1} + std::chrono::days{day}};
  // k % 288 picks one of the 288 five-minute slots of a day (288 × 300 = 86,400 s), and k / 288 %
  // 300 moves within the slot, so the value stays between 0 and 86,399. For example, k = 3 gives
  // 900 s, which is 00:15:00.
  const int second_of_day = static_cast<int>((k % 288) * 300 + k / 288 % 300);
  // 7919 shares no factor with 20,000, so each run of 20,000 consecutive records uses every card
  // once.
  const int card = 100000 + static_cast<int>((i * 7919) % kCards);
  // Amounts run from 0.00 to 19.99.
  const int cents = static_cast<int>((i * 37) % 2000);
  char text[96];
  // The position is 1 + k % 65535, the same value as r.position, so the text and the stored
  // position agree.
  std::snprintf(text, sizeof text, "%d|%04d-%02u-%02u %02d:%02d:%02d|%08d|%d.%02d|0", static_cast<int>(1 + k % 65535),
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                second_of_day / 3600, second_of_day / 60 % 60, second_of_day % 60, card, cents / 100, cents % 100);
  StoredRecord r;
  r.line = LineName(m / kMachinesPerLine);
  r.machine = 1 + m % kMachinesPerLine;
  r.position = static_cast<int>(1 + k % 65535);
  r.text = text;
  // The fields are decoded from the same text, so they match it. The dereference relies on this
  // text decoding under the standard layout.
  r.fields = *rivo::collect::DecodeRecord(text, rivo::collect::Layout::kStandard);
  // Every generated record carries one collection time and one collector.
  r.collected_at = "2026-12-31T10:00:00Z";
  r.collector = "bench";
  return r;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The median of five runs, in milliseconds.
double MedianMs(const std::function<void()>& run) {
  std::vector<double> ms;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    run();
    ms.push_back(Seconds(start) * 1000);
  }
  std::sort(ms.begin(), ms.end());
  // After sorting, the third of five values is the median, so one slow run does not move the
  // result.
  return ms[2];
}

void Plan(rivo::collect::StoreReader& reader, bool postgres, const std::string& name, const std::string& query,
          const std::vector<std::string>& params) {
  std::printf("  plan of %s:\n", name.c_str());
  reader.Rows((postgres ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") + query, params, [&](const rivo::collect::Row& row) {
    // SQLite's EXPLAIN QUERY PLAN puts the step's description in its fourth column, while
    // PostgreSQL's EXPLAIN returns a single text column.
    std::printf("    %s\n", row(postgres ? 0 : 3));
    return true;
  });
}

}  // namespace

int main(int argc, char** argv) {
  int64_t count = 1000000;
  std::string location;
  bool reuse = false;
  for (int i = 1; i < argc; ++i) {
    // --records and --store match only when a value follows them. Any other argument prints the
    // usage line and exits with status 2.
    if (!std::strcmp(argv[i], "--records") && i + 1 < argc)
      count = std::atoll(argv[++i]);
    else if (!std::strcmp(argv[i], "--store") && i + 1 < argc)
      location = argv[++i];
    else if (!std::strcmp(argv[i], "--reuse"))
      reuse = true;
    else {
      std::fprintf(stderr, "usage: console_bench [--records N] [--store LOCATION] [--reuse]\n");
      return 2;
    }
  }
  if (location.empty()) location = (std::filesystem::temp_directory_path() / "rivo-console-bench.db").string();
  const bool postgres = rivo::collect::IsServerLocation(location);
  try {
    if (!reuse) {
      if (!postgres) {
        // The SQLite file is removed together with its -wal and -shm side files, so generation
        // starts from an empty store.
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(location + suffix);
      }
      auto store = rivo::collect::OpenStore(location);
      const auto start = Clock::now();
      // This is integer division: any remainder of count over 100 machines is still generated, and
      // only the day pattern uses per_machine.
      const int64_t per_machine = count / kMachines;
      std::vector<StoredRecord> batch;
      for (int64_t i = 0; i < count; ++i) {
        batch.push_back(Record(i, per_machine));
        // Records go to the store in commits of 20,000, and the last, shorter batch is committed
        // when the final record is added.
        if (batch.size() == 20000 || i + 1 == count) {
          store->Commit(batch);
          batch.clear();
        }
      }
      // MakeDurable runs before the generation time is read, so its cost is counted in the
      // records-per-second rate.
      store->MakeDurable();
      std::printf("generated %lld records in %.1f s (%.0f records/s) into %s\n", static_cast<long long>(count),
                  Seconds(start), static_cast<double>(count) / Seconds(start), location.c_str());
    }
    auto reader = rivo::collect::OpenStoreReader(location);
    rivo::collect::RecordFilter year;
    year.line = LineName(3);
    year.machine = 4;
    year.from = "2026-01-01";
    year.to = "2026-12-31";
    rivo::collect::RecordFilter machine;
    machine.line = LineName(3);
    machine.machine = 4;
    rivo::collect::RecordFilter card;
    card.card = 100000 + 4242;
    int64_t records = 0;
    std::size_t days = 0;
    rivo::serve::OverviewTotals totals;
    const auto counting = Clock::now();
    // The totals are counted once here and reused by every overview run below, so those runs time
    // only the overview.
    totals.records.Update(*reader);
    totals.positions.Get(*reader);
    const double first_count = Seconds(counting);
    const double overview = MedianMs([&] { records = rivo::serve::ReadOverview(*reader, nullptr, totals).records; });
    const double daily = MedianMs([&] { days = rivo::serve::ReadDailySums(*reader, year).days.size(); });
    const double machine_page = MedianMs([&] {
      rivo::serve::ReadMachineStatus(*reader, nullptr, totals, *machine.line, *machine.machine);
      rivo::serve::ReadRecordPage(*reader, machine, std::nullopt, 50);
      rivo::serve::MissingPositions(*reader, *machine.line, *machine.machine, 50);
    });
    const double card_page = MedianMs([&] {
      rivo::serve::ReadCardTotals(*reader, *card.card);
      rivo::serve::ReadRecordPage(*reader, card, std::nullopt, 50);
    });
    std::printf("store of %lld records (%s):\n", static_cast<long long>(records), postgres ? "PostgreSQL" : "SQLite");
    std::printf("  counting the totals at start %5.1f s (once; then only what is added is read)\n", first_count);
    std::printf("  overview                  %8.1f ms\n", overview);
    std::printf("  a machine's year by day   %8.1f ms (%zu days)\n", daily, days);
    std::printf("  a machine page            %8.1f ms\n", machine_page);
    std::printf("  a card page               %8.1f ms\n", card_page);
    // The placeholder text comes from the reader, so the same query strings run on either kind of
    // store.
    auto p = [&](int n) { return reader->Placeholder(n); };
    Plan(*reader, postgres, "the overview's totals (what was added)",
         "SELECT line, machine, amount_hundredths, date_valid, recorded_at, collected_at, seq FROM records WHERE seq "
         "> " +
             p(1) + " ORDER BY seq",
         {std::to_string(count - 10000)});
    Plan(*reader, postgres, "the overview's positions",
         "SELECT line, machine, count(*), max(position) FROM positions GROUP BY line, machine", {});
    Plan(*reader, postgres, "a machine's daily sums",
         "SELECT substr(recorded_at, 1, 10) AS day, count(*), sum(amount_hundredths) FROM records WHERE line = " +
             p(1) + " AND machine = " + p(2) + " AND date_valid = 1 AND recorded_at >= " + p(3) +
             " AND date_valid = 1 AND recorded_at <= " + p(4) + " GROUP BY day ORDER BY day",
         {"L3", "4", "2026-01-01", "2026-12-31 23:59:59"});
    Plan(*reader, postgres, "a card's totals",
         "SELECT line, machine, count(*) FROM records WHERE card = " + p(1) + " GROUP BY line, machine",
         {std::to_string(*card.card)});

    // The whole store over HTTP, as a browser downloads it.
    rivo::serve::ServeOptions options;
    options.store = location;
    // Port 0 lets the server choose a free port, which Port() reads back for the client.
    options.port = 0;
    std::string error;
    auto server = rivo::serve::ConsoleServer::Start(options, error);
    if (!server) {
      std::fprintf(stderr, "console_bench: %s\n", error.c_str());
      return 1;
    }
    // Run serves on its own thread until Stop is called after the download.
    std::thread serving([&] { server->Run(); });
    httplib::Client client("127.0.0.1", server->Port());
    // The read timeout is long enough for a download of the whole store.
    client.set_read_timeout(600);
    std::atomic<bool> done{false};
    double peak = rivo::bench::ResidentMb();
    const double before = peak;
    // Every 20 ms the sampler keeps the largest resident size seen, so peak - before is the growth
    // during the download.
    std::thread sampler([&] {
      while (!done) {
        peak = std::max(peak, rivo::bench::ResidentMb());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    int64_t lines = 0;
    const auto start = Clock::now();
    const auto response = client.Get("/download/records.csv", [&](const char* data, size_t length) {
      // Lines are counted as they stream in, and nothing is kept, so the body is never held in
      // this process.
      lines += std::count(data, data + length, '\n');
      return true;
    });
    const double took = Seconds(start);
    done = true;
    sampler.join();
    server->Stop();
    serving.join();
    if (!response || response->status != 200) {
      std::fprintf(stderr, "console_bench: the download failed\n");
      return 1;
    }
    std::printf(
        "  CSV download over HTTP    %lld records in %.1f s: %.0f records/s (rate_over_target %.2f), "
        "resident memory %+.1f MB\n",
        static_cast<long long>(lines - 1), took, static_cast<double>(lines - 1) / took,
        static_cast<double>(lines - 1) / took / 200000, peak - before);
  } catch (const rivo::collect::StoreError& e) {
    // A store error raised while generating, querying or planning ends the run with status 1.
    std::fprintf(stderr, "console_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
