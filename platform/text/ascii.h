#pragma once
// Letter case of ASCII letters only, whatever the process locale: other bytes (the UTF-8 of
// accented letters among them) stay as they are.
#include <string>
#include <string_view>

namespace velmor::text {

inline std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

}  // namespace velmor::text
