// The output stage: the user's template "Kiln.txt" becomes the batch file
// "Kiln_tmp.bat" in the source's folder, which carries the settings lines as
// environment variables and is started in a new, maximised console window.
// The template text is edited in turn by each marker rule: the header, the
// console-title line and the folder and name on the text, then the removal
// and the RUN_/REPLACE_ rules on its lines, which the batch joins once.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <string_view>
#include <vector>

#include "steps.h"
#include "text.h"

namespace {

const char* const headerText = "This file was generated, and will be merciless overwritten when Kiln.exe is launched";
const unsigned delayTimerId = 38512;
const double delayCeilingMs = 99999;
const int launchFailureBelow = 32;

// The characters from position `first` up to, not including, position `end`
// replaced by `with` (positions count from 1): in place when the range is in
// order, as it is for every marker's line, so the text is not copied whole.
void replaceRange(std::string& text, int first, int end, const std::string& with)
{
    if (first >= 1 && end >= first && static_cast<std::size_t>(first - 1) <= text.size()) {
        text.replace(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(end - first), with);
    } else {
        text = firstChars(text, first - 1) + with + fromPosition(text, end);
    }
}

// The position of the line break in front of the first line (not the first
// of the text) that begins with `marker`, as a search for the line break and
// the marker together gives it, or 0. The marker itself is searched for, as it
// is much rarer in a template than a line break.
int findLineBeginning(const std::string& text, const std::string& marker)
{
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        if (at >= 2 && text[at - 2] == '\r' && text[at - 1] == '\n') return static_cast<int>(at) - 1;
    }
    return 0;
}

// A "rem" line, not the first, whose first "template" (any case) stands after
// "rem" and one more character: the rest of that line becomes the header text.
void writeHeaderLine(std::string& text, const std::string& crLf)
{
    int word = findNoCase(text, "template");
    if (word == 0) return;
    int lineBreak = findText(text, crLf, word);
    if (lineBreak == 0) return;
    int control = word - 1;
    while (control > 0 && static_cast<unsigned char>(text[control - 1]) >= 14) --control;
    if (control < 2 || lowerAnsi(text.substr(control, 3)) != "rem") return;
    replaceRange(text, control + 5, lineBreak, headerText);
}

// Tallow's full path as a batch line. A path with a blank or another character
// that the command interpreter splits at is quoted, so that it runs Tallow and
// not a program named after the first part of the path.
std::string tallowCommand(Host& host, const std::string& programFolder)
{
    std::string path = batchPath(host, programFolder + "Tallow.exe", BatchQuoting::insideQuotes);
    if (path.find_first_of(" \t&|<>()^;,=") == std::string::npos) return path;
    return "\"" + path + "\"";
}

// A line that begins with "REM SetConsoleTitle" becomes the full path of Tallow.
void writeConsoleTitleLine(BuildState& state, Host& host, std::string& text)
{
    int marker = findLineBeginning(text, "REM SetConsoleTitle");
    state.templateSetsTitle = marker > 0;
    if (marker == 0) return;
    int lineStart = marker + 2;
    int lineBreak = findText(text, state.crLf, lineStart);
    if (lineBreak == 0) return;
    replaceRange(text, lineStart, lineBreak, tallowCommand(host, state.programFolder));
}

// The folder and the name go into a line of the user's template, so each is
// escaped for the place it lands in: inside or outside the quotes of that line.
void writeFolderAndName(BuildState& state, Host& host, std::string& text)
{
    int folder = findText(text, "=%1");
    if (folder > 0) {
        std::string written = batchPath(host, state.sourceFolder, batchQuotingAt(text, folder + 1));
        replaceRange(text, folder + 1, folder + 3, written);
    }
    int name = findText(text, "=%2");
    if (name > 0) {
        std::string written = batchBody(state, host, state.sourceBody, batchQuotingAt(text, name + 1));
        replaceRange(text, name + 1, name + 3, written);
    }
}

// The position of the first line break (CR LF) at or after `from`, or npos.
std::size_t lineBreakFrom(std::string_view text, std::size_t from)
{
    for (std::size_t at = text.find('\r', from); at != std::string_view::npos; at = text.find('\r', at + 1))
        if (at + 1 < text.size() && text[at + 1] == '\n') return at;
    return std::string_view::npos;
}

// The template text as its lines: the pieces between its line breaks (CR LF).
// The last piece is what follows the last line break, a line without one
// (empty when the text ends with a line break).
std::vector<std::string_view> linesOf(const std::string& text)
{
    std::vector<std::string_view> lines;
    lines.reserve(text.size() / 2 + 1);  // each line break takes two bytes
    const std::string_view all(text);
    std::size_t start = 0;
    for (std::size_t lineBreak; (lineBreak = lineBreakFrom(all, start)) != std::string_view::npos; start = lineBreak + 2)
        lines.emplace_back(text.data() + start, lineBreak - start);
    lines.emplace_back(text.data() + start, text.size() - start);
    return lines;
}

// The first template line that sets a variable the settings define goes, with
// the line break in front of it: for each entry, in list order, the first line
// (not the first of the text, and ended by a line break) that begins with the
// entry up to its first "=". One pass over the lines notes, for every such
// beginning, the lines that have it, in order; each entry then takes the next
// of its lines.
void removeOverriddenLines(BuildState& state, std::vector<std::string_view>& lines)
{
    std::vector<std::string_view> beginnings;
    beginnings.reserve(static_cast<std::size_t>(state.batchSettingCount));
    for (int i = 0; i < state.batchSettingCount; ++i) {
        std::string_view entry = state.batchSettings.at(i);
        std::size_t equals = entry.find('=');
        if (equals != std::string_view::npos) beginnings.emplace_back(entry.data(), equals + 1);
        // an entry without "=" is not a settings line: nothing it could override
    }
    if (beginnings.empty()) return;

    // the lines that could begin like an entry: their first byte begins one,
    // and they hold a "=" (most templates have few, often none)
    bool firstByteOfSome[256] = {};
    for (std::string_view beginning : beginnings) firstByteOfSome[static_cast<unsigned char>(beginning[0])] = true;
    std::vector<std::size_t> settingLines;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (!line.empty() && firstByteOfSome[static_cast<unsigned char>(line[0])] && line.find('=') != std::string_view::npos)
            settingLines.push_back(i);
    }
    if (settingLines.empty()) return;

    struct Candidates {
        std::vector<std::size_t> lines;  // the lines that begin so, in order
        std::size_t taken = 0;           // how many of them are already removed
    };
    std::map<std::string_view, Candidates> linesBeginningWith;
    for (std::string_view beginning : beginnings) linesBeginningWith[beginning];
    for (std::size_t i : settingLines) {
        std::string_view line = lines[i];
        auto found = linesBeginningWith.find(line.substr(0, line.find('=') + 1));
        if (found != linesBeginningWith.end()) found->second.lines.push_back(i);
    }

    std::vector<bool> removed(lines.size(), false);
    bool anyRemoved = false;
    for (std::string_view beginning : beginnings) {
        Candidates& of = linesBeginningWith.find(beginning)->second;
        const std::vector<std::size_t>& candidates = of.lines;
        std::size_t& next = of.taken;
        if (next == candidates.size()) continue;
        if (candidates[next] + 1 == lines.size()) continue;  // the last line has no line break
        removed[candidates[next]] = true;
        anyRemoved = true;
        ++next;
    }
    if (!anyRemoved) return;
    std::vector<std::string_view> kept;
    kept.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!removed[i]) kept.push_back(lines[i]);
    lines.swap(kept);
}

// The text a RUN_ or REPLACE_ entry looks for in the template (in any case),
// or empty when the entry is neither: at least two characters.
std::string_view lineKeyOf(std::string_view name)
{
    if (beginsNoCase(name, "run_") && name.size() > 4) return name;
    if (beginsNoCase(name, "replace_") && name.size() > 9) return name.substr(8);
    return std::string_view();
}

// The keys of the RUN_ and REPLACE_ entries as a tree of their characters in
// small letters, so that one walk over a line finds every key it holds, in
// any case. The tree's edges are kept in one hash table. A walk starts only
// where two characters stand that begin some key (every key has two or more),
// as a table of those pairs, with the bytes in either case, tells.
class KeyTree {
public:
    // `keyBytes`: the length of all keys together, which bounds the edges
    KeyTree(std::size_t keyBytes, std::size_t keyCount) : firstEntry_(1, -1)
    {
        while ((std::size_t(1) << slotBits_) < 2 * keyBytes) ++slotBits_;
        edges_.resize(std::size_t(1) << slotBits_);
        firstEntry_.reserve(keyBytes + 1);
        nextEntry_.reserve(keyCount);
    }

    void add(std::string_view key, int entry)  // entries are added in list order
    {
        int node = 0;
        for (char c : key) node = addChild(node, lowerByte(static_cast<unsigned char>(c)));
        // the entry goes last on the list of the entries with this key
        nextEntry_.resize(static_cast<std::size_t>(entry) + 1, -1);
        int* last = &firstEntry_[static_cast<std::size_t>(node)];
        while (*last >= 0) last = &nextEntry_[static_cast<std::size_t>(*last)];
        *last = entry;

        // the text's bytes that begin the key: its first two in either case
        const char first = static_cast<char>(lowerByte(static_cast<unsigned char>(key[0])));
        const char second = static_cast<char>(lowerByte(static_cast<unsigned char>(key[1])));
        for (char a : {first, capitalOf(first)}) {
            for (char b : {second, capitalOf(second)}) {
                const char bytes[2] = {a, b};
                const unsigned pair = pairAt(bytes);
                pairBegins_[pair / 64] |= std::uint64_t(1) << (pair % 64);
            }
            roles_[static_cast<unsigned char>(a)] |= firstOfKey;
        }
        for (char b : {second, capitalOf(second)}) roles_[static_cast<unsigned char>(b)] |= secondOfKey;
    }

    // The first entry after `after`, in list order, whose key the text holds;
    // -1 when there is none. Every key has two characters or more, so of any
    // two neighbouring places of a key, one is an odd place: only those are
    // looked at, for a first character of a key there or a second character
    // of a key that begins in front of it.
    int firstAfter(std::string_view text, int after) const
    {
        int best = -1;
        const char* const end = text.data() + text.size();
        for (const char* at = text.data() + 1; at < end; at += 2) {
            const unsigned char role = roles_[static_cast<unsigned char>(*at)];
            if (role == 0) continue;  // most bytes stand in no key's first two places
            const std::size_t place = static_cast<std::size_t>(at - text.data());
            if (role & secondOfKey) best = firstFrom(text, place - 1, after, best);
            if (role & firstOfKey && at + 1 < end) best = firstFrom(text, place, after, best);
        }
        return best;
    }

private:
    // (A node's number fits in 24 bits: there are fewer nodes than bytes in
    // the settings list, at most 100 lines of a source line's length.)
    struct Edge {
        std::uint32_t from = 0;  // the node it leaves and its character, as edgeOf gives them
        int to = 0;              // the node it leads to; 0 (the root) marks an empty slot
    };
    std::vector<Edge> edges_;
    int slotBits_ = 4;
    std::vector<int> firstEntry_;  // by node: the first entry whose key ends there, or -1
    std::vector<int> nextEntry_;   // by entry: the next entry with the same key, or -1
    enum : unsigned char { firstOfKey = 1, secondOfKey = 2 };
    static const unsigned pairBits = 4096;
    unsigned char roles_[256] = {};          // by byte: whether it is the first or second of some key
    std::uint64_t pairBegins_[pairBits / 64] = {};  // a bit set for each pair of bytes that begins a key

    // The first entry after `after` of those whose key begins at `start`, or
    // of `best`, whichever comes first in list order; -1 for none.
    int firstFrom(std::string_view text, std::size_t start, int after, int best) const
    {
        const unsigned pair = pairAt(text.data() + start);
        if ((pairBegins_[pair / 64] >> (pair % 64) & 1) == 0) return best;
        int node = 0;
        for (std::size_t i = start; i < text.size(); ++i) {
            node = child(node, lowerByte(static_cast<unsigned char>(text[i])));
            if (node == 0) break;
            int entry = firstEntry_[static_cast<std::size_t>(node)];
            while (entry >= 0 && entry <= after) entry = nextEntry_[static_cast<std::size_t>(entry)];
            if (entry >= 0 && (best < 0 || entry < best)) best = entry;
        }
        return best;
    }

    static std::uint32_t edgeOf(int node, unsigned char c) { return static_cast<std::uint32_t>(node) << 8 | c; }

    // The slot that holds the edge, or the empty slot where it would go.
    std::size_t slotOf(std::uint32_t edge) const
    {
        const std::size_t mask = edges_.size() - 1;
        std::size_t slot = static_cast<std::uint32_t>(edge * 2654435761u) >> (32 - slotBits_);
        while (edges_[slot].to != 0 && edges_[slot].from != edge) slot = (slot + 1) & mask;
        return slot;
    }

    int child(int node, unsigned char c) const { return edges_[slotOf(edgeOf(node, c))].to; }

    int addChild(int node, unsigned char c)
    {
        const std::uint32_t edge = edgeOf(node, c);
        Edge& slot = edges_[slotOf(edge)];
        if (slot.to == 0) {
            slot = {edge, static_cast<int>(firstEntry_.size())};
            firstEntry_.push_back(-1);
        }
        return slot.to;
    }

    // The bit of the pair of bytes in pairBegins_ (a few pairs share one).
    static unsigned pairAt(const char* bytes)
    {
        return (static_cast<unsigned char>(bytes[0]) << 4 ^ static_cast<unsigned char>(bytes[1])) % pairBits;
    }

    // The capital of a character in small letters, when it has one, else
    // the character itself.
    static char capitalOf(char lower)
    {
        const unsigned char upper = static_cast<unsigned char>(lower - 0x20);
        return lowerByte(upper) == static_cast<unsigned char>(lower) ? static_cast<char>(upper) : lower;
    }
};

// Every line (not the first, and ended by a line break) that holds an entry's
// key in any case becomes the entry's value, entry by entry in list order; a
// key on the first line replaces nothing. A value that holds its own key is
// put in once per line; a value that holds a later entry's key is replaced in
// turn by that entry. A key has no control characters (a directive's name runs
// over characters from "0" on), so it never spans a line break, and each line
// can go through all the entries at once: its first entry whose key it holds,
// then the first later entry whose key that value holds, and so on.
void replaceRunAndReplaceLines(BuildState& state, std::vector<std::string_view>& lines)
{
    std::vector<std::string_view> keys;
    std::vector<std::string_view> values;  // the entries' own text after their "="
    keys.reserve(static_cast<std::size_t>(state.batchSettingCount));
    values.reserve(static_cast<std::size_t>(state.batchSettingCount));
    std::size_t keyBytes = 0;
    for (int i = 0; i < state.batchSettingCount; ++i) {
        const std::string_view entry = state.batchSettings.at(i);
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos || equals < 5) continue;
        std::string_view key = lineKeyOf(entry.substr(5, equals - 5));  // the name after "set o"
        if (key.empty()) continue;
        keys.emplace_back(key.data(), key.size());
        values.emplace_back(entry.data() + equals + 1, entry.size() - equals - 1);
        keyBytes += key.size();
    }
    if (keys.empty()) return;

    KeyTree tree(keyBytes, keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (findNoCase(lines[0], keys[k]) == 0) tree.add(keys[k], static_cast<int>(k));

    // the entry whose value a line ends as, once entry k has put its value there
    std::vector<int> lastOf(keys.size(), -1);
    std::vector<int> chain;  // the entries on the way there
    chain.reserve(keys.size());
    auto lastReplacing = [&](int k) {
        chain.clear();
        while (lastOf[k] < 0) {
            chain.push_back(k);
            int next = tree.firstAfter(values[k], k);
            if (next < 0) break;
            k = next;
        }
        int last = lastOf[k] >= 0 ? lastOf[k] : k;
        for (int step : chain) lastOf[step] = last;
        return last;
    };

    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        int first = tree.firstAfter(lines[i], -1);
        if (first >= 0) lines[i] = values[lastReplacing(first)];
    }
}

// Waits for the first timer message after the delay, or until the ceiling
// has passed, handling the program's messages meanwhile.
void waitForDelay(BuildState& state, Host& host)
{
    if (state.delayMs == 0) return;
    host.setTimer(delayTimerId, state.delayMs);
    double deadline = clockMs(host) + delayCeilingMs;
    for (;;) {
        unsigned message = host.handleOneMessage();
        if (message == wmTimer || clockMs(host) > deadline) break;
    }
    host.killTimer(delayTimerId);
}

// The settings lines, each after a line break; the last oWait entry decides
// whether the console watch closes the build console.
void appendSettings(BuildState& state, std::string& batch)
{
    const std::string_view waitPrefix = "set owait=";
    for (int s = 0; s < state.batchSettingCount; ++s) {
        const std::string& entry = state.batchSettings.at(s);
        if (beginsNoCase(entry, waitPrefix)) {
            state.closeBuildConsole =
                entry.size() > waitPrefix.size() && entry[waitPrefix.size()] == '0' && state.templateSetsTitle;
        }
        if (std::string_view(entry).substr(0, 9) == "set oRun_") continue;
        for (char c : state.crLf) batch.push_back(c);
        batch += entry;
    }
}

// `count` times the line, each after a line break. A value that replaced
// many lines in a row is written once and then copied from the batch itself,
// doubling, rather than line by line.
void appendRun(std::string& batch, const std::string& crLf, std::string_view line, std::size_t count)
{
    const std::size_t start = batch.size();
    for (char c : crLf) batch.push_back(c);
    batch += line;
    const std::size_t piece = batch.size() - start;
    for (std::size_t written = 1; written < count;) {
        const std::size_t more = std::min(written, count - written);
        batch.append(batch, start, more * piece);
        written += more;
    }
}

// Whether two lines are the same value put in (template lines are never the same).
bool sameText(std::string_view a, std::string_view b)
{
    return a.data() == b.data() && a.size() == b.size();
}

// The edited template with the settings lines after its "REM SRC OPTIONS"
// line. The marker holds no line break, so the first line that holds it is
// where the text holds it first.
std::string batchText(BuildState& state, const std::vector<std::string_view>& lines)
{
    std::size_t marker = 0;
    while (marker < lines.size() && findNoCase(lines[marker], "REM SRC OPTIONS") == 0) ++marker;
    // without the marker, or on a last line without a line break: the text alone
    const std::size_t settingsAfter = marker + 1 < lines.size() ? marker : lines.size();

    std::size_t size = 0;
    for (std::string_view line : lines) size += line.size() + 2;
    for (int i = 0; i < state.batchSettingCount; ++i) size += state.batchSettings.at(i).size() + 2;
    std::string batch;
    batch.reserve(size);
    batch += lines[0];
    if (settingsAfter == 0) appendSettings(state, batch);
    for (std::size_t i = 1; i < lines.size();) {
        // the lines from i on that are the same value, up to the settings
        const std::size_t stop = i <= settingsAfter ? std::min(settingsAfter + 1, lines.size()) : lines.size();
        std::size_t end = i + 1;
        while (end < stop && sameText(lines[end], lines[i])) ++end;
        appendRun(batch, state.crLf, lines[i], end - i);
        if (end - 1 == settingsAfter) appendSettings(state, batch);
        i = end;
    }
    return batch;
}

}  // namespace

double clockMs(Host& host)
{
    return static_cast<double>(host.clockMs() & 0x7FFFFFFFu);
}

void launchBatch(BuildState& state, Host& host)
{
    std::string templatePath = state.programFolder + "Kiln.txt";
    if (!host.fileExists(templatePath)) {
        showMessage(state, host, templatePath + "|not found, sorry");
        return;
    }
    std::string text = host.readFile(templatePath, std::numeric_limits<std::size_t>::max());

    writeHeaderLine(text, state.crLf);
    writeConsoleTitleLine(state, host, text);
    writeFolderAndName(state, host, text);
    std::vector<std::string_view> lines = linesOf(text);  // views into the text and the settings
    removeOverriddenLines(state, lines);
    replaceRunAndReplaceLines(state, lines);

    host.openTimerWindow();
    waitForDelay(state, host);

    std::string batchPath = state.sourceShortFolder + "Kiln_tmp.bat";
    try {
        host.writeFile(batchPath, batchText(state, lines));
    } catch (const FileError& error) {
        // The console of an earlier build still runs this batch file and holds
        // it open: say so and what to do, rather than a bare failure number,
        // in lines short enough for the box to show whole.
        if (!error.inUse) throw;
        std::string shownPath = state.sourceShortFolder.empty() ? batchPath : state.sourceFolder + "Kiln_tmp.bat";
        quit(state, host,
             shownPath + "|cannot be written: it is in use, most likely|by the console window of an earlier build" +
                 "|that is still open.|Close that console window and build again.");
    }

    BatchStart started = host.startBatch(batchPath, swShowMaximized);
    state.batchProcessId = started.processId;
    if (started.result < launchFailureBelow)
        showMessage(state, host, "Error " + decimal(started.result) + " for launching|" + batchPath);
}
