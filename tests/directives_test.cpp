#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../kiln/steps.h"
#include "fake_host.h"

namespace {

// The fields a directive may change. Every case starts from the same record:
// all four kind flags set (so that clearing shows), no TGT seen yet.
struct Fields {
    const char* targetExt = ".exe";
    bool isGui = true;
    bool isConsole = true;
    bool isDll = true;
    bool isLib = true;
    bool tgtGiven = false;
    const char* libraryName = "Demo";
};

void prepare(BuildState& state)
{
    Fields start;
    state.sourcePath = "C:\\src\\Demo.asm";
    state.programName = "Kiln";
    state.crLf = "\r\n";
    state.targetExt = start.targetExt;
    state.isGui = start.isGui;
    state.isConsole = start.isConsole;
    state.isDll = start.isDll;
    state.isLib = start.isLib;
    state.tgtGiven = start.tgtGiven;
    state.libraryName = start.libraryName;
    for (const char* line : {"set oPath=C:\\src\\", "set oBody=Demo", "set oExt=.asm", "set oSrcfile=C:\\src\\Demo.asm"}) {
        state.batchSettings.store(state.batchSettingCount++, line);
    }
}

std::vector<std::string> linesFrom(const BuildState& state, int first)
{
    std::vector<std::string> lines;
    for (int i = first; i < state.batchSettingCount; ++i) lines.push_back(state.batchSettings.at(i));
    return lines;
}

void expectFields(const BuildState& state, const Fields& want)
{
    EXPECT_EQ(state.targetExt, want.targetExt);
    EXPECT_EQ(state.isGui, want.isGui);
    EXPECT_EQ(state.isConsole, want.isConsole);
    EXPECT_EQ(state.isDll, want.isDll);
    EXPECT_EQ(state.isLib, want.isLib);
    EXPECT_EQ(state.tgtGiven, want.tgtGiven);
    EXPECT_EQ(state.libraryName, want.libraryName);
}

struct DirectiveCase {
    std::string text;  // the part of the line after "OPT_"
    std::vector<std::string> lines;
    Fields fields;
};

const Fields unchanged;

const DirectiveCase directiveCases[] = {
    // the keywords
    {"TGT dll", {"set oTgt=.dll"}, {".dll", true, true, true, false, true, "Demo"}},
    {"TGT LIB", {"set oTgt=.lib"}, {".lib", true, true, false, true, true, "Demo"}},
    {"tgt .DLL", {"set oTgt=.dll"}, {".dll", true, true, true, false, true, "Demo"}},
    {"TGT exe", {"set oTgt=.exe"}, {".exe", true, true, false, false, true, "Demo"}},
    {"SUSY console", {"set oSusy=console"}, {".exe", false, true, true, true, false, "Demo"}},
    {"Susy WINDOWS", {"set oSusy=WINDOWS"}, {".exe", true, false, true, true, false, "Demo"}},
    {"SUSY native", {"set oSusy=native"}, {".exe", false, false, true, true, false, "Demo"}},
    {"SUSY console app", {"set oSusy=console app"}, {".exe", false, false, true, true, false, "Demo"}},
    {"OUT C:\\bin\\prog", {"set oOutpath=C:\\bin\\", "set oOut=/OUT:C:\\bin\\prog.exe"}, unchanged},
    {"OUT prog", {"set oOut=/OUT:prog.exe"}, unchanged},
    {"OUT /out:prog", {"set oOut=/out:prog.exe"}, unchanged},
    {"OUT /OUT:C:\\bin\\x.dll", {"set oOutpath=C:\\bin\\", "set oOut=/OUT:C:\\bin\\x.dll"}, unchanged},
    {"OUT /OUT:\\bin\\x", {"set oOutpath=\\bin\\", "set oOut=/OUT:\\bin\\x.exe"}, unchanged},
    {"OUT C:\\x.exe", {"set oOut=/OUT:C:\\x.exe"}, unchanged},
    {"OUT ..\\bin\\x", {"set oOutpath=\\bin\\", "set oOut=/OUT:..\\bin\\x"}, unchanged},
    {"out D:\\a\\b\\c", {"set oOutpath=D:\\a\\b\\", "set oOut=/OUT:D:\\a\\b\\c.exe"}, unchanged},
    {"RUN notepad", {"set oRun=notepad.exe"}, unchanged},
    {"RUN Tool.EXE", {"set oRun=Tool.EXE"}, unchanged},
    {"run tool.exe -x", {"set oRun=tool.exe -x"}, unchanged},
    {"LIBRARY\tMyLib", {}, {".exe", true, true, true, true, false, "MyLib"}},
    {"Library MyLib", {"set oLibrary=MyLib"}, unchanged},
    // any other name
    {"WAIT 1", {"set oWait=1"}, unchanged},
    {"wait=1", {"set oWait=1"}, unchanged},
    {"WAIT = 1", {"set oWait=1"}, unchanged},
    {" \t1:WAIT\t2", {"set oWait=2"}, unchanged},
    {"Run_Args -v", {"set oRun_args=-v"}, unchanged},
    {"REPLACE_x64 y", {"set oReplace_x64=y"}, unchanged},
    {"\xE4" "B\xC4 1", {"set o\xC4" "b\xE4=1"}, unchanged},
    {"TITLE My App  \t", {"set oTitle=My App"}, unchanged},
    // the ";" comment takes a second directive with it
    {"WAIT 1 ; press any key", {"set oWait=1"}, unchanged},
    {"WAIT 1 ; OPT_TGT dll", {"set oWait=1"}, unchanged},
    {"TGT dll;", {"set oTgt=.dll"}, {".dll", true, true, true, false, true, "Demo"}},
    // no name or no value
    {"", {}, unchanged},
    {"WAIT", {}, unchanged},
    {"WAIT=", {}, unchanged},
    {"WAIT  ; x", {}, unchanged},
    {"  X", {}, unchanged},
    {"123 456", {}, unchanged},
    {"; WAIT 1", {}, unchanged},
    // the value search stops at the last character, whatever it is
    {"WAIT =", {"set oWait=="}, unchanged},
    {"WAIT \t\t", {"set oWait=\t"}, unchanged},
    {"WAIT  ", {"set oWait= "}, unchanged},
    {"WAIT\t\t ;x", {"set oWait=\t"}, unchanged},
    // the character that ends the name is passed over
    {"Title\"My App\"", {"set oTitle=My App\""}, unchanged},
    {"Title \"My App\"", {"set oTitle=\"My App\""}, unchanged},
    {"WAIT,1", {"set oWait=1"}, unchanged},
    {"WAIT,,1", {"set oWait=,1"}, unchanged},
    {"V1.2 x", {"set oV1=2 x"}, unchanged},
};

TEST(OptionDirective, CaseTable)
{
    for (const DirectiveCase& c : directiveCases) {
        SCOPED_TRACE("directive <" + c.text + ">");
        FakeHost host;
        BuildState state;
        prepare(state);
        parseOptionDirective(state, host, c.text);
        EXPECT_EQ(linesFrom(state, 4), c.lines);
        expectFields(state, c.fields);
        EXPECT_EQ(state.batchSettings.at(0), "set oPath=C:\\src\\");
        EXPECT_TRUE(host.boxes.empty());
        EXPECT_EQ(host.fileOperations, 0);
    }
}

TEST(OptionDirective, EffectsAccumulateInSourceOrder)
{
    FakeHost host;
    BuildState state;
    prepare(state);
    parseOptionDirective(state, host, "OUT first");
    parseOptionDirective(state, host, "TGT dll");
    parseOptionDirective(state, host, "OUT second");
    parseOptionDirective(state, host, "SUSY console");
    parseOptionDirective(state, host, "TGT lib");
    parseOptionDirective(state, host, "LIBRARY One");
    parseOptionDirective(state, host, "LIBRARY Two");
    EXPECT_EQ(linesFrom(state, 4), (std::vector<std::string>{"set oOut=/OUT:first.exe", "set oTgt=.dll",
                                                             "set oOut=/OUT:second.dll", "set oSusy=console",
                                                             "set oTgt=.lib"}));
    expectFields(state, {".lib", false, true, false, true, true, "Two"});
}

TEST(OptionDirective, FullSettingsListEndsTheRunWithoutStoringMore)
{
    FakeHost host;
    BuildState state;
    prepare(state);
    for (int i = 4; i < 99; ++i) parseOptionDirective(state, host, "N" + std::to_string(i) + " 1");
    ASSERT_EQ(state.batchSettingCount, 99);
    // the output folder takes the last place, so its "set oOut=" line no longer fits
    EXPECT_THROW(parseOptionDirective(state, host, "OUT C:\\bin\\prog"), RunEnded);
    EXPECT_EQ(state.batchSettingCount, 100);
    EXPECT_EQ(state.batchSettings.at(99), "set oOutpath=C:\\bin\\");
    EXPECT_EQ(state.batchSettings.at(100), "");
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text,
              "C:\\src\\Demo.asm\r\nhas too many option directives: Kiln holds at most 100 batch settings lines, "
              "sorry.\r\nThe build was not started.");
}

}  // namespace
