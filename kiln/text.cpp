#include "text.h"

#include <cstdio>

namespace {

const std::size_t entryLimit = 261;  // bytes of one held line

unsigned char lowerByte(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE)) return static_cast<unsigned char>(c + 0x20);
    return c;
}

unsigned char upperByte(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE)) return static_cast<unsigned char>(c - 0x20);
    return c;
}

std::string twoDigits(int n)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", n);
    return buffer;
}

}  // namespace

std::string lowerAnsi(std::string text)
{
    for (char& c : text) c = static_cast<char>(lowerByte(static_cast<unsigned char>(c)));
    return text;
}

std::string upperAnsi(std::string text)
{
    for (char& c : text) c = static_cast<char>(upperByte(static_cast<unsigned char>(c)));
    return text;
}

int findText(const std::string& text, const std::string& needle, int from)
{
    if (needle.empty()) return 0;
    if (from < 1) from = 1;
    if (static_cast<std::size_t>(from - 1) > text.size()) return 0;
    std::size_t at = text.find(needle, static_cast<std::size_t>(from - 1));
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

int findNoCase(const std::string& text, const std::string& needle, int from)
{
    return findText(lowerAnsi(text), lowerAnsi(needle), from);
}

int findLast(const std::string& text, const std::string& needle)
{
    if (needle.empty()) return 0;
    std::size_t at = text.rfind(needle);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string fromPosition(const std::string& text, int from)
{
    if (from < 1) from = 1;
    if (static_cast<std::size_t>(from - 1) >= text.size()) return std::string();
    return text.substr(static_cast<std::size_t>(from - 1));
}

std::string firstChars(const std::string& text, int n)
{
    if (n < 1) return std::string();
    return text.substr(0, static_cast<std::size_t>(n));
}

std::string trimControls(const std::string& text)
{
    std::size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) < 33) ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) < 33) --last;
    return text.substr(first, last - first);
}

std::string trimBlanks(const std::string& text)
{
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string unquoted(const std::string& text)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

std::string decimal(long number)
{
    return std::to_string(number);
}

std::string dateStamp(const LocalTime& time)
{
    char year[16];
    std::snprintf(year, sizeof year, "%04d", time.year);
    return twoDigits(time.day) + "." + twoDigits(time.month) + "." + year;
}

std::string timeStamp(const LocalTime& time)
{
    return twoDigits(time.hour) + ":" + twoDigits(time.minute) + ":" + twoDigits(time.second);
}

LineReading readLines(const std::string& bytes, int capacity)
{
    LineReading reading;
    std::string entry;
    std::size_t i = 0;
    // dropCr: a CR kept last is the first half of the line end
    auto keep = [&](bool endedByLf, bool dropCr = true) {
        if (dropCr && !entry.empty() && entry.back() == '\r') entry.pop_back();
        if (!endedByLf) reading.lineSplit = true;
        reading.lines.push_back(entry);
        entry.clear();
    };
    for (; i < bytes.size(); ++i) {
        if (static_cast<int>(reading.lines.size()) >= capacity) break;
        char c = bytes[i];
        if (c == '\n') {
            keep(true);
            continue;
        }
        entry += c;
        if (entry.size() == entryLimit) {
            // A full entry ends here unless its line end comes right after it:
            // LF, or CR LF, so that a line of 261 bytes reads as one entry
            // whichever line end it has.
            std::size_t rest = bytes.size() - (i + 1);
            bool lf = rest >= 1 && bytes[i + 1] == '\n';
            bool crLf = rest >= 2 && bytes[i + 1] == '\r' && bytes[i + 2] == '\n';
            if (lf || crLf) {
                i += crLf ? 2 : 1;
                keep(true, lf);  // after CR LF the entry's own last CR is text
            } else if (rest == 1 && bytes[i + 1] == '\r') {
                // the file ends in this line and a CR: a last line without a line end
            } else if (rest > 0) {
                keep(false);
            }
        }
    }
    if (i < bytes.size()) reading.stoppedAtCapacity = true;
    if (!entry.empty()) reading.unterminatedTail = true;
    return reading;
}

std::size_t readLimitFor(int capacity)
{
    return static_cast<std::size_t>(capacity) * (entryLimit + 2) + 1;  // an entry and its CR LF
}

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}
