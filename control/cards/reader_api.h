// The five functions of the card reader library (libUsbMf010.so, UsbMf010.dll), as the card
// methods call them. The control binds them by name at run time. Two libraries of
// this project implement them: the virtual reader (sim/reader, a card in a file) and
// the PC/SC reader (readers/pcsc, a real contactless reader); both return the codes
// of control/cards/reader_codes.h. Every function returns 0 on success and a
// non-zero code of the library's own otherwise; callers only tell 0 from non-zero.
//
// The first argument selects the reader and is always 0. Sector and block numbers
// are those of a Mifare 1K card (16 sectors of 4 blocks, block 4s+3 the trailer).
#pragma once

#include <stdint.h>

// RIVO_READER_API exports a function from a reader library that defines
// RIVO_READER_EXPORTS. RIVO_READER_CALL is the calling convention: __stdcall on
// Windows, where the functions are exported by their plain names (a 32-bit reader
// library is linked with --kill-at), as automation hosts declare and call them.
#if defined(_WIN32)
#define RIVO_READER_CALL __stdcall
#if defined(RIVO_READER_EXPORTS)
#define RIVO_READER_API __declspec(dllexport)
#else
#define RIVO_READER_API
#endif
#else
#define RIVO_READER_CALL
#if defined(RIVO_READER_EXPORTS)
#define RIVO_READER_API __attribute__((visibility("default")))
#else
#define RIVO_READER_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Selects the card on the reader and writes its 32-bit serial number (UID) to
// *serial. Non-zero when no card could be read; *serial is then not written.
RIVO_READER_API int32_t RIVO_READER_CALL RFGetGuid(int32_t reader, uint32_t* serial);

// Authenticates `sector` of the selected card with the 6-byte key at key6 for the
// block and key operations that follow. `mode` 0 selects key A (the only mode used).
RIVO_READER_API int32_t RIVO_READER_CALL RFLoadKey(int32_t reader, int32_t mode, int32_t sector, const uint8_t* key6);

// Reads the 16 bytes of `block` into buf16. *serial must be the serial number
// that RFGetGuid reported for the card on the reader.
RIVO_READER_API int32_t RIVO_READER_CALL RFReadChar(int32_t reader, int32_t block, uint8_t* buf16, uint32_t* serial);

// Writes the 16 bytes at data16 to `block` of the card with this serial number.
RIVO_READER_API int32_t RIVO_READER_CALL RFWriteChar(int32_t reader, uint8_t block, const uint8_t* data16,
                                                     uint32_t serial);

// Replaces key A of `sector` (authenticated just before with its current key A)
// by the 6-byte key at newkey6.
RIVO_READER_API int32_t RIVO_READER_CALL RFChangePassA(int32_t reader, int32_t sector, const uint8_t* newkey6,
                                                       uint32_t serial);

// Optional: a short text for one of the library's codes (nullptr for a code it
// does not know). The control adds it to LastError when the library has it;
// libraries without it work as well.
RIVO_READER_API const char* RIVO_READER_CALL RFErrorText(int32_t code);

#ifdef __cplusplus
}  // extern "C"

namespace rivo::cards {
using RFGetGuidFn = decltype(&RFGetGuid);
using RFLoadKeyFn = decltype(&RFLoadKey);
using RFReadCharFn = decltype(&RFReadChar);
using RFWriteCharFn = decltype(&RFWriteChar);
using RFChangePassAFn = decltype(&RFChangePassA);
using RFErrorTextFn = decltype(&RFErrorText);
}  // namespace rivo::cards
#endif
