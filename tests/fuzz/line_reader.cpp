// The line reader on any bytes, with a list capacity taken from the first
// byte: every byte it read must be accounted for (each entry, a dropped CR
// before its LF, the LF, or the CR LF after a full entry), no entry holds more than a line can, and what it
// reports about the file (a split line, a full list, an unended last line)
// must be true. The first byte's low bit also picks a needle from the input,
// and the case-insensitive search must agree with a plain byte-by-byte one.
#include "../../kiln/text.h"
#include "../../kiln/build_state.h"
#include "fuzz_support.h"

namespace {

const std::size_t entryLimit = lineCapacity;

unsigned char lowered(unsigned char c)
{
    return ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE)) ? static_cast<unsigned char>(c + 32) : c;
}

// The 1-based position of the first match at or after `from`, ignoring case, or 0.
int plainSearch(const std::string& text, const std::string& needle, int from)
{
    if (needle.empty()) return 0;
    if (from < 1) from = 1;
    for (std::size_t at = static_cast<std::size_t>(from - 1); at + needle.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < needle.size() && lowered(static_cast<unsigned char>(text[at + i])) ==
                                        lowered(static_cast<unsigned char>(needle[i])))
            ++i;
        if (i == needle.size()) return static_cast<int>(at) + 1;
    }
    return 0;
}

void checkReading(const std::string& bytes, int capacity)
{
    LineReading reading = readLines(bytes, capacity);
    FUZZ_CHECK(static_cast<int>(reading.lines.size()) <= capacity, "more entries than the list holds");

    std::size_t at = 0;
    bool split = false;
    for (const std::string& entry : reading.lines) {
        FUZZ_CHECK(entry.size() <= entryLimit, "an entry of " + std::to_string(entry.size()) + " bytes");
        FUZZ_CHECK(entry.find('\n') == std::string::npos, "an entry holds an LF");
        FUZZ_CHECK(bytes.compare(at, entry.size(), entry) == 0, "an entry that is not the bytes read");
        at += entry.size();
        std::size_t taken = entry.size();
        // a CR last in the entry is dropped: before its LF, or as the byte that filled it
        bool droppedCr = false;
        if (taken < entryLimit && at < bytes.size() && bytes[at] == '\r' &&
            ((at + 1 < bytes.size() && bytes[at + 1] == '\n') || taken + 1 == entryLimit)) {
            ++at;
            ++taken;
            droppedCr = true;
        }
        FUZZ_CHECK(droppedCr || entry.empty() || entry.back() != '\r' || at >= bytes.size() || bytes[at] != '\n',
                   "a CR kept before an LF: " + fuzz::shown(entry));
        if (at < bytes.size() && bytes[at] == '\n') {
            ++at;
        } else if (taken == entryLimit && !droppedCr && bytes.compare(at, 2, "\r\n") == 0) {
            at += 2;  // a full entry and its CR LF: a line of 261 bytes is one entry
        } else {
            FUZZ_CHECK(taken == entryLimit, "an entry ended without an LF before it was full");
            split = true;
        }
    }
    FUZZ_CHECK(reading.lineSplit == split, "the split-line report is wrong");
    const std::string rest = bytes.substr(at);
    if (reading.stoppedAtCapacity) {
        FUZZ_CHECK(static_cast<int>(reading.lines.size()) == capacity && !rest.empty(),
                   "a full list reported while bytes and room were left");
    } else {
        // what is left is one last line without its LF, shorter than an entry
        // (a full entry and a CR with nothing after them are such a line too)
        FUZZ_CHECK(rest.find('\n') == std::string::npos &&
                       (rest.size() <= entryLimit || (rest.size() == entryLimit + 1 && rest.back() == '\r')),
                   "bytes left unread: " + fuzz::shown(rest));
        FUZZ_CHECK(reading.unterminatedTail == !rest.empty(), "the unended-last-line report is wrong");
    }
    FUZZ_CHECK(readLimitFor(capacity) > static_cast<std::size_t>(capacity) * (entryLimit + 1),
               "the read limit is smaller than a full list");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const int capacity = 1 + data[0] % 64;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    checkReading(bytes, capacity);
    if (capacity >= 16) checkReading(bytes, FixedList<16301>::capacity);

    // the search: a needle of up to 8 bytes from the start of the text, looked
    // for from a position that the first byte also gives
    const std::size_t needleSize = data[0] % 9;
    if (bytes.size() >= needleSize) {
        const std::string needle = bytes.substr(0, needleSize);
        const std::string text = bytes.substr(needleSize);
        for (int from : {1, 1 + data[0] % 5, static_cast<int>(text.size()), static_cast<int>(text.size()) + 2}) {
            FUZZ_CHECK(findNoCase(text, needle, from) == plainSearch(text, needle, from),
                       "the case-insensitive search disagrees for " + fuzz::shown(needle));
        }
        FUZZ_CHECK(findNoCase(text, needle) == findText(lowerAnsi(text), lowerAnsi(needle)),
                   "the search differs from a search of the lowered texts");
    }
    return 0;
}
