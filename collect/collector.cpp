#include "collect/collector.h"

#include <set>
#include <thread>

#include "collect/store.h"
#include "control/host/environment.h"
#include "control/serial/port_variables.h"

namespace rivo::collect {
namespace {

// Port numbers for every line: its own, or a free one for a device path.
std::vector<int16_t> AssignPorts(const Site& site) {
  std::set<int> taken;
  for (const LineSpec& line : site.lines) {
    if (line.port != 0) taken.insert(line.port);
  }
  std::vector<int16_t> ports;
  int next = 255;
  for (const LineSpec& line : site.lines) {
    if (line.port != 0) {
      ports.push_back(static_cast<int16_t>(line.port));
      continue;
    }
    while (taken.count(next)) --next;
    taken.insert(next);
    host::SetVariable(serial::PortVariable(next), line.device);
    ports.push_back(static_cast<int16_t>(next));
  }
  return ports;
}

}  // namespace

std::string PrepareStore(const std::string& location) {
  try {
    OpenStore(location);
    return "";
  } catch (const StoreError& e) {
    return e.what();
  }
}

RunSummary Collect(const Site& site, const RunOptions& options, ProgressSink& progress) {
  const std::vector<int16_t> ports = AssignPorts(site);
  RunSummary summary;
  summary.lines.resize(site.lines.size());
  std::vector<std::thread> workers;
  for (std::size_t i = 0; i < site.lines.size(); ++i) {
    workers.emplace_back([&, i] { summary.lines[i] = CollectLine(site.lines[i], ports[i], options, progress, i); });
  }
  for (std::thread& t : workers) t.join();
  return summary;
}

}  // namespace rivo::collect
