#include <gtest/gtest.h>

#include "../kiln/steps.h"
#include "fake_host.h"

namespace {

struct Dialogs : ::testing::Test {
    FakeHost host;
    BuildState state;
    void SetUp() override { startUp(state, host, "C:\\x.asm"); }
};

TEST_F(Dialogs, BarsBecomeLineBreaks)
{
    showMessage(state, host, "|a||b|");
    EXPECT_EQ(host.boxes.at(0).text, "\r\na\r\n\r\nb\r\n");
}

TEST_F(Dialogs, TextIsCutAfter255BytesCountedAfterTheLineBreaks)
{
    showMessage(state, host, std::string(300, 'x'));
    EXPECT_EQ(host.boxes.at(0).text, std::string(255, 'x'));

    std::string marked = std::string(10, '|') + std::string(290, 'y');
    showMessage(state, host, marked);
    std::string expected;
    for (int i = 0; i < 10; ++i) expected += "\r\n";
    expected += std::string(235, 'y');
    EXPECT_EQ(host.boxes.at(1).text, expected);

    showMessage(state, host, std::string("ab\0cd", 5));
    EXPECT_EQ(host.boxes.at(2).text, "ab");
}

TEST_F(Dialogs, StyleIsOneShotAndTheCaptionAlwaysKiln)
{
    state.dialogStyle = mbYesNo;
    host.answer(idNo);
    showMessage(state, host, "question");
    EXPECT_EQ(state.dialogAnswer, idNo);
    EXPECT_EQ(state.dialogStyle, static_cast<unsigned>(mbOk));
    notify(state, host, "notice");
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[0].style, 4u | 0x2000u);
    EXPECT_EQ(host.boxes[1].style, 0u | 0x2000u);
    EXPECT_EQ(host.boxes[0].caption, "Kiln");
    EXPECT_EQ(host.boxes[1].caption, "Kiln");
    EXPECT_EQ(state.dialogAnswer, idOk);
}

TEST_F(Dialogs, ABoxThatCannotBeShownAnswersZero)
{
    host.answer(0);
    state.dialogStyle = mbYesNoCancel;
    showMessage(state, host, "q");
    EXPECT_EQ(state.dialogAnswer, 0);
}

}  // namespace
