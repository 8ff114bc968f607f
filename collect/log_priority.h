// Syslog priorities of log lines, written as journald reads them at a line's start
// ("<4>the store failed") when standard error is the journal's stream.
#pragma once

namespace rivo::collect {

enum class Priority { kError = 3, kWarning = 4, kNotice = 5, kInfo = 6 };

// "<3>" .. "<6>".
inline const char* PriorityPrefix(Priority priority) {
  static const char* const kPrefixes[] = {"<3>", "<4>", "<5>", "<6>"};
  return kPrefixes[static_cast<int>(priority) - static_cast<int>(Priority::kError)];
}

}  // namespace rivo::collect
