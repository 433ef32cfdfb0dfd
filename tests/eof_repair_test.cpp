#include <gtest/gtest.h>

#include "../kiln/steps.h"
#include "fake_host.h"

namespace {

const char* const path = "C:\\src\\Calc.asm";
const std::string fatal = "Fatal error: could not write to\r\nC:\\src\\Calc.asm\r\n aka Calc";

struct EofRepair : ::testing::Test {
    FakeHost host;
    BuildState state;
    void SetUp() override { startUp(state, host, path); }

    // runs the repair; true when it ended the run
    bool repair()
    {
        try {
            ensureFinalCrLf(state, host, path, "Calc");
            return false;
        } catch (const RunEnded&) {
            return true;
        }
    }
};

TEST_F(EofRepair, AFileEndingInCrLfIsLeftAlone)
{
    host.addFile(path, "a\r\n");
    EXPECT_FALSE(repair());
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_TRUE(host.written.empty());
}

TEST_F(EofRepair, TheQuestionAndItsAnswers)
{
    struct Case {
        std::string bytes;
        int answer;
        std::string after;
    };
    const Case cases[] = {
        {"a\r\nb", idYes, "a\r\nb\r\n"},
        {"a\r\nb", idNo, "a\r\nb"},
        {"a\n", idYes, "a\n\r\n"},
        {"a\r", idYes, "a\r\r\n"},
        {"ab", 0, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        host = FakeHost();
        host.addFile(path, c.bytes);
        host.answer(c.answer);
        EXPECT_FALSE(repair());
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text, "Calc\r\nhas no CrLF at end of file.\r\nCorrect now?");
        EXPECT_EQ(host.boxes[0].style & 0xF, static_cast<unsigned>(mbYesNo));
        EXPECT_EQ(host.bytesOf(path), c.after);
        EXPECT_EQ(state.dialogStyle, static_cast<unsigned>(mbOk));
    }
}

TEST_F(EofRepair, EveryFailureEndsWithTheFatalMessage)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool readOnly;
        bool locked;
        bool missing;
        int failingOperation;
    };
    const Case cases[] = {
        {"empty", "", false, false, false, 0},
        {"one byte", "x", false, false, false, 0},
        {"read-only, even when it ends in CR LF", "a\r\n", true, false, false, 0},
        {"held open by another program", "a\r\n", false, true, false, 0},
        {"missing", "", false, false, true, 0},
        {"append refused", "ab", false, false, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = FakeHost();
        if (!c.missing) host.addFile(path, c.bytes);
        if (FakeFile* f = host.file(path)) {
            f->readOnly = c.readOnly;
            f->locked = c.locked;
        }
        host.failFileOperation = c.failingOperation;
        host.answer(idYes);
        EXPECT_TRUE(repair());
        ASSERT_FALSE(host.boxes.empty());
        EXPECT_EQ(host.boxes.back().text, fatal);
        if (!c.missing) {
            EXPECT_EQ(host.bytesOf(path), c.bytes);
        }
    }
}

TEST_F(EofRepair, AMemoryFailureEndsWithItsOwnMessage)
{
    // while reading the last two bytes, and while appending the line end
    for (int failing : {1, 2}) {
        SCOPED_TRACE(failing);
        host = FakeHost();
        host.addFile(path, "ab");
        host.failFileOperation = failing;
        host.failOutOfMemory = true;
        host.answer(idYes);
        EXPECT_TRUE(repair());
        ASSERT_FALSE(host.boxes.empty());
        EXPECT_EQ(host.boxes.back().text,
                  "Fatal error 7: out of memory when checking the end of\r\nC:\\src\\Calc.asm\r\n aka Calc");
        EXPECT_EQ(host.bytesOf(path), "ab");
    }
}

}  // namespace
