// The replay script: every event form, ordering, and refusals with the line named.

#include <string>

#include <gtest/gtest.h>

#include "HostScript.h"
#include "support_run.h"

using host::Script;
using host::ScriptEvent;
using Kind = ScriptEvent::Kind;

// The text puts a comment, a blank line and a trailing comment among its events, so fifteen lines
// must yield thirteen events.
TEST(HostScript, ParsesEveryEventKind) {
    Script s;
    std::string error;
    ASSERT_TRUE(s.parse("# a comment\n"
                        "\n"
                        "3 touch-down 0 100.5 200\n"
                        "3 touch-move 0 110 210   # trailing comment\n"
                        "4 touch-up 0 110 210\n"
                        "4 touch-cancel 2 1 2\n"
                        "5 key back\n"
                        "5 key 66\n"
                        "5 key-down enter\n"
                        "5 key-up left\n"
                        "6 background\n"
                        "7 foreground\n"
                        "8 screenshot after-touch\n"
                        "8 screenshot menu.png\n"
                        "9 quit\n",
                        error))
        << error;
    const auto& e = s.events();
    // This check is fatal because the lines below index up to e[12], which would read past the end
    // of a shorter list.
    ASSERT_EQ(e.size(), 13u);
    EXPECT_EQ(e[0].kind, Kind::TOUCH_DOWN);
    EXPECT_EQ(e[0].frame, 3);
    EXPECT_EQ(e[0].id, 0);
    EXPECT_FLOAT_EQ(e[0].x, 100.5f);
    EXPECT_FLOAT_EQ(e[0].y, 200);
    // Lines are counted from 1 with comments and blanks included: the first event stands third in
    // the text, after one of each.
    EXPECT_EQ(e[0].line, 3);
    EXPECT_EQ(e[1].kind, Kind::TOUCH_MOVE);
    EXPECT_EQ(e[3].kind, Kind::TOUCH_CANCEL);
    EXPECT_EQ(e[3].id, 2);
    EXPECT_EQ(e[4].kind, Kind::KEY);
    // A key may be a word or a number: "back" is looked up and gives 6, while "66" below is taken
    // as it stands.
    EXPECT_EQ(e[4].keyCode, 6);
    EXPECT_EQ(e[5].keyCode, 66);
    EXPECT_EQ(e[6].kind, Kind::KEY_DOWN);
    EXPECT_EQ(e[6].keyCode, 164);
    EXPECT_EQ(e[7].kind, Kind::KEY_UP);
    EXPECT_EQ(e[7].keyCode, 159);
    EXPECT_EQ(e[8].kind, Kind::BACKGROUND);
    EXPECT_EQ(e[9].kind, Kind::FOREGROUND);
    // The .png ending is added only where it is lacking, so "menu.png" below does not become
    // "menu.png.png".
    EXPECT_EQ(e[10].name, "after-touch.png");
    EXPECT_EQ(e[11].name, "menu.png");
    EXPECT_EQ(e[12].kind, Kind::QUIT);
    EXPECT_EQ(s.lastFrame(), 9);
}

TEST(HostScript, KeyWordsGiveEngineCodes) {
    struct Case {
        const char* word;
        int code;
    };
    const Case cases[] = {{"back", 6},   {"left", 159},   {"right", 160}, {"up", 161},
                          {"down", 162}, {"center", 163}, {"centre", 163}, {"enter", 164}};
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a call that returns true without setting the code
        // still fails the comparison.
        int code = -1;
        EXPECT_TRUE(host::parseScriptKey(c.word, code)) << c.word;
        EXPECT_EQ(code, c.code) << c.word;
    }
}

TEST(HostScript, EventsAreOrderedByFrameAndKeepFileOrderWithinOne) {
    Script s;
    std::string error;
    // Frame 2 stands between and after the lines of frame 10, so the text is deliberately out of
    // frame order.
    ASSERT_TRUE(s.parse("10 key 1\n2 key 2\n10 screenshot a\n10 key 3\n2 quit\n", error)) << error;
    // The flag splits a frame's events in two: true gives the keys in text order (1, then 3),
    // false gives the screenshot that stood between them.
    auto before = s.eventsAt(10, true);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0]->keyCode, 1);
    EXPECT_EQ(before[1]->keyCode, 3);
    auto after = s.eventsAt(10, false);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]->kind, Kind::SCREENSHOT);
    EXPECT_EQ(s.eventsAt(2, true).size(), 1u);
    EXPECT_EQ(s.eventsAt(2, false).size(), 1u);
    EXPECT_TRUE(s.eventsAt(5, true).empty());
    // The highest frame counts, not that of the last line, which is 2.
    EXPECT_EQ(s.lastFrame(), 10);
}

TEST(HostScript, BadLinesAreRefusedWithTheirNumber) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Frames start at 1, so 0 is refused like a negative one. The words nan and inf have their own
    // cases because C's number parsing accepts them as floats.
    const Case cases[] = {
        {"1 key back\nx key back\n", "line 2: bad frame"},
        {"0 key back\n", "line 1: bad frame"},
        {"-3 quit\n", "line 1: bad frame"},
        {"5\n", "line 1: an event is missing"},
        {"5 jump\n", "line 1: unknown event \"jump\""},
        {"5 touch-down 0 10\n", "line 1: touch-down needs ID X Y"},
        {"5 touch-down -1 10 10\n", "line 1: bad touch id"},
        {"5 touch-down 1001 10 10\n", "line 1: bad touch id"},
        {"5 touch-up 0 ten 10\n", "line 1: bad touch position"},
        {"5 touch-up 0 nan 10\n", "line 1: bad touch position"},
        {"5 touch-up 0 inf 10\n", "line 1: bad touch position"},
        {"5 key\n", "line 1: key needs one key code"},
        {"5 key home\n", "line 1: bad key"},
        {"5 background now\n", "line 1: background takes no arguments"},
        {"5 screenshot\n", "line 1: screenshot needs one name"},
        // Screenshot names never leave the output folder.
        {"5 screenshot ../escape\n", "line 1: bad screenshot name"},
        {"5 screenshot /tmp/x\n", "line 1: bad screenshot name"},
        {"5 screenshot .hidden\n", "line 1: bad screenshot name"},
        {"5 screenshot a/b\n", "line 1: bad screenshot name"},
    };
    for (const Case& c : cases) {
        Script s;
        std::string error;
        EXPECT_FALSE(s.parse(c.text, error)) << c.text;
        // Looks for the expected text anywhere in the message, so wording added around it does not
        // fail the test.
        EXPECT_NE(error.find(c.error), std::string::npos) << "got \"" << error << "\" for " << c.text;
        EXPECT_TRUE(s.empty());
    }
}

TEST(HostScript, FailedParseKeepsNoEventsAndFilesAreNamed) {
    Script s;
    std::string error;
    // Fills the script first, so the failed parse that follows must drop both this earlier event
    // and its own valid first line.
    ASSERT_TRUE(s.parse("1 quit\n", error));
    EXPECT_FALSE(s.parse("1 quit\n2 nonsense\n", error));
    EXPECT_TRUE(s.empty());

    EXPECT_FALSE(s.loadFile("/nonexistent/script.txt", error));
    EXPECT_NE(error.find("/nonexistent/script.txt"), std::string::npos);

    hosttest::TempDir dir;
    std::string path = dir.write("s.txt", "4 key enter\n4 oops\n");
    EXPECT_FALSE(s.loadFile(path, error));
    // A failure inside a file carries the path before the line number, unlike the errors from
    // parse, which has no path to give.
    EXPECT_NE(error.find(path + ": line 2"), std::string::npos) << error;
    // Windows line ends must be accepted: a carriage return left on the last word would turn
    // "enter" into an unknown key.
    path = dir.write("ok.txt", "4 key enter\r\n5 quit\r\n");
    EXPECT_TRUE(s.loadFile(path, error)) << error;
    // The same object failed twice before this load, so exactly two events also shows that nothing
    // was left over.
    EXPECT_EQ(s.events().size(), 2u);
}
