// The few facts about the computer the collector asks for, in one place so that a
// port to another system changes one file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace rivo::collect {

// Whether the stream is a terminal (live progress lines) or a file or pipe (log lines).
bool IsTerminal(std::FILE* stream);

// The collector's name in the store: the computer's host name.
std::string HostName();

// Where the store lives unless told: the user's data folder, "rivo/records.db".
std::string DefaultStorePath();

// The current time in UTC, "2026-12-12T14:03:05Z".
std::string UtcNow();
// The current time in seconds since 1970 (UTC).
int64_t UnixSeconds();

// This process's id, and whether a process of this computer with that id still runs.
int64_t ProcessId();
bool ProcessAlive(int64_t pid);

}  // namespace rivo::collect
