// `rivo collect`'s own log lines on standard error. Under systemd (standard error is
// the journal's stream, JOURNAL_STREAM) each line starts with its syslog priority,
// "<3>" to "<6>", which journald takes off and keeps as the entry's level.
#pragma once

#include <string>

#include "collect/log_priority.h"

namespace rivo::cli {

using collect::Priority;

// One line: "[<N>]rivo collect: TEXT", the priority when standard error is the journal.
void LogLine(Priority priority, const std::string& text);

}  // namespace rivo::cli

namespace rivo::cli {

// Standard error is the journal's stream: JOURNAL_STREAM names its device and inode
// (a variable inherited by a program started from a unit's shell names another).
bool StandardErrorIsJournal();

}  // namespace rivo::cli
