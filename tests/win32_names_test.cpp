#include <gtest/gtest.h>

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

}  // namespace
