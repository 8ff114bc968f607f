// The control's binding to the card reader library.
//
// The library is named by RIVO_READER_LIB (a path or a name the dynamic loader
// searches), default "libUsbMf010.so" ("UsbMf010.dll" on Windows). It is loaded at the first call that needs
// it, and each function is looked up at its own first call. When RIVO_READER_LIB
// names another library than the one bound, the next call binds the new one.
//
// A library that cannot be loaded, or lacks the function called, is a run-time
// error: the call throws ReaderUnavailable with the loader's text. Nothing else
// throws; the reader's own result codes are returned as they are.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "control/cards/reader_api.h"

namespace rivo::cards {

class ReaderUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The library name in effect now: RIVO_READER_LIB, or the default when unset or empty.
std::string ReaderLibraryName();

// The five reader functions with the fixed reader argument 0.
int32_t ReaderGetGuid(uint32_t& serial);
int32_t ReaderLoadKey(int32_t sector, const uint8_t* key6);
int32_t ReaderReadBlock(int32_t block, uint8_t* buf16, uint32_t& serial);
int32_t ReaderWriteBlock(uint8_t block, const uint8_t* data16, uint32_t serial);
int32_t ReaderChangeKeyA(int32_t sector, const uint8_t* newkey6, uint32_t serial);

// The library's short text for one of its codes, "" when it has none (the
// optional RFErrorText is missing, or does not know the code). Never throws.
std::string ReaderCodeText(int32_t code);

// Forgets the bound library and functions; the next call loads afresh. The old
// library stays loaded: a function taken from it may still be running elsewhere.
void ResetReaderBinding();

// A table of reader functions to use instead of the library on the calling
// thread, for tests that need a reader misbehaving in ways a card cannot. A null
// entry is a missing function.
struct ReaderFunctions {
  RFGetGuidFn get_guid = nullptr;
  RFLoadKeyFn load_key = nullptr;
  RFReadCharFn read_char = nullptr;
  RFWriteCharFn write_char = nullptr;
  RFChangePassAFn change_pass_a = nullptr;
  RFErrorTextFn error_text = nullptr;  // optional, as in a library
};

class ScopedReaderFunctions {
 public:
  explicit ScopedReaderFunctions(const ReaderFunctions& functions);
  ~ScopedReaderFunctions();
  ScopedReaderFunctions(const ScopedReaderFunctions&) = delete;
  ScopedReaderFunctions& operator=(const ScopedReaderFunctions&) = delete;

 private:
  const ReaderFunctions* previous_;
  ReaderFunctions functions_;
};

}  // namespace rivo::cards
