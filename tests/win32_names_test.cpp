#include <gtest/gtest.h>

#include <new>

#include "../kiln/steps.h"
#include "fake_host.h"

namespace {

struct Win32Names : ::testing::Test {
    FakeHost host;
    BuildState state;
    void SetUp() override { startUp(state, host, "C:\\x.asm"); }
};

TEST_F(Win32Names, StoredCaseAndAliasReplaceOnlyTheLastComponent)
{
    host.addFile("C:\\Work Area\\Long Source.asm", "", "LONGSO~1.ASM");
    host.addFile("C:\\Work Area\\Test.asm", "");

    ASSERT_TRUE(findLongName(state, host, "c:\\work area\\longso~1.asm"));
    EXPECT_EQ(state.foundLongPath, "c:\\work area\\Long Source.asm");
    EXPECT_EQ(state.foundShortName, "LONGSO~1.ASM");
    EXPECT_TRUE(state.hasShortName);
}

TEST_F(Win32Names, AnEightDotThreeNameHasNoAlias)
{
    host.addFile("C:\\src\\Test.asm", "");
    ASSERT_TRUE(findLongName(state, host, "c:\\SRC\\TEST.ASM"));
    EXPECT_EQ(state.foundLongPath, "c:\\SRC\\Test.asm");
    EXPECT_EQ(state.foundShortName, "");
    EXPECT_FALSE(state.hasShortName);
}

TEST_F(Win32Names, BareNameAndMissingFile)
{
    host.addFile("Test.asm", "");
    ASSERT_TRUE(findLongName(state, host, "TEST.asm"));
    EXPECT_EQ(state.foundLongPath, "Test.asm");

    state.foundLongPath = "kept";
    EXPECT_FALSE(findLongName(state, host, "C:\\none.asm"));
    EXPECT_EQ(state.foundLongPath, "kept");
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(Win32Names, ShortPathOrEmptyAndTheMissingFunctionNotice)
{
    host.shortFolders["C:\\WORK AREA\\"] = "C:\\WORKAR~1\\";
    EXPECT_EQ(shortPathOf(state, host, "C:\\Work Area\\"), "C:\\WORKAR~1\\");
    EXPECT_EQ(shortPathOf(state, host, "C:\\nowhere\\"), "");
    EXPECT_TRUE(host.boxes.empty());

    host.shortPathMissing = true;
    EXPECT_EQ(shortPathOf(state, host, "C:\\Work Area\\"), "");
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "GetShortPathName not found");
}

// A directory search finds hidden files, as FindFirstFileA does; only the
// existence test leaves them out.
TEST_F(Win32Names, AHiddenFileIsFoundButDoesNotExist)
{
    host.addFile("C:\\src\\Hidden.asm", "x\r\n");
    host.file("C:\\src\\Hidden.asm")->hidden = true;
    ASSERT_TRUE(findLongName(state, host, "C:\\src\\hidden.asm"));
    EXPECT_EQ(state.foundLongPath, "C:\\src\\Hidden.asm");
    EXPECT_FALSE(host.fileExists("C:\\src\\Hidden.asm"));
}

TEST_F(Win32Names, AMemoryFailureInTheSetUpHasItsNumber)
{
    struct NoMemoryHost : FakeHost {
        std::uintptr_t loadKernel32() override { throw std::bad_alloc(); }
    } noMemory;
    try {
        setUpWin32Names(state, noMemory);
        ADD_FAILURE() << "the run goes on";
    } catch (const RunEnded& end) {
        EXPECT_EQ(end.exitCode, 0);
    }
    ASSERT_EQ(noMemory.boxes.size(), 1u);
    EXPECT_EQ(noMemory.boxes[0].text, "Fatal Error 7 in FF32");
}

TEST_F(Win32Names, SetUpKeepsTheLibraryHandle)
{
    setUpWin32Names(state, host);
    EXPECT_EQ(state.kernel32Module, host.kernel32);
}

}  // namespace
