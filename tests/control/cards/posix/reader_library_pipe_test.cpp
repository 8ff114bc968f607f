// A named pipe where the reader library should be: refused at once, where the
// loader would wait for a writer forever.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "control/cards/reader_binding.h"
#include "tests/support/environment.h"
#include "tests/support/within_seconds.h"

namespace rivo {
namespace {

class ReaderLibraryPipe : public testing::Test {
 protected:
  // The binding is reset so that no later test reuses whatever this test bound.
  void TearDown() override { cards::ResetReaderBinding(); }

  testkit::ScopedEnv saved_{"RIVO_READER_LIB", ""};
};

TEST_F(ReaderLibraryPipe, ANamedPipeIsNoLibrary) {
  // mkdtemp replaces the XXXXXX in place, so folder then holds the created directory.
  char folder[] = "/tmp/rivo-reader-lib-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string fifo = std::string(folder) + "/libUsbMf010.so";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  testkit::SetEnv("RIVO_READER_LIB", fifo);
  // The second lambda opens the pipe for writing, which would release an open that was waiting for
  // a writer.
  const std::string error = testkit::WithinSeconds(
      [] {
        uint32_t serial = 0;
        try {
          cards::ReaderGetGuid(serial);
        } catch (const cards::ReaderUnavailable& e) {
          return std::string(e.what());
        }
        return std::string();
      },
      [&] { std::ofstream(fifo) << "x"; });
  EXPECT_NE(error.find(fifo + " cannot be loaded: not a regular file"), std::string::npos) << error;
  // The pipe goes first, since rmdir only removes an empty directory.
  unlink(fifo.c_str());
  rmdir(folder);
}

}  // namespace
}  // namespace rivo
