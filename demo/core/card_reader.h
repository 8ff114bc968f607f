// The card reader as the read-card button uses it: the reader library's RFGetGuid,
// called by the program itself (not through the control).
#pragma once

#include <cstdint>
#include <string>

namespace tapbench {

class CardReader {
 public:
  virtual ~CardReader() = default;
  // 0 and the serial number of the card on the reader, or non-zero when none could be read.
  virtual int32_t GetGuid(uint32_t& serial) = 0;
  // Why the last GetGuid failed: why the library could not be bound, or the library's
  // text for its code ("" when it has none).
  virtual std::string Problem() const = 0;
};

// Binds RFGetGuid from the library named by RIVO_READER_LIB (a path or a name;
// default "libUsbMf010.so") at the first call, with the control's loader and the
// control's rule for the name. The library stays loaded, as the control's does.
class ReaderLibrary final : public CardReader {
 public:
  ReaderLibrary() = default;
  explicit ReaderLibrary(std::string library) : library_(std::move(library)) {}
  ReaderLibrary(const ReaderLibrary&) = delete;
  ReaderLibrary& operator=(const ReaderLibrary&) = delete;

  int32_t GetGuid(uint32_t& serial) override;
  std::string Problem() const override { return problem_; }

  // The library that would be loaded: the given name, else RIVO_READER_LIB, else the default.
  std::string LibraryName() const;

 private:
  std::string library_;
  void* handle_ = nullptr;
  void* get_guid_ = nullptr;
  std::string problem_;
};

// Result when the library or its function could not be bound.
constexpr int32_t kReaderUnavailable = -100;

}  // namespace tapbench
