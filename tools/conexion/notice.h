#pragma once
// A message the tool's rules leave for the window to show.
#include <string>
#include <vector>

namespace velmor::conexion {

enum class NoticeKind { Information, Error, Warning };

struct Notice {
    NoticeKind kind = NoticeKind::Information;
    std::string text;
    bool operator==(const Notice&) const = default;
};

using Notices = std::vector<Notice>;

}  // namespace velmor::conexion
