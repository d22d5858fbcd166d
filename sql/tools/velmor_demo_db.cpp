// velmor_demo_db <path> <tool folder> [--articles N] [--customers N]: makes the demo company
// database at path when it is missing, else takes the kept one to the versioned scripts of the
// connection tool's files in <tool folder>. Exit 3: the kept company predates the current demo.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "sql/tools/demo_company.h"

namespace {

bool parse_count(std::string_view text, int& out) {
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && out >= 0;
}

int usage() {
    std::fputs("uso: velmor_demo_db <ruta> <carpeta de Conexion> [--articles N] [--customers N]\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return usage();
    }
    const std::string path = argv[1];
    const std::string tool_folder = argv[2];
    velmor::erp::DemoSize size;
    for (int i = 3; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (i + 1 >= argc) {
            return usage();
        }
        int* target = nullptr;
        if (option == "--articles") {
            target = &size.articles;
        } else if (option == "--customers") {
            target = &size.customers;
        } else {
            return usage();
        }
        if (!parse_count(argv[++i], *target)) {
            return usage();
        }
    }
    try {
        if (std::filesystem::exists(path)) {
            const velmor::erp::KeptCompany kept =
                velmor::erp::upgrade_demo_company(path, tool_folder);
            std::printf("%s: %s\n", path.c_str(), kept.text.c_str());
            return kept.predates ? 3 : 0;
        }
        const auto start = std::chrono::steady_clock::now();
        velmor::erp::make_demo_company(path, tool_folder, size);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        std::printf("%s: %d articles, %d customers (%lld ms)\n", path.c_str(), size.articles,
                    size.customers, static_cast<long long>(ms));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmor_demo_db: %s\n", e.what());
        return 1;
    }
}
