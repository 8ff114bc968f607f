// A console serving on a free loopback port for the length of a test.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "serve/console_server.h"

namespace rivo::testkit {

class RunningConsole {
 public:
  RunningConsole() = default;
  ~RunningConsole();
  RunningConsole(const RunningConsole&) = delete;
  RunningConsole& operator=(const RunningConsole&) = delete;

  // Starts serving (on any free port unless options.port says); fails the test when it cannot.
  void Start(serve::ServeOptions options);
  int Port() const { return server_ ? server_->Port() : 0; }
  // A client of this console that keeps no cookies of its own and follows no redirects.
  httplib::Client Client() const;

 private:
  std::unique_ptr<serve::ConsoleServer> server_;
  std::thread thread_;
};

// How often `needle` stands in `text`.
int CountOf(const std::string& text, const std::string& needle);

}  // namespace rivo::testkit
