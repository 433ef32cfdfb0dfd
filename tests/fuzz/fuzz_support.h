// What the fuzz targets share: the entry point libFuzzer calls, a check that
// stops the run with a message when an invariant breaks, and the splitting of
// one input into its parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// An invariant that does not hold is a finding: say which, and abort so that
// the fuzzer keeps the input and the replay fails.
#define FUZZ_CHECK(condition, what)                                                              \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            std::fprintf(stderr, "invariant broken at %s:%d: %s\n  (%s)\n", __FILE__, __LINE__, \
                         std::string(what).c_str(), #condition);                                 \
            std::abort();                                                                        \
        }                                                                                        \
    } while (0)

namespace fuzz {

// The input cut at every occurrence of the separator line "\n##\n": the
// header first, then the parts in order.
inline std::vector<std::string> parts(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string separator = "\n##\n";
    std::vector<std::string> list;
    std::size_t from = 0;
    for (;;) {
        std::size_t at = text.find(separator, from);
        if (at == std::string::npos) break;
        list.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    list.push_back(text.substr(from));
    return list;
}

// A byte string shown with its control bytes escaped, for messages.
inline std::string shown(const std::string& text, std::size_t limit = 200)
{
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
            out += buffer;
        }
    }
    if (text.size() > limit) out += "...";
    return out;
}

}  // namespace fuzz
