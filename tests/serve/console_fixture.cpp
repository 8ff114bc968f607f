/*
 * Runs a console server on its own thread for one test and hands out loopback clients for it;
 * CountOf counts matches that do not overlap.
 */
#include "tests/serve/console_fixture.h"

namespace rivo::testkit {

RunningConsole::~RunningConsole() {
  // When Start never ran or failed, there is no server to stop and no thread to join.
  if (!server_) return;
  server_->Stop();
  thread_.join();
}

void RunningConsole::Start(serve::ServeOptions options) {
  // Port 8080 is swapped for 0 so the system picks a free port.
  if (options.port == 8080) options.port = 0;
  std::string error;
  server_ = serve::ConsoleServer::Start(options, error);
  ASSERT_TRUE(server_) << error;
  thread_ = std::thread([this] { server_->Run(); });
}

httplib::Client RunningConsole::Client() const {
  httplib::Client client("127.0.0.1", Port());
  client.set_connection_timeout(5);
  client.set_read_timeout(30);
  return client;
}

int CountOf(const std::string& text, const std::string& needle) {
  int n = 0;
  // Each search starts after the previous match, so "aaaa" holds "aa" twice, not three times.
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

}  // namespace rivo::testkit
