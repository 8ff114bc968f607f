#include "control/host/windows/system_error_text.h"

#include <windows.h>

namespace rivo::host {

std::string SystemErrorText(unsigned long code) {
  // 256 characters with room for the NUL: FormatMessageA writes at most 255.
  char buffer[256] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                 MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, sizeof buffer, nullptr);
  if (n == 0) return "Unknown error " + std::to_string(code);
  std::string text(buffer, n);
  // The message's own "\r\n" (and any blank before it); line breaks inside a
  // message of several lines stay.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace rivo::host
