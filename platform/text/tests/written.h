#pragma once
// The text a pointer writer puts in a buffer of its stated room; a failure when it writes past it.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace velmor::text::testing {

template <std::size_t kRoom, class Write>
std::string written(Write write) {
    constexpr std::string_view kGuard = "########";
    std::array<char, kRoom + kGuard.size()> buf;
    buf.fill('#');
    const char* end = write(buf.data());
    EXPECT_LE(end - buf.data(), static_cast<std::ptrdiff_t>(kRoom));
    EXPECT_EQ(std::string_view(buf.data() + kRoom, kGuard.size()), kGuard);
    return std::string(static_cast<const char*>(buf.data()), end);
}

}  // namespace velmor::text::testing
