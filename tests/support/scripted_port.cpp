/*
 * Most calls first refuse a handle not in handles_ with EBADF, then return the injected errno if
 * one is set, and only then act. Input reaches input_ in two ways: QueryStatus plays at most one
 * scripted piece per call, and TakeArrivals moves in timed arrivals whose host time has come. Read
 * and Purge only take from input_. ScopedPlatform swaps the global serial backend for the life of
 * the object.
 */
#include "tests/support/scripted_port.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "control/host/host_seams.h"
#include "control/serial/comm.h"
#include "control/serial/line_settings.h"

namespace rivo::testkit {

using serial::Handle;

// Resetting next_piece_ starts the new script at pieces[0]; bytes already queued stay queued.
void ScriptedPort::ScriptReads(std::vector<std::vector<uint8_t>> pieces) {
  script_ = std::move(pieces);
  next_piece_ = 0;
}

std::vector<uint8_t> ScriptedPort::Pending() const { return {input_.begin(), input_.end()}; }

void ScriptedPort::ArriveAfter(double seconds, std::vector<uint8_t> bytes) {
  arrivals_.emplace(host::Now() + seconds, std::move(bytes));
}

// All times come from one clock reading, so they do not drift: first 0.01, interval 0.002 and
// count 3 give single bytes at now+0.010, now+0.012 and now+0.014.
void ScriptedPort::StreamAfter(double first, double interval, size_t count, uint8_t fill) {
  const double now = host::Now();
  for (size_t i = 0; i < count; ++i)
    arrivals_.emplace(now + first + interval * static_cast<double>(i), std::vector<uint8_t>{fill});
}

void ScriptedPort::TakeArrivals() {
  const double now = host::Now();
  // The multimap is ordered by time, so the loop stops at the first arrival that is not yet due.
  while (!arrivals_.empty() && arrivals_.begin()->first <= now) {
    const auto& bytes = arrivals_.begin()->second;
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    arrivals_.erase(arrivals_.begin());
  }
}

int ScriptedPort::WaitForInput(Handle handle, uint32_t timeout_us, bool& ready) {
  ready = false;
  if (!Known(handle)) return EBADF;
  const double timeout = timeout_us / 1e6;
  // The request is recorded even when input is already there and no time passes.
  waits.push_back(timeout);
  TakeArrivals();
  if (!input_.empty() || next_piece_ < script_.size()) {
    ready = true;
    return 0;
  }
  const double now = host::Now();
  // For example, a 5000 us wait is 0.005 s. An arrival due at now+0.002 makes it sleep 0.002 s and
  // report ready, while one at now+0.010 makes it sleep the full 0.005 s and report not ready.
  if (!arrivals_.empty() && arrivals_.begin()->first <= now + timeout) {
    host::Sleep(arrivals_.begin()->first - now);
  } else {
    host::Sleep(timeout);
  }
  TakeArrivals();
  ready = !input_.empty();
  return 0;
}

uint32_t ScriptedPort::InputLatencyUs(Handle) { return input_latency_us; }

bool ScriptedPort::Known(Handle handle) const {
  return std::find(handles_.begin(), handles_.end(), handle) != handles_.end();
}

int ScriptedPort::Open(const std::string& name, Handle& handle) {
  // The handle is invalid on failure; successful opens get 100, 101 and so on, and only those are
  // listed in `opened`.
  handle = serial::kInvalidHandle;
  if (fail_open_errno) return fail_open_errno;
  handle = next_handle_++;
  handles_.push_back(handle);
  opened.push_back(name);
  return 0;
}

int ScriptedPort::SetQueueSizes(Handle handle, uint32_t, uint32_t) { return Known(handle) ? 0 : EBADF; }

int ScriptedPort::Purge(Handle handle, uint32_t) {
  if (!Known(handle)) return EBADF;
  if (fail_purge_errno) return fail_purge_errno;
  ++purges;
  // Arrivals that are already due are taken in first and emptied with the rest; later arrivals and
  // unplayed scripted pieces survive the purge.
  TakeArrivals();
  input_.clear();
  return 0;
}

int ScriptedPort::SetTimeouts(Handle handle, const serial::Timeouts&) { return Known(handle) ? 0 : EBADF; }

int ScriptedPort::GetLineState(Handle handle, serial::LineState& state) {
  if (!Known(handle)) return EBADF;
  state = applied;
  return 0;
}

int ScriptedPort::BuildLineState(const std::string& settings, serial::LineState& state) {
  return serial::ParseLineSettings(settings, state);
}

int ScriptedPort::SetLineState(Handle handle, const serial::LineState& state) {
  if (!Known(handle)) return EBADF;
  if (fail_state_errno) return fail_state_errno;
  applied = state;
  return 0;
}

int ScriptedPort::Close(Handle handle) {
  if (!Known(handle)) return EBADF;
  // The handle is released before the injected error is returned, so later calls on it get EBADF.
  handles_.erase(std::find(handles_.begin(), handles_.end(), handle));
  return fail_close_errno;
}

int ScriptedPort::QueryStatus(Handle handle, uint32_t& flags, int32_t& waiting) {
  flags = 0;
  waiting = 0;
  if (!Known(handle)) return EBADF;
  // A failing query returns before counting or playing a piece, so the script waits for the next
  // successful query.
  if (fail_status_errno) return fail_status_errno;
  ++reads;
  TakeArrivals();
  if (next_piece_ < script_.size()) {
    const std::vector<uint8_t>& piece = script_[next_piece_++];
    input_.insert(input_.end(), piece.begin(), piece.end());
  }
  flags = error_flags;
  waiting = static_cast<int32_t>(input_.size());
  return 0;
}

int ScriptedPort::Read(Handle handle, uint8_t* buffer, size_t capacity, size_t& got) {
  got = 0;
  if (!Known(handle)) return EBADF;
  if (fail_read_errno) return fail_read_errno;
  // For example, 5 bytes waiting and capacity 3 give got 3, leaving 2 bytes at the front of the
  // queue.
  got = std::min(capacity, input_.size());
  std::copy_n(input_.begin(), got, buffer);
  input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(got));
  return 0;
}

int ScriptedPort::Write(Handle handle, const uint8_t* data, size_t count, size_t& written) {
  written = 0;
  if (!Known(handle)) return EBADF;
  if (fail_write_errno) return fail_write_errno;
  // The frame is stored before on_write runs, so the callback sees it as writes.back() and can
  // script the reply that the next status query plays.
  writes.emplace_back(data, data + count);
  written = count;
  if (on_write) on_write(writes.back());
  return 0;
}

int ScriptedPort::SetModemLine(Handle handle, serial::EscapeFunction function) {
  if (!Known(handle)) return EBADF;
  if (fail_line_errno) return fail_line_errno;
  using serial::EscapeFunction;
  switch (function) {
    case EscapeFunction::SetRts: line_changes.emplace_back(serial::LINE_RTS, true); break;
    case EscapeFunction::ClrRts: line_changes.emplace_back(serial::LINE_RTS, false); break;
    case EscapeFunction::SetDtr: line_changes.emplace_back(serial::LINE_DTR, true); break;
    case EscapeFunction::ClrDtr: line_changes.emplace_back(serial::LINE_DTR, false); break;
    case EscapeFunction::SetBreak: line_changes.emplace_back(serial::LINE_BREAK, true); break;
    case EscapeFunction::ClrBreak: line_changes.emplace_back(serial::LINE_BREAK, false); break;
    // Other functions are refused with EINVAL, and nothing is recorded.
    default: return EINVAL;
  }
  return 0;
}

std::string ScriptedPort::ErrorText(int code) { return std::strerror(code); }

ScopedPlatform::ScopedPlatform(serial::Platform* platform) : previous_(&serial::CurrentPlatform()) {
  serial::SetPlatform(platform);
}

ScopedPlatform::~ScopedPlatform() {
  // The system backend is what nullptr stands for.
  serial::SetPlatform(previous_ == &serial::DefaultPlatform() ? nullptr : previous_);
}

}  // namespace rivo::testkit
