// One serial line's collection: its own control, its own store connection, run on
// its own thread. Machines on the line are read one after another:
//
//   count (GetRecordCount) -> which positions are stored already (and are they still
//   the same records? the highest one is read again to see) -> every other position
//   1..count, each record committed as it arrives, on the store writer's thread while
//   the next one is read (collect/store_writer.h) -> optionally, once every position is
//   committed, the machine is cleared.
//
// A busy, missing or vanishing port ends this line only, with the reason in its
// summary; a store that fails ends it too. Nothing here throws.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "collect/careful_reads.h"
#include "collect/progress.h"
#include "collect/site.h"
#include "collect/summary.h"

namespace rivo::collect {

class RecordStore;

struct RunOptions {
  std::string store;  // where records go (collect/store.h)
  ClearMode clear = ClearMode::kNone;
  bool reread = false;  // read every position again (storing is still once)
  int delaytime = 5;
  ReadPolicy policy;
  int give_up_after = 2;  // consecutive missing positions that end a machine
  std::string collector;  // this collector's name in the store
  // How often a running pass tells the run history how far it is (collect/run_history.h).
  std::chrono::milliseconds progress_every{3000};
  // Opens each line's own store at `store`; OpenStore when unset (a test may wrap it).
  std::function<std::unique_ptr<RecordStore>(const std::string&)> open_store;
};

// The port number the line is opened as (the site's, or one given to a device path).
LineSummary CollectLine(const LineSpec& line, int16_t port, const RunOptions& options, ProgressSink& progress,
                        std::size_t line_index);

}  // namespace rivo::collect
