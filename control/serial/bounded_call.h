// Runs a call that cannot be given a time limit of its own (a host name lookup)
// on a thread of its own, and waits for it no longer than a bound. A call that
// outlives the bound finishes on its thread, unobserved, and its result is dropped
// there.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace rivo::serial {

template <typename Result, typename Call>
std::optional<Result> CallWithin(std::chrono::milliseconds bound, Call call) {
  struct Shared {
    std::mutex mu;
    std::condition_variable done;
    std::optional<Result> result;
  };
  auto shared = std::make_shared<Shared>();
  std::thread([shared, call = std::move(call)]() mutable {
    Result r = call();
    std::lock_guard lock(shared->mu);
    shared->result.emplace(std::move(r));
    shared->done.notify_all();
  }).detach();
  std::unique_lock lock(shared->mu);
  if (!shared->done.wait_for(lock, bound, [&] { return shared->result.has_value(); })) return std::nullopt;
  return std::move(shared->result);
}

// Looks a host up for a connection: an address written in numbers at once, without
// asking anyone; a name on a thread of its own, for at most `bound` (getaddrinfo
// cannot be told to give up on a DNS server). `resolve(numeric_only)` runs the
// system's lookup and gives a result whose `rc` is 0 when found. Nothing when the
// lookup by name outlived the bound.
template <typename Lookup, typename Resolve>
std::optional<Lookup> LookUpWithin(std::chrono::milliseconds bound, Resolve resolve) {
  Lookup numeric = resolve(true);
  if (numeric.rc == 0) return numeric;
  return CallWithin<Lookup>(bound, [resolve] { return resolve(false); });
}

}  // namespace rivo::serial
