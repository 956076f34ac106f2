#pragma once
#include <nlohmann/json.hpp>
#include <string_view>

// JSON from the network, parsed with a bound on its nesting. nlohmann/json
// parses and frees deep nesting iteratively but copies it recursively: a
// value nested thousands deep would overflow the stack when copied later.
namespace BoundedJson {

// No document of ours nests deeper.
inline constexpr int kDeepest = 64;

// Discarded when the text is not JSON or nests deeper than `deepest`.
inline nlohmann::json parse(std::string_view text, int deepest = kDeepest)
{
    bool tooDeep = false;
    auto value = nlohmann::json::parse(
        text,
        [&tooDeep, deepest](int depth, nlohmann::json::parse_event_t, nlohmann::json &) {
            tooDeep = tooDeep || depth > deepest;
            return !tooDeep;
        },
        false);
    if (tooDeep)
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return value;
}

} // namespace BoundedJson
