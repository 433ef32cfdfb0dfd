#include <gtest/gtest.h>

#include "../kiln/steps.h"
#include "fake_host.h"

namespace {

// The expected fields of a refused command line count too, since they show how it was taken apart.
struct CommandLineCase {
    const char* argumentText;
    const char* sourcePath;
    const char* sourceFolder;
    const char* sourceExt;
    unsigned delayMs;
    bool accepted;
};

// Quoted text gives the path on either side of /delay; without quotes the path is what stands
// before /delay, so a path behind it is lost. The switch is matched in lower case only. The
// extension is the last four characters in lower case, and anything but .asm is refused: an
// unrecognised /DELAY 1500 leaves "1500". The delay is cut to a whole number and kept to 16 bits:
// 70000 - 65536 = 4464, and -1 becomes 65535. Text that is no number, such as "=1500", gives 0.
const CommandLineCase commandLineCases[] = {
    {"", "", "", "", 0, false},
    {"C:\\SRC\\TEST.ASM", "C:\\SRC\\TEST.ASM", "C:\\SRC\\", ".asm", 0, true},
    {"\"C:\\src\\demo.asm\"", "C:\\src\\demo.asm", "C:\\src\\", ".asm", 0, true},
    {"\"C:\\My Sources\\Calc.asm\" /delay 1500", "C:\\My Sources\\Calc.asm", "C:\\My Sources\\", ".asm", 1500, true},
    {"\"C:\\My Sources\\Calc.asm\"/delay 20", "C:\\My Sources\\Calc.asm", "C:\\My Sources\\", ".asm", 20, true},
    {"/delay 1500 \"C:\\My Sources\\Calc.asm\"", "C:\\My Sources\\Calc.asm", "C:\\My Sources\\", ".asm", 1500, true},
    {"\"C:\\src\\demo.asm\"  ", "C:\\src\\demo.asm", "C:\\src\\", ".asm", 0, true},
    {"\"\"C:\\src\\demo.asm\"\"", "\"C:\\src\\demo.asm\"", "\"C:\\src\\", "asm\"", 0, false},  // one pair only
    {"C:\\src\\demo.asm\"", "C:\\src\\demo.asm\"", "C:\\src\\", "asm\"", 0, false},   // unbalanced
    {"\"C:\\src\\demo.asm\" /delay 5 x\"", "C:\\src\\demo.asm", "C:\\src\\", ".asm", 5, true},
    {"/delay 5 \"C:\\src\\demo.asm", "", "", "", 5, false},  // unbalanced after the delay: no path
    {"\"\"", "", "", "", 0, false},
    {"C:\\my src\\demo.asm", "C:\\my src\\demo.asm", "C:\\my src\\", ".asm", 0, true},
    {"C:\\src\\demo.asm /delay 1500", "C:\\src\\demo.asm", "C:\\src\\", ".asm", 1500, true},
    {"C:\\src\\demo.asm /delay 1500.9", "C:\\src\\demo.asm", "C:\\src\\", ".asm", 1500, true},
    {"C:\\src\\demo.asm /delay", "C:\\src\\demo.asm", "C:\\src\\", ".asm", 0, true},
    {"  C:\\src\\demo.asm   /delay=1500", "C:\\src\\demo.asm", "C:\\src\\", ".asm", 0, true},
    {"C:\\src\\demo.asm /DELAY 1500", "C:\\src\\demo.asm /DELAY 1500", "C:\\src\\", "1500", 0, false},
    {"/delay 1500 C:\\src\\demo.asm", "", "", "", 1500, false},
    {"C:\\src\\demo.asm /delay 70000", "C:\\src\\demo.asm", "C:\\src\\", ".asm", 4464, true},
    {"C:\\src\\demo.asm /delay 1.5e3", "C:\\src\\demo.asm", "C:\\src\\", ".asm", 1500, true},
    {"C:\\src\\demo.asm /delay -1", "C:\\src\\demo.asm", "C:\\src\\", ".asm", 65535, true},
    {"C:\\src\\demo.asm\t/delay 5", "C:\\src\\demo.asm\t", "C:\\src\\", "asm\t", 5, false},
    {"demo.asm", "demo.asm", "", ".asm", 0, true},
    {"asm", "asm", "", "asm", 0, false},
};

TEST(StartUp, CommandLineTable)
{
    for (const CommandLineCase& c : commandLineCases) {
        SCOPED_TRACE(c.argumentText);
        FakeHost host;
        BuildState state;
        EXPECT_EQ(startUp(state, host, c.argumentText), c.accepted);
        EXPECT_EQ(state.sourcePath, c.sourcePath);
        EXPECT_EQ(state.sourceFolder, c.sourceFolder);
        EXPECT_EQ(state.sourceExt, c.sourceExt);
        EXPECT_EQ(state.delayMs, c.delayMs);
        EXPECT_EQ(host.boxes.size(), c.accepted ? 0u : 1u);
        EXPECT_TRUE(host.written.empty());
    }
}

TEST(StartUp, RefusalNoticeNamesPathAndExtension)
{
    FakeHost host;
    EXPECT_EQ(runKiln(host, "C:\\src\\notes.txt"), 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "C:\\src\\notes.txt\r\nwith extension <.txt> seems not to be a MASM source, sorry");
    EXPECT_EQ(host.boxes[0].caption, "Kiln");
    EXPECT_EQ(host.fileOperations, 0);
    EXPECT_EQ(host.timerWindowsOpened, 0);

    FakeHost empty;
    runKiln(empty, "");
    EXPECT_EQ(empty.boxes.at(0).text, "\r\nwith extension <> seems not to be a MASM source, sorry");
}

TEST(StartUp, StartsFromAnEmptyRecord)
{
    BuildState state;
    EXPECT_EQ(state.sourceLineCount + state.exportCount + state.batchSettingCount, 0);
    EXPECT_FALSE(state.isGui || state.isConsole || state.hasDllEntry || state.isDll || state.isLib || state.tgtGiven);
    EXPECT_FALSE(state.closeBuildConsole);
    EXPECT_EQ(state.kernel32Module, 0u);
    EXPECT_TRUE(state.sourcePath.empty() && state.insertText.empty() && state.programFolder.empty());
}

TEST(StartUp, WithoutKernel32TheRunEndsSilently)
{
    FakeHost host;
    host.kernel32 = 32;
    host.addFile("C:\\src\\demo.asm", "x\r\n");
    EXPECT_EQ(runKiln(host, "C:\\src\\demo.asm"), 0);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(host.fileOperations, 0);
}

TEST(StartUp, MissingSourceQuitsWithNotice)
{
    FakeHost host;
    EXPECT_EQ(runKiln(host, "C:\\src\\gone.asm"), 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "C:\\src\\gone.asm\r\nnot found, sorry");
    EXPECT_TRUE(host.kernel32Freed);
}

TEST(StartUp, GeneralFailureReportEndsWithSignedThreeDigits)
{
    // The last four characters are a sign place, blank for a positive number, and three digits
    // padded with zeros.
    EXPECT_EQ(failureReportText(-2).substr(failureReportText(-2).size() - 4), "-002");
    EXPECT_EQ(failureReportText(62).substr(failureReportText(62).size() - 4), " 062");
}

}  // namespace

namespace {

// A whole build with every file step: the end-of-file question, a definition
// file, the DLL and console questions, the rewrite with its backup, the batch.
struct WholeBuild {
    FakeHost host;
    // The missing line end after "end" brings up the end-of-file question, and Sum is the name
    // that the definition file lists. There is no WinMain, so the console question comes up too.
    const std::string source = "; Calc\r\nSum proc a:DWORD\r\n  ret\r\nSum endp\r\nend";

    WholeBuild()
    {
        host.shortFolders["C:\\SRC\\"] = "C:\\SRC\\";
        host.addFile("C:\\src\\Calc.asm", source);
        host.addFile("C:\\src\\Calc.def", "LIBRARY Calc\r\nEXPORTS\r\n    Sum\r\n");
        host.addFile("C:\\masm32\\Kiln\\Kiln.txt", "@echo off\r\nREM SRC OPTIONS\r\n");
        // One Yes for each of the three questions.
        for (int answer : {idYes, idYes, idYes}) host.answer(answer);
    }
};

TEST(StartUp, AFailureAtAnyFileOperationEndsTheRunAndLosesNoSourceText)
{
    WholeBuild clean;
    ASSERT_EQ(runKiln(clean.host, "C:\\src\\Calc.asm"), 0);
    const std::string rewritten = clean.host.bytesOf("C:\\src\\Calc.asm");
    ASSERT_NE(rewritten.find("; OPT_TGT dll"), std::string::npos);
    const int operations = clean.host.fileOperations;
    ASSERT_GE(operations, 10);

    for (int failing = 1; failing <= operations; ++failing) {
        SCOPED_TRACE("failing file operation " + std::to_string(failing));
        WholeBuild build;
        build.host.failFileOperation = failing;
        int exitCode = runKiln(build.host, "C:\\src\\Calc.asm");
        EXPECT_TRUE(exitCode == 0 || exitCode == (-2 & 0xFF)) << exitCode;
        std::string now = build.host.bytesOf("C:\\src\\Calc.asm");
        std::string backup = build.host.bytesOf("C:\\src\\OldSrc.asm");
        // the source is where it was, old (perhaps with its line end) or complete and new
        EXPECT_TRUE(now == build.source || now == build.source + "\r\n" || now == rewritten) << now;
        if (build.host.has("C:\\src\\OldSrc.asm")) {
            EXPECT_EQ(backup, build.source + "\r\n");
        }
        EXPECT_FALSE(build.host.has("C:\\src\\Kiln_src.tmp"));
    }
}

}  // namespace
