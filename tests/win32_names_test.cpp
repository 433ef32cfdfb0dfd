/*
 * Checks findLongName on a FakeHost that each test fills itself: the folders keep the caller's
 * spelling, and the last component takes the stored one.
 */
#include <gtest/gtest.h>

#include "../kiln/steps.h"
#include "fake_host.h"

namespace {

TEST(Win32Names, StoredCaseAndAliasReplaceOnlyTheLastComponent)
{
    FakeHost host;
    host.addFile("C:\\Work Area\\Long Source.asm", "", "LONGSO~1.ASM");
    host.addFile("C:\\Work Area\\Test.asm", "");

    // The query differs in case from the stored alias, so the match must ignore case.
    std::optional<FoundName> found = findLongName(host, "c:\\work area\\longso~1.asm");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->longPath, "c:\\work area\\Long Source.asm");
    EXPECT_EQ(found->shortName, "LONGSO~1.ASM");
}

TEST(Win32Names, AnEightDotThreeNameHasNoAlias)
{
    FakeHost host;
    host.addFile("C:\\src\\Test.asm", "");
    std::optional<FoundName> found = findLongName(host, "c:\\SRC\\TEST.ASM");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->longPath, "c:\\SRC\\Test.asm");
    // With no alias stored, shortName stays empty and does not repeat the long name.
    EXPECT_EQ(found->shortName, "");
}

TEST(Win32Names, BareNameAndMissingFile)
{
    FakeHost host;
    host.addFile("Test.asm", "");
    std::optional<FoundName> found = findLongName(host, "TEST.asm");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->longPath, "Test.asm");

    EXPECT_FALSE(findLongName(host, "C:\\none.asm"));
    // A miss shows only as an empty optional, with nothing recorded in boxes.
    EXPECT_TRUE(host.boxes.empty());
}

}  // namespace
