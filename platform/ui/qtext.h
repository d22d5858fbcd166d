#pragma once
// UTF-8 text of the core as a QString for the widgets.
#include <QString>

#include <string_view>

namespace velmor::ui {

inline QString q(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace velmor::ui
