#pragma once
// Test helpers of the report layer: the text of a PDF (pdftotext), the members of a zip file
// (unzip), and the PDFs the test CUPS daemon's queue writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace velmor::report::testing {

// Single-quoted for the shell.
inline std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// Standard output of a shell command; nullopt when it fails.
inline std::optional<std::string> command_output(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string out;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        out.append(buffer.data(), n);
    }
    if (::pclose(pipe) != 0) {
        return std::nullopt;
    }
    return out;
}

// The text of a PDF in reading order (pdftotext -layout), "" when it cannot be read.
inline std::string pdf_text(const std::filesystem::path& pdf) {
    return command_output("pdftotext -layout " + quoted(pdf.string()) + " - 2>/dev/null")
        .value_or("");
}

inline int pdf_pages(const std::filesystem::path& pdf) {
    const auto info = command_output("pdfinfo " + quoted(pdf.string()) + " 2>/dev/null");
    if (!info) {
        return 0;
    }
    const auto at = info->find("Pages:");
    return at == std::string::npos ? 0 : std::atoi(info->c_str() + at + 6);
}

// One member of a zip file (unzip -p).
inline std::string zip_member(const std::filesystem::path& zip, const std::string& member) {
    return command_output("unzip -p " + quoted(zip.string()) + " " + quoted(member) +
                          " 2>/dev/null")
        .value_or("");
}

// The test CUPS daemon's queue and output folder (scripts/cupsserver); nullopt without one.
struct CupsQueue {
    std::string printer;
    std::filesystem::path out;
};
inline std::optional<CupsQueue> cups_queue() {
    const char* server = std::getenv("CUPS_SERVER");
    const char* printer = std::getenv("VELMOR_CUPS_PRINTER");
    const char* out = std::getenv("VELMOR_CUPS_OUT");
    if (server == nullptr || printer == nullptr || out == nullptr) {
        return std::nullopt;
    }
    return CupsQueue{printer, out};
}

// The PDF the queue wrote for a job whose title starts with token; waits up to 30 s.
inline std::optional<std::filesystem::path> wait_for_printed(const CupsQueue& queue,
                                                             const std::string& token) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(queue.out, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(token, 0) == 0 && entry.path().extension() == ".pdf" &&
                pdf_pages(entry.path()) > 0) {
                return entry.path();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return std::nullopt;
}

// A job title no other test process uses.
inline std::string unique_token(const std::string& stem) {
    static std::atomic<int> counter{0};
    return stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

}  // namespace velmor::report::testing
