// The scan's walk over the lines against a literal reading of its rules, on
// generated lines and sources: "OPT_" found byte for byte, "proc" and "export"
// found on a lower-cased copy of the line, the keyword being the next "proc"
// when the first ends a longer word, and "WinMain", "DlgProc", "DllEntry"
// anywhere on a line with a keyword position. The keyword positions, and the
// settings lines, flags and export names of whole scans, must come out the
// same.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../kiln/steps.h"
#include "../kiln/text.h"
#include "fake_host.h"

namespace {

namespace literal {

int positionOf(const std::string& text, const std::string& word, std::size_t from = 0)
{
    std::size_t at = text.find(word, from);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

// What one line holds, each word searched on its own.
struct LineWords {
    int directive = 0;
    int keyword = -1;
    int exported = 0;
    bool guiEntry = false;
    bool dllEntry = false;
};

LineWords lineWords(const std::string& line)
{
    const std::string lower = lowerAnsi(line);
    LineWords words;
    words.directive = positionOf(line, "OPT_");
    int q = positionOf(lower, "proc");
    if (q <= 1) {
        words.keyword = -1;
    } else {
        if (static_cast<unsigned char>(line[q - 2]) >= 33) q = positionOf(lower, "proc", static_cast<std::size_t>(q + 1));
        words.keyword = q;
    }
    words.exported = positionOf(lower, "export");
    words.guiEntry = positionOf(line, "WinMain") > 0 || positionOf(line, "DlgProc") > 0;
    words.dllEntry = positionOf(line, "DllEntry") > 0;
    return words;
}

// The walk over the held lines, each rule searched on its own.
void walk(BuildState& state, Host& host)
{
    for (int i = 0; i < state.sourceLineCount; ++i) {
        const std::string line(state.sourceLines.at(i));
        const literal::LineWords words = lineWords(line);
        if (words.directive > 0) parseOptionDirective(state, host, fromPosition(line, words.directive + 4));
        if (words.keyword < 0) continue;
        if (words.guiEntry) state.isGui = true;
        if (words.dllEntry) state.hasDllEntry = true;
        if (words.keyword > 0 && words.exported > words.keyword) {
            std::string name = trimControls(firstChars(line, words.keyword - 1));
            if (name.empty()) continue;
            state.defLines.store(state.exportCount + 2, name);
            ++state.exportCount;
        }
    }
}

}  // namespace literal

const std::vector<std::string> pieces = {
    "proc", "PROC", "Proc", "pRoC", "xproc", "procs", "DlgProc", "dlgproc", "WinMain", "winmain", "DllEntry",
    "DLLENTRY", "export", "EXPORT", "Export", "exPort", "OPT_", "opt_", "OPT", "OPT_SUSY WINDOWS", "OPT_SUSY CONSOLE",
    "OPT_TGT dll", "OPT_WAIT 1", "OPT_LIBRARY Lib", "; OPT_ in a comment", ";", " ", " ", " ", "\t", "p", "P", "e", "E",
    "O", "D", "W", "x", "Name", "\xC4", "\xE4", "\xD0", "\x01", "uses esi", "near", "C", "STDCALL"};

std::string generatedLine(std::mt19937& random)
{
    std::string line;
    const int count = static_cast<int>(random() % 9);
    for (int i = 0; i < count; ++i) line += pieces[random() % pieces.size()];
    if (random() % 12 == 0) {
        // a line at and around the held length, with words near its end
        const std::size_t length = 255 + random() % 12;
        while (line.size() < length) line += pieces[random() % pieces.size()];
        line.resize(length);
    }
    return line;
}

TEST(SourceScanProperty, KeywordPositionIsTheLiteralOne)
{
    std::mt19937 random(20261224);
    for (int round = 0; round < 40000; ++round) {
        const std::string line = generatedLine(random);
        ASSERT_EQ(keywordPosition(line), literal::lineWords(line).keyword) << line;
    }
}

std::vector<std::string> settingsOf(const BuildState& state)
{
    std::vector<std::string> lines;
    for (int i = 0; i < state.batchSettingCount; ++i) lines.push_back(state.batchSettings.at(i));
    return lines;
}

std::vector<std::string> exportsOf(const BuildState& state)
{
    std::vector<std::string> names;
    for (int i = 0; i < state.exportCount; ++i) names.emplace_back(state.defLines.at(i + 2));
    return names;
}

TEST(SourceScanProperty, WholeScansMatchTheLiteralWalk)
{
    std::mt19937 random(7);
    for (int round = 0; round < 600; ++round) {
        std::string bytes;
        const int lines = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < lines; ++i) bytes += generatedLine(random) + "\r\n";

        FakeHost host;
        host.shortFolders["C:\\SRC\\"] = "C:\\src\\";
        host.addFile("C:\\src\\Gen.asm", bytes);
        BuildState scanned;
        ASSERT_TRUE(startUp(scanned, host, "C:\\src\\Gen.asm"));
        bool scanEnded = false;
        try {
            scanSource(scanned, host);
        } catch (const RunEnded&) {
            scanEnded = true;
        }

        // the same start, the first four settings lines (the source's names)
        // and the held lines; then the literal walk
        FakeHost referenceHost;
        referenceHost.shortFolders["C:\\SRC\\"] = "C:\\src\\";
        referenceHost.addFile("C:\\src\\Gen.asm", bytes);
        BuildState reference;
        ASSERT_TRUE(startUp(reference, referenceHost, "C:\\src\\Gen.asm"));
        for (int i = 0; i < 4; ++i) appendSetting(reference, referenceHost, scanned.batchSettings.at(i));
        reference.libraryName = scanned.sourceBody;
        for (int i = 0; i < scanned.sourceLineCount; ++i) reference.sourceLines.store(i, std::string(scanned.sourceLines.at(i)));
        reference.sourceLineCount = scanned.sourceLineCount;
        bool referenceEnded = false;
        try {
            literal::walk(reference, referenceHost);
        } catch (const RunEnded&) {
            referenceEnded = true;
        }

        ASSERT_EQ(scanEnded, referenceEnded) << bytes;
        ASSERT_EQ(settingsOf(scanned), settingsOf(reference)) << bytes;
        ASSERT_EQ(exportsOf(scanned), exportsOf(reference)) << bytes;
        ASSERT_EQ(scanned.isGui, reference.isGui) << bytes;
        ASSERT_EQ(scanned.isConsole, reference.isConsole) << bytes;
        ASSERT_EQ(scanned.hasDllEntry, reference.hasDllEntry) << bytes;
        ASSERT_EQ(scanned.isDll, reference.isDll) << bytes;
        ASSERT_EQ(scanned.isLib, reference.isLib) << bytes;
        ASSERT_EQ(scanned.tgtGiven, reference.tgtGiven) << bytes;
        ASSERT_EQ(scanned.targetExt, reference.targetExt) << bytes;
        ASSERT_EQ(scanned.libraryName, reference.libraryName) << bytes;
    }
}

}  // namespace
