/*
 * Writes one collect log line to standard error, with a priority prefix only under the journal.
 */
#include "cli/service_log.h"

#include <cstdio>

namespace rivo::cli {

void LogLine(Priority priority, const std::string& text) {
  static const bool journal = StandardErrorIsJournal();
  std::fprintf(stderr, "%srivo collect: %s\n", journal ? collect::PriorityPrefix(priority) : "", text.c_str());
  std::fflush(stderr);
}

}  // namespace rivo::cli
