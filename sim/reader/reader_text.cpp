// The virtual reader's texts for its codes, from the table both reader libraries share.
#include "control/cards/reader_api.h"
#include "sim/reader/reader_codes.h"

extern "C" const char* RFErrorText(int32_t code) { return rivo::vcard::ReaderCodeTextOf(code); }
