/*
 * Binds the reader wrappers either to a per-thread table of test functions or to the process-wide
 * library. Each wrapper asks Bound for its slot. Bound returns the thread's override entry while a
 * ScopedReaderFunctions is alive on this thread. Otherwise it loads the library and looks up the
 * slot's function under the binding's mutex, caching both. A library that cannot be loaded or
 * lacks the function becomes ReaderUnavailable, except for the optional error-text function, whose
 * lookup never throws.
 */
#include "control/cards/reader_binding.h"

#include <array>
#include <bit>
#include <cstdlib>
#include <mutex>

#include "control/cards/dynamic_library.h"

namespace rivo::cards {
namespace {

// kSlots counts the slots and sizes both tables; kNames must list the exported names in the same
// order as the enum.
enum Slot : size_t { kGetGuid, kLoadKey, kReadChar, kWriteChar, kChangePassA, kErrorText, kSlots };
constexpr std::array<const char*, kSlots> kNames = {"RFGetGuid",   "RFLoadKey",     "RFReadChar",
                                                    "RFWriteChar", "RFChangePassA", "RFErrorText"};

// One binding for the process: the library is process-wide, and so is what it gives.
struct Binding {
  std::mutex mutex;
  std::string name;
  void* handle = nullptr;
  std::array<void*, kSlots> functions{};
};

Binding& TheBinding() {
  static Binding binding;
  return binding;
}

// Points at the innermost live ScopedReaderFunctions table of this thread; null means the library
// is used.
thread_local const ReaderFunctions* tl_override = nullptr;

// The function in `slot` of the library RIVO_READER_LIB names; nullptr (with the
// loader's text in `error`) when the library cannot be loaded or lacks it.
void* TryResolve(Slot slot, std::string& error) {
  Binding& b = TheBinding();
  std::lock_guard lock(b.mutex);
  const std::string wanted = ReaderLibraryName();
  // A changed RIVO_READER_LIB drops the cached handle and every cached function, so no function
  // from the old library is mixed with the new one; the old library is not unloaded here.
  if (b.handle && wanted != b.name) {
    b.handle = nullptr;
    b.functions = {};
  }
  if (!b.handle) {
    std::string why;
    void* handle = LoadDynamicLibrary(wanted, why);
    if (!handle) {
      error = "card reader library " + wanted + " cannot be loaded: " + why;
      return nullptr;
    }
    b.handle = handle;
    b.name = wanted;
  }
  if (!b.functions[slot]) {
    std::string why;
    void* function = FindFunction(b.handle, kNames[slot], why);
    if (!function) {
      error = "card reader library " + b.name + " has no function " + kNames[slot] + ": " + why;
      return nullptr;
    }
    b.functions[slot] = function;
  }
  return b.functions[slot];
}

void* Resolve(Slot slot) {
  std::string error;
  void* function = TryResolve(slot, error);
  if (!function) throw ReaderUnavailable(error);
  return function;
}

template <typename Fn>
Fn Bound(Slot slot, Fn overridden) {
  if (tl_override) {
    if (!overridden) throw ReaderUnavailable(std::string("card reader has no function ") + kNames[slot]);
    return overridden;
  }
  // bit_cast turns the loader's object pointer into the function pointer type, which requires both
  // to be the same size.
  return std::bit_cast<Fn>(Resolve(slot));
}

}  // namespace

std::string ReaderLibraryName() {
  const char* name = std::getenv("RIVO_READER_LIB");
  return name && *name ? name : DefaultReaderLibrary();
}

int32_t ReaderGetGuid(uint32_t& serial) {
  return Bound<RFGetGuidFn>(kGetGuid, tl_override ? tl_override->get_guid : nullptr)(0, &serial);
}

int32_t ReaderLoadKey(int32_t sector, const uint8_t* key6) {
  return Bound<RFLoadKeyFn>(kLoadKey, tl_override ? tl_override->load_key : nullptr)(0, 0, sector, key6);
}

int32_t ReaderReadBlock(int32_t block, uint8_t* buf16, uint32_t& serial) {
  return Bound<RFReadCharFn>(kReadChar, tl_override ? tl_override->read_char : nullptr)(0, block, buf16, &serial);
}

int32_t ReaderWriteBlock(uint8_t block, const uint8_t* data16, uint32_t serial) {
  return Bound<RFWriteCharFn>(kWriteChar, tl_override ? tl_override->write_char : nullptr)(0, block, data16, serial);
}

int32_t ReaderChangeKeyA(int32_t sector, const uint8_t* newkey6, uint32_t serial) {
  return Bound<RFChangePassAFn>(kChangePassA, tl_override ? tl_override->change_pass_a : nullptr)(0, sector, newkey6,
                                                                                                  serial);
}

std::string ReaderCodeText(int32_t code) {
  RFErrorTextFn text_of = nullptr;
  if (tl_override) {
    text_of = tl_override->error_text;
  } else {
    std::string ignored;
    // TryResolve rather than Resolve: a missing library or RFErrorText gives an empty text instead
    // of an exception.
    text_of = std::bit_cast<RFErrorTextFn>(TryResolve(kErrorText, ignored));
  }
  const char* text = text_of ? text_of(code) : nullptr;
  return text ? text : "";
}

void ResetReaderBinding() {
  Binding& b = TheBinding();
  std::lock_guard lock(b.mutex);
  b.handle = nullptr;
  b.name.clear();
  b.functions = {};
}

// Saving the previous table lets scopes nest; the destructor restores it, so scopes must end in
// reverse order on the same thread.
ScopedReaderFunctions::ScopedReaderFunctions(const ReaderFunctions& functions)
    : previous_(tl_override), functions_(functions) {
  tl_override = &functions_;
}

ScopedReaderFunctions::~ScopedReaderFunctions() { tl_override = previous_; }

}  // namespace rivo::cards
