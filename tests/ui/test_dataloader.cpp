/*
 * Feeds scene descriptions as JSON text to DataLoader and checks the records that come back:
 * sprites in one list, animated objects in lists indexed by their type. Tests write just the child
 * nodes, and a small wrapper puts them at the nested path the parser walks. The helpers for type
 * names, intervals and user data are also called directly. Bad content throws, while a file that
 * does not exist gives an empty result.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/Value.h"
#include "ui/DataLoader.h"

namespace {

// The text is inserted as it stands, not quoted or checked. That lets a test pass "{}" where an
// array belongs and provoke the cast error.
std::string scene(const std::string& children) {
    return R"({"Content":{"Content":{"ObjectData":{"Children":)" + children + "}}}}";
}

// The user data has blanks around names and values and an unknown key, "other". Both must be
// tolerated.
const char* kAnimated = R"({"ctype":"SingleNodeObjectData","Name":"bee","Position":{"X":10,"Y":20.5},
  "Scale":{"ScaleX":1.5,"ScaleY":2},"RotationSkewX":30,
  "UserData":" path : anim/bee.zir ; type : DELAY_TOUCH ; delay : 1.5 ; delay_delta : 0.25 ; other: 1"})";

// Leaves gaps on purpose: the anchor has no ScaleY, so anchorY must become 0, and R lies beyond
// the range of a byte.
const char* kSprite = R"({"ctype":"SpriteObjectData","FileData":{"Path":"images/tree.png"},
  "Position":{"X":100,"Y":200},"AnchorPoint":{"ScaleX":0.5},"Scale":{"ScaleX":1,"ScaleY":0.5},
  "CColor":{"R":300,"G":20,"B":30},"UserData":"7","FlipX":true})";

TEST(DataLoader, ReadsAnimatedObjectFromUserData) {
    auto r = DataLoader::parseJsonText(scene(std::string("[") + kAnimated + "]"));
    ASSERT_EQ(1u, r.animated[3].size());
    const auto& a = r.animated[3][0];
    EXPECT_EQ("anim/bee.zir", a.path);
    EXPECT_FLOAT_EQ(10, a.x);
    EXPECT_FLOAT_EQ(20.5f, a.y);
    EXPECT_FLOAT_EQ(1.5f, a.scaleX);
    EXPECT_FLOAT_EQ(2, a.scaleY);
    EXPECT_FLOAT_EQ(30, a.rotation);
    EXPECT_FLOAT_EQ(1.5f, a.delay);
    EXPECT_FLOAT_EQ(0.25f, a.delayDelta);
    EXPECT_EQ(3, a.type);
    // The object must be filed under its own type, 3, and nowhere else.
    for (int t = 0; t < 3; ++t) EXPECT_TRUE(r.animated[static_cast<size_t>(t)].empty());
}

TEST(DataLoader, ReadsStaticObjectWithDefaults) {
    // No colour, rotation, flip or user data: the checks on the second record show the defaults,
    // among them white and a userData of 5.
    const std::string minimal = R"({"ctype":"SpriteObjectData","FileData":{"Path":"a.png"},
      "Position":{"X":1,"Y":2},"Scale":{"ScaleX":1,"ScaleY":1}})";
    auto r = DataLoader::parseJsonText(scene("[" + std::string(kSprite) + "," + minimal + "]"));
    ASSERT_EQ(2u, r.statics.size());
    const auto& s = r.statics[0];
    EXPECT_EQ("images/tree.png", s.path);
    EXPECT_FLOAT_EQ(0.5f, s.anchorX);
    EXPECT_FLOAT_EQ(0, s.anchorY);
    EXPECT_FLOAT_EQ(0.5f, s.scaleY);
    // The channel keeps its low byte and is not clamped: 300 & 0xFF = 44, not 255.
    EXPECT_EQ(300 & 0xFF, s.color.r);
    EXPECT_EQ(20, s.color.g);
    EXPECT_EQ(7, s.userData);
    EXPECT_TRUE(s.flipX);
    const auto& m = r.statics[1];
    EXPECT_EQ(5, m.userData);
    EXPECT_FALSE(m.flipX);
    EXPECT_FLOAT_EQ(0, m.rotation);
    EXPECT_EQ(255, m.color.r);
    EXPECT_EQ(255, m.color.b);
}

TEST(DataLoader, VisibleForFrameFalseIsSkippedTrueIsKept) {
    const std::string hidden = R"({"ctype":"SpriteObjectData","VisibleForFrame":false,"FileData":{"Path":"h.png"},
      "Position":{"X":1,"Y":2},"Scale":{"ScaleX":1,"ScaleY":1}})";
    const std::string shown = R"({"ctype":"SpriteObjectData","VisibleForFrame":true,"FileData":{"Path":"v.png"},
      "Position":{"X":1,"Y":2},"Scale":{"ScaleX":1,"ScaleY":1}})";
    // A node type the loader does not collect. It has no position or scale, so it must be passed
    // over before those required keys are looked up.
    const std::string button = R"({"ctype":"ButtonObjectData"})";
    auto r = DataLoader::parseJsonText(scene("[" + hidden + "," + shown + "," + button + "]"));
    ASSERT_EQ(1u, r.statics.size());
    EXPECT_EQ("v.png", r.statics[0].path);
}

TEST(DataLoader, ChildrenObjectRaisesCastNamingArray) {
    // EXPECT_THROW would not give access to the message, hence the explicit catch.
    try {
        DataLoader::parseJsonText(scene("{}"));
        FAIL() << "no exception";
    } catch (const json::bad_cast& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("to Array")) << e.what();
    }
}

TEST(DataLoader, MissingKeyAndMalformedTextThrow) {
    EXPECT_THROW(DataLoader::parseJsonText(R"({"Content":{}})"), json::key_error);
    EXPECT_THROW(DataLoader::parseJsonText("{not json"), json::error);
    // Position is missing here. Unlike the anchor or the colour it has no default.
    const std::string noPos = R"([{"ctype":"SingleNodeObjectData","Name":"x","Scale":{"ScaleX":1,"ScaleY":1},"UserData":""}])";
    EXPECT_THROW(DataLoader::parseJsonText(scene(noPos)), json::key_error);
}

TEST(DataLoader, MissingFileGivesEmptyResult) {
    auto r = DataLoader::parseJsonFile("/nonexistent/scene.json");
    EXPECT_TRUE(r.statics.empty());
    for (const auto& list : r.animated) EXPECT_TRUE(list.empty());
}

TEST(DataLoader, TypesIntervalsAndUserData) {
    struct Case {
        const char* text;
        int type;
    } cases[] = {{"IDLE", 0}, {"IDLE_TOUCH", 1}, {"IDLE_DELAY_TOUCH", 2}, {"DELAY_TOUCH", 3}, {"idle", 0}, {"", 0}};
    // Names are case-sensitive. An unknown name such as "idle" falls back to 0, which is also the
    // value of IDLE, so the result cannot tell the two apart.
    for (const auto& c : cases) EXPECT_EQ(c.type, DataLoader::getType(c.text)) << c.text;

    EXPECT_EQ(std::make_pair(3, 7), DataLoader::parseInterval("3,7"));
    // A missing second number becomes 0. In the list below, 5 has no partner and is dropped,
    // leaving (1,2) and (3,4).
    EXPECT_EQ(std::make_pair(4, 0), DataLoader::parseInterval("4"));
    auto pairs = DataLoader::parseIntervals("1,2,3,4,5");
    ASSERT_EQ(2u, pairs.size());
    EXPECT_EQ(std::make_pair(3, 4), pairs[1]);

    ObjectsData::AnimatedObject a;
    // Empty pieces and a piece without a colon are skipped, and blanks are removed even inside a
    // value: "p q.zir" becomes "pq.zir".
    DataLoader::parseUserData(";;type:IDLE_TOUCH;;path:p q.zir;bogus", a);
    EXPECT_EQ(1, a.type);
    EXPECT_EQ("pq.zir", a.path);
}

}  // namespace
