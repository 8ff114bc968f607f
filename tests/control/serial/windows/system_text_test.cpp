// The system's error texts as a Windows host meets them in LastError: without the
// "\r\n" the system's message table ends each message with, so they read as on
// Linux and stand inside a sentence.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/host/host_seams.h"
#include "control/host/windows/system_error_text.h"
#include "control/rivo.h"
#include "tests/support/environment.h"

namespace rivo {
namespace {

bool EndsInALineEndOrBlank(const std::string& text) {
  return !text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ');
}

TEST(SystemErrorText, HasNoLineEndAfterTheMessage) {
  for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_INVALID_PARAMETER, ERROR_MOD_NOT_FOUND,
                     ERROR_PROC_NOT_FOUND, ERROR_COUNTER_TIMEOUT, ERROR_NOT_SUPPORTED}) {
    const std::string text = host::SystemErrorText(code);
    EXPECT_FALSE(text.empty()) << code;
    EXPECT_EQ(text.rfind("Unknown error", 0), std::string::npos) << code << ": " << text;
    EXPECT_FALSE(EndsInALineEndOrBlank(text)) << code << ": [" << text << "]";
  }
  EXPECT_EQ(host::SystemErrorText(0x2000ABCDu), "Unknown error 536914893") << "a code the system has no text for";
}

// A port without a device, through the Win32 backend: the composed text is that of
// Linux, the system's message at its end.
TEST(SystemErrorText, EndsLastErrorOfAPortThatCannotOpen) {
  CRivo rivo;
  const int32_t code = rivo.OpenComm(198, 9600);
  ASSERT_GT(code, 0) << "no COM198 in this system";
  EXPECT_EQ(rivo.LastError(), "Error (" + std::to_string(code) + "): CommOpen (CreateFile) - " +
                                  host::SystemErrorText(static_cast<DWORD>(code)));
  EXPECT_EQ(rivo.LastError().find_first_of("\r\n"), std::string::npos) << rivo.LastError();
}

// A card reader library that is not there: the loader's text ends LastError and the
// operator's message alike.
TEST(SystemErrorText, EndsLastErrorOfAReaderLibraryThatCannotLoad) {
  testkit::ScopedEnv lib("RIVO_READER_LIB", "no_such_reader_library.dll");
  std::vector<std::string> shown;
  host::SetCriticalMessage([&](const std::string& text) { shown.push_back(text); });
  CRivo rivo;
  int32_t type = 0, number = 0;
  std::string money;
  EXPECT_EQ(rivo.ReadUserCard(type, money, number), -1);
  host::SetCriticalMessage(nullptr);
  const std::string loader = host::SystemErrorText(ERROR_MOD_NOT_FOUND);
  EXPECT_NE(rivo.LastError().find("no_such_reader_library.dll"), std::string::npos) << rivo.LastError();
  EXPECT_TRUE(rivo.LastError().ends_with(loader)) << rivo.LastError();
  EXPECT_EQ(rivo.LastError().find_first_of("\r\n"), std::string::npos) << rivo.LastError();
  for (const std::string& text : shown) EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace rivo
