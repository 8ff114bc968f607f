// The virtual reader's texts for its codes, from the table both reader libraries share.
#include "control/cards/reader_api.h"
#include "control/cards/reader_codes.h"

extern "C" const char* RIVO_READER_CALL RFErrorText(int32_t code) { return rivo::cards::ReaderCodeTextOf(code); }
