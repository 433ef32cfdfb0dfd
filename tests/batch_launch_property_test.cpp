// The template edits against a literal reading of their rules, on generated
// templates and settings: each edit searches the whole text and rebuilds it
// after every change. The real edits work over the lines once; the batch
// files must come out byte for byte the same.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../kiln/steps.h"
#include "../kiln/text.h"
#include "fake_host.h"

namespace {

namespace literal {

// The generated batch files are compared byte for byte, so this text must stay equal to the header
// line that launchBatch writes.
const char* const headerText = "This file was generated, and will be merciless overwritten when Kiln.exe is launched";

// Lowers both texts in full on each call. lowerAnsi changes bytes one for one, so a position found
// in the lowered copy also holds in the original. Inside this namespace the name hides the
// findNoCase of text.h.
int findNoCase(const std::string& text, const std::string& needle, int from = 1)
{
    return findText(lowerAnsi(text), lowerAnsi(needle), from);
}

// Puts `with` in place of the bytes from position first up to, but not including, position end.
// For example, replaced("abcdef", 3, 5, "X") joins "ab", "X" and "ef" to "abXef".
std::string replaced(const std::string& text, int first, int end, const std::string& with)
{
    return firstChars(text, first - 1) + with + fromPosition(text, end);
}

void writeHeaderLine(std::string& text)
{
    int word = findNoCase(text, "template");
    if (word == 0) return;
    int lineBreak = findText(text, "\r\n", word);
    if (lineBreak == 0) return;
    // Walks back from the word to the nearest byte below 14, such as LF, CR or TAB, and keeps its
    // position, or 0 when there is none. In "x\r\nrem template\r\n" the word is at 8 and the walk
    // stops at 3, the LF.
    int control = word - 1;
    while (control > 0 && static_cast<unsigned char>(text[control - 1]) >= 14) --control;
    // As a 0-based index, control names the byte after the control byte, where "rem" has to begin.
    // It is 0 when no control byte precedes the word, as for a word on the first line, and the
    // text then stays as it is.
    if (control < 2 || lowerAnsi(text.substr(control, 3)) != "rem") return;
    // control + 5 skips "rem" and one byte of any kind, so the line keeps its own "REM " or
    // "rem-". In the example the new text starts at 8.
    text = replaced(text, control + 5, lineBreak, headerText);
}

void writeConsoleTitleLine(BuildState& state, std::string& text)
{
    // The CR LF in front ties the marker to the start of a line and rules out the first one.
    // Letter case counts here, unlike in writeHeaderLine.
    int marker = findText(text, "\r\nREM SetConsoleTitle");
    // Set before the line's end is looked for: a marker on a last line without a line break
    // counts, although that line stays unchanged. batchText reads the flag later.
    state.templateSetsTitle = marker > 0;
    if (marker == 0) return;
    int lineBreak = findText(text, "\r\n", marker + 2);
    if (lineBreak == 0) return;
    text = replaced(text, marker + 2, lineBreak, state.programFolder + "Tallow.exe");
}

void writeFolderAndName(const BuildState& state, std::string& text)
{
    // The equals sign stays and the two bytes after it go. Only the first hit is replaced; a
    // second "=%1" is left in the text.
    int folder = findText(text, "=%1");
    if (folder > 0) text = replaced(text, folder + 1, folder + 3, state.sourceFolder);
    int name = findText(text, "=%2");
    if (name > 0) text = replaced(text, name + 1, name + 3, state.sourceBody);
}

void removeOverriddenLines(const BuildState& state, std::string& text)
{
    // Each entry removes at most one line, so two entries of one name can take two lines away.
    for (int i = 0; i < state.batchSettingCount; ++i) {
        const std::string& entry = state.batchSettings.at(i);
        int equals = findText(entry, "=");
        if (equals == 0) continue;
        // The name is compared together with its equals sign, so "set oRun=" does not match a line
        // that begins "set oRun_x=".
        int found = findText(text, "\r\n" + firstChars(entry, equals));
        if (found == 0) continue;
        int lineBreak = findText(text, "\r\n", found + 2);
        // The line goes together with the break before it, and the break after it stays: "x\r\nset
        // oPath=old\r\ny" loses positions 2 to 16 and becomes "x\r\ny".
        if (lineBreak > 0) text = replaced(text, found, lineBreak, "");
    }
}

// Every line that holds the key becomes the value; the search starts again
// after the inserted value.
void replaceKeyLines(std::string& text, const std::string& key, const std::string& value)
{
    int from = 1;
    for (;;) {
        int found = findNoCase(text, key, from);
        if (found == 0) return;
        int previousBreak = findLast(firstChars(text, found - 1), "\r\n");
        // A key on the first line ends the work for this key, so later lines that hold it stay
        // too. A last line without a break ends it in the same way below.
        if (previousBreak == 0) return;
        int lineStart = previousBreak + 2;
        int lineBreak = findText(text, "\r\n", found);
        if (lineBreak == 0) return;
        text = replaced(text, lineStart, lineBreak, value);
        // Without this step a value that holds its own key would be found again forever. With a
        // line start at 4 and the 16 bytes of "call RUN_X run_x", the search goes on at 20, the
        // line break.
        from = lineStart + static_cast<int>(value.size());
    }
}

void replaceRunAndReplaceLines(const BuildState& state, std::string& text)
{
    // The entries take their turns in order: a later entry also sees the values that earlier ones
    // put in, but not the other way round.
    for (int i = 0; i < state.batchSettingCount; ++i) {
        const std::string& entry = state.batchSettings.at(i);
        int equals = findText(entry, "=");
        if (equals == 0) continue;
        // Position 6 is the first byte after "set o". In "set oRun_x=v" the equals sign is at 11,
        // so 11 - 6 = 5 characters give "RUN_X".
        std::string name = upperAnsi(firstChars(fromPosition(entry, 6), equals - 6));
        std::string key;
        if (startsWith(name, "RUN_") && name.size() > 4) key = name;
        // The key is what follows the prefix and needs two characters at least, while a RUN_ key
        // keeps its prefix and needs one character after it.
        if (startsWith(name, "REPLACE_") && name.size() > 9) key = name.substr(8);
        if (!key.empty()) replaceKeyLines(text, key, fromPosition(entry, equals + 1));
    }
}

std::string batchText(BuildState& state, const std::string& text)
{
    int marker = findNoCase(text, "REM SRC OPTIONS");
    int lineBreak = marker > 0 ? findText(text, "\r\n", marker) : 0;
    // Without a complete marker line no settings are written, and closeBuildConsole keeps the
    // value it had.
    if (lineBreak == 0) return text;
    std::string batch = firstChars(text, lineBreak - 1) + "\r\n";
    for (int i = 0; i < state.batchSettingCount; ++i) {
        const std::string& entry = state.batchSettings.at(i);
        if (startsWith(lowerAnsi(entry), "set owait=")) {
            // "set oWait=" is 10 bytes long, so entry[10] is the first byte of the value. Each
            // such entry overwrites the flag, and the last one decides.
            state.closeBuildConsole = entry.size() > 10 && entry[10] == '0' && state.templateSetsTitle;
        }
        // The case counts here: a "set oRun_x=" entry is left out, but "set oRUN_xy=" is written,
        // although both serve as keys.
        if (!startsWith(entry, "set oRun_")) batch += entry + "\r\n";
    }
    return batch + fromPosition(text, lineBreak + 2);
}

// The order matters. Overridden lines go before the keys are searched, or "set oRun_x=old" would
// become the value of RUN_X. The settings come last, so no edit touches the lines they add.
std::string batchFile(BuildState& state, std::string text)
{
    writeHeaderLine(text);
    writeConsoleTitleLine(state, text);
    writeFolderAndName(state, text);
    removeOverriddenLines(state, text);
    replaceRunAndReplaceLines(state, text);
    return batchText(state, text);
}

}  // namespace literal

// Pieces that the rules react to, so that generated texts meet them often:
// keys that are prefixes of one another, in any case, the markers, lines that
// a setting overrides, lone CR and LF.
const std::vector<std::string> pieces = {
    "ab", "AB", "aB", "abc", "xab", "b", "run_x", "RUN_XY", "Run_x", "set oPath=", "set oReplace_ab=", "set oRun_x=",
    "set oWait=", "set OPATH=", "REM SRC OPTIONS", "rem src options", "rem ", "template", "REM SetConsoleTitle", "=%1",
    "=%2", " ", "\t", "\r", "\n", "0", "\xC4", "\xE4", "q", "echo ", "set ",
};

// These include names that give no key, such as "Replace_a" and "Run_". The literal with \xC4 is
// cut in two because a b right after it would be read as a further hex digit.
const std::vector<std::string> names = {
    "Replace_ab", "REPLACE_Ab", "Replace_abc", "Replace_b", "Replace_a", "Replace_", "Run_x", "RUN_xy", "Run_", "Run",
    "Path", "Wait", "Replace_\xC4" "b", "Replace_xab", "Other",
};

class Generator {
public:
    explicit Generator(unsigned seed) : random_(seed) {}

    // A number from 0 to n - 1; n must be above 0.
    int below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

    std::string line()
    {
        std::string text;
        for (int n = below(5); n > 0; --n) text += pieces[below(static_cast<int>(pieces.size()))];
        return text;
    }

    std::string templateText()
    {
        std::string text;
        for (int n = below(12); n > 0; --n) text += line() + "\r\n";
        if (below(3) == 0) text += line();  // a last line without a line break
        return text;
    }

    // a settings line; values never hold a line break (a source line has none)
    std::string setting()
    {
        if (below(20) == 0) return "set oNoEquals";
        std::string value;
        for (int n = below(4); n > 0; --n) {
            std::string piece = pieces[below(static_cast<int>(pieces.size()))];
            // A lone CR may stay in a value, since it makes no line break without an LF.
            if (piece != "\n") value += piece;
        }
        return "set o" + names[below(static_cast<int>(names.size()))] + "=" + value;
    }

private:
    std::mt19937 random_;
};

TEST(BatchLaunchProperty, EditsMatchTheLiteralRulesOnGeneratedTemplates)
{
    for (unsigned seed = 1; seed <= 3000; ++seed) {
        Generator generate(seed);
        FakeHost host;
        BuildState state;
        state.crLf = "\r\n";
        state.programName = "Kiln";
        state.programFolder = "C:\\masm32\\Kiln\\";
        state.sourceFolder = "C:\\work\\";
        state.sourceShortFolder = "C:\\WORK\\";
        state.sourceBody = "Calc";
        for (int n = 4 + generate.below(8); n > 0; --n) state.batchSettings.store(state.batchSettingCount++, generate.setting());
        std::string templateText = generate.templateText();
        host.addFile("C:\\masm32\\Kiln\\Kiln.txt", templateText);

        // Copied before either side runs, because both write the title and close flags into their
        // state.
        BuildState expected = state;
        std::string batch = literal::batchFile(expected, templateText);
        launchBatch(state, host);

        SCOPED_TRACE("seed " + std::to_string(seed));
        ASSERT_EQ(host.bytesOf("C:\\WORK\\Kiln_tmp.bat"), batch);
        ASSERT_EQ(state.templateSetsTitle, expected.templateSetsTitle);
        ASSERT_EQ(state.closeBuildConsole, expected.closeBuildConsole);
    }
}

// Values that hold their own key or the next one, on many lines.
TEST(BatchLaunchProperty, ChainedAndSelfHoldingValuesMatchTheLiteralRules)
{
    // The sets cover a key inside its own value, chains that lead to later entries, an entry whose
    // key comes too late, a key that is part of another one, and two entries for the same key.
    const std::vector<std::vector<std::string>> settingSets = {
        {"set oReplace_k1=k1 again", "set oReplace_k2=the end"},
        {"set oReplace_k1=then K2", "set oReplace_k2=then k3", "set oReplace_k3=K1 K2 K3"},
        {"set oReplace_k2=two", "set oReplace_k1=then k2"},
        {"set oRun_k1=K1K1", "set oReplace_run_k1=run_k1 twice", "set oReplace_k1=last"},
        {"set oReplace_k1=", "set oReplace_k1=second value"},
    };
    for (const auto& settings : settingSets) {
        FakeHost host;
        BuildState state;
        state.crLf = "\r\n";
        state.programFolder = "C:\\masm32\\Kiln\\";
        state.sourceShortFolder = "C:\\WORK\\";
        for (const std::string& line : settings) state.batchSettings.store(state.batchSettingCount++, line);
        std::string templateText = "@echo off\r\nREM SRC OPTIONS\r\n";
        // "RUN_K1 k3" holds the keys RUN_K1, K1 and K3 at once, so the order of the entries
        // decides what becomes of it.
        for (int i = 0; i < 40; ++i) templateText += (i % 3 == 0 ? "x K1 y" : i % 3 == 1 ? "k2" : "RUN_K1 k3") + std::string("\r\n");
        host.addFile("C:\\masm32\\Kiln\\Kiln.txt", templateText);

        BuildState expected = state;
        std::string batch = literal::batchFile(expected, templateText);
        launchBatch(state, host);
        EXPECT_EQ(host.bytesOf("C:\\WORK\\Kiln_tmp.bat"), batch) << settings.front();
    }
}

}  // namespace

// Runs of lines that all become the same value, before, on and after the
// settings marker, and a value that holds the marker itself.
TEST(BatchLaunchProperty, RunsOfOneValueMatchTheLiteralRules)
{
    // The third text has its key on the first line, so K1 is replaced nowhere in it. In the second
    // the marker line itself holds K1, and the last K1 has no line break.
    const std::vector<std::string> templates = {
        "@echo off\r\nK1\r\nK1\r\nREM SRC OPTIONS\r\nK1\r\nK1\r\nK1\r\n",
        "@echo off\r\nK1\r\nREM SRC OPTIONS K1\r\nK1\r\nx\r\nK1\r\nK1",
        "K1\r\nK1\r\nK1\r\nK1\r\nK1\r\nK1\r\nK1\r\n",
        "@echo off\r\nK1\r\nK2\r\nK1\r\nK1\r\nK2\r\nK2\r\nK2\r\nREM SRC OPTIONS\r\n",
    };
    const std::vector<std::vector<std::string>> settingSets = {
        {"set oReplace_k1=one", "set oReplace_k2=two"},
        {"set oReplace_k1=REM SRC OPTIONS from k1", "set oWait=0"},
        {"set oReplace_k1=then k2", "set oReplace_k2=", "set oPath=C:\\"},
    };
    for (const std::string& templateText : templates) {
        for (const auto& settings : settingSets) {
            FakeHost host;
            BuildState state;
            state.crLf = "\r\n";
            state.programFolder = "C:\\masm32\\Kiln\\";
            state.sourceShortFolder = "C:\\WORK\\";
            for (const std::string& line : settings) state.batchSettings.store(state.batchSettingCount++, line);
            host.addFile("C:\\masm32\\Kiln\\Kiln.txt", templateText);

            BuildState expected = state;
            std::string batch = literal::batchFile(expected, templateText);
            launchBatch(state, host);
            EXPECT_EQ(host.bytesOf("C:\\WORK\\Kiln_tmp.bat"), batch) << templateText << " / " << settings.front();
        }
    }
}
