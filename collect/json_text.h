// The one way the collector writes JSON (the run summary, the record export, the run
// history): an ordered object on one line. Texts from the outside (a device path, a
// line name, a store's message) need not be UTF-8; what is not is written as U+FFFD.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace rivo::collect {

using Json = nlohmann::ordered_json;

std::string JsonText(const Json& value);

}  // namespace rivo::collect
