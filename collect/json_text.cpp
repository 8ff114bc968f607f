/*
 * Dumps with no indentation, replacing bad UTF-8 instead of throwing.
 */
#include "collect/json_text.h"

namespace rivo::collect {

std::string JsonText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace rivo::collect
