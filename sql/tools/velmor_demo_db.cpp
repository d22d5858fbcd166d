// velmor_demo_db <path> [--articles N] [--customers N]: creates a demo company database.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "sql/demo_data.h"
#include "sql/erp_schema.h"

namespace {

bool parse_count(std::string_view text, int& out) {
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && out >= 0;
}

int usage() {
    std::fputs("uso: velmor_demo_db <ruta> [--articles N] [--customers N]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    const std::string path = argv[1];
    velmor::erp::DemoSize size;
    for (int i = 2; i < argc; ++i) {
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
        const auto start = std::chrono::steady_clock::now();
        velmor::db::Attachment attachment = velmor::erp::create_company_database(path);
        velmor::erp::fill_demo_data(attachment, size);
        attachment.detach();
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
