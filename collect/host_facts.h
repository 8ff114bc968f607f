// The few facts about the computer the collector asks for. What differs between
// systems lives in posix/host_facts.cpp and windows/host_facts.cpp, chosen by the
// build; host_facts.cpp holds the rest.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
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

// `when` as a UTC calendar time (the system's thread-safe gmtime).
std::tm UtcCalendar(std::time_t when);

// The value of an environment variable; "" when it is unset.
std::string EnvironmentValue(const char* name);

}  // namespace rivo::collect
