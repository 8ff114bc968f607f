// Runs a call that must not block, and fails the test instead of hanging it when
// the call has not returned within a few seconds; `unblock` then frees the call
// (for example by opening the far end of the named pipe it waits on).
//
//   auto loaded = testkit::WithinSeconds([&] { return LoadCardImage(fifo); },
//                                        [&] { std::ofstream(fifo) << "x"; });
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace rivo::testkit {

template <typename Call, typename Unblock>
auto WithinSeconds(Call call, Unblock unblock) {
  auto result = std::async(std::launch::async, call);
  if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "the call blocked";
    unblock();
  }
  return result.get();
}

}  // namespace rivo::testkit
