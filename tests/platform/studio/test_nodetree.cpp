// Node-tree files: every key, defaults, refusals, and writer round trips.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/SceneRunner.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "studio/NodeTreeLoader.h"
#include "studio/NodeTreeWriter.h"
#include "testing/TestDriver.h"

namespace {

using engine::Node;
using engine::Sprite;
using studio::NodeTreeLoader;
using studio::NodeTreeWriter;

// Succeeds only if every byte was written and the close worked too. fclose stands first in the
// last expression, so the file is closed even after a short write; with the operands swapped, a
// failed fwrite would leave it open. An empty string counts as success, since zero bytes written
// equals size zero, and the empty-file case relies on that.
bool writeBytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// A driver with rendering (sprites need the texture cache), a picture "pics/root.png" of 8 x 4
// pixels under a search path in the writable folder, and helpers for layout files there.
class NodeTree : public ::testing::Test {
protected:
    // A skip here keeps the test body from running, but TearDown still runs, so TearDown can count
    // on nothing set after the skip. The paths are built by plain concatenation, so the writable
    // path has to end with a separator.
    void SetUp() override {
        engine::testing::TestDriver::Options o;
        o.gl = true;
        driver = std::make_unique<engine::testing::TestDriver>(o);
        if (!driver->hasGL()) GTEST_SKIP() << "no headless GL on this machine";
        dir = driver->writablePath();
        auto* fu = engine::FileUtils::getInstance();
        ASSERT_TRUE(fu->createDirectory(dir + "layouts/pics"));
        // Four bytes for each of the 8 x 4 pixels, 128 in all, every one set to 200. Tests look
        // only at the picture's size, where 8 and 4 differ so that swapped axes would show.
        std::vector<unsigned char> px(8 * 4 * 4, 200);
        engine::Image image;
        ASSERT_TRUE(image.initWithRawData(px.data(), px.size(), 8, 4, true));
        ASSERT_TRUE(image.saveToFile(dir + "layouts/pics/root.png"));
        // With this path set, "pics/root.png" resolves to layouts/pics/root.png, and a layout
        // written by loadText is found by its bare name.
        fu->setSearchPaths({dir + "layouts"});
    }
    void TearDown() override {
        // FileUtils is reached through a shared instance, so the search path is cleared here to
        // keep it from leaking into later tests. This is done while the driver still exists.
        if (driver) engine::FileUtils::getInstance()->setSearchPaths({});
        driver.reset();
    }

    // Writes `text` as layouts/<name> and loads it by its relative name.
    Node* loadText(const std::string& name, const std::string& text) {
        // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
        // method that returns a pointer. A failed write is reported, and the load is still tried.
        EXPECT_TRUE(writeBytes(dir + "layouts/" + name, text));
        // The file has only just appeared or changed on disk, so lookups cached before that must
        // not answer for it.
        engine::FileUtils::getInstance()->purgeCachedEntries();
        return NodeTreeLoader::load(name);
    }
    // Wraps a root value in the smallest accepted envelope. The text goes in verbatim, without
    // escaping or checking, which lets tests pass malformed or invalid content as the root.
    static std::string file(const std::string& root) {
        return R"({"format":"vq-node-tree","version":1,"root":)" + root + "}";
    }

    std::unique_ptr<engine::testing::TestDriver> driver;
    std::string dir;
};

// Each key holds a value other than its default, so a key the loader ignored would fail its check.
// The root sets the two skews separately while the sprite uses "rotation", which covers both ways
// of turning a node. "unknownKey" holds a nested object to show that unknown content is passed
// over and does not fail the load.
TEST_F(NodeTree, ReadsEveryKeyOfANodeAndASprite) {
    Node* root = loadText("all.csb", file(R"({"type":"Node","name":"Scene","tag":7,"x":10.5,"y":-3,
        "scaleX":2,"scaleY":0.5,"rotationSkewX":10,"rotationSkewY":20,"anchorX":0.25,"anchorY":0.75,
        "width":300,"height":200,"z":4,"visible":false,"opacity":128,"unknownKey":{"a":[1,2]},
        "children":[{"type":"Sprite","name":"danger_root","file":"pics/root.png","x":1520,"y":210,
          "scaleX":1.5,"scaleY":-1,"rotation":30,"anchorX":0,"anchorY":1,"width":16,"height":9,
          "z":-2,"flipX":true,"flipY":true,"tag":3,"opacity":0}]})"));
    ASSERT_NE(root, nullptr);
    // Compares the exact type, because a dynamic_cast to Node would also accept a Sprite.
    EXPECT_EQ(typeid(*root), typeid(Node));
    EXPECT_EQ(root->getName(), "Scene");
    EXPECT_EQ(root->getTag(), 7);
    EXPECT_FLOAT_EQ(root->getPositionX(), 10.5f);
    EXPECT_FLOAT_EQ(root->getPositionY(), -3.0f);
    EXPECT_FLOAT_EQ(root->getScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(root->getScaleY(), 0.5f);
    EXPECT_FLOAT_EQ(root->getRotationSkewX(), 10.0f);
    EXPECT_FLOAT_EQ(root->getRotationSkewY(), 20.0f);
    EXPECT_FLOAT_EQ(root->getAnchorPoint().x, 0.25f);
    EXPECT_FLOAT_EQ(root->getAnchorPoint().y, 0.75f);
    EXPECT_FLOAT_EQ(root->getContentSize().width, 300.0f);
    EXPECT_FLOAT_EQ(root->getContentSize().height, 200.0f);
    EXPECT_EQ(root->getLocalZOrder(), 4);
    EXPECT_FALSE(root->isVisible());
    EXPECT_EQ(root->getOpacity(), 128);
    // A loaded tree is not yet part of a running scene, but it must already share the runner's
    // scheduler and action manager, checked by pointer identity below.
    EXPECT_FALSE(root->isRunning());
    EXPECT_EQ(root->getScheduler(), driver->runner()->getScheduler());
    EXPECT_EQ(root->getActionManager(), driver->runner()->getActionManager());

    ASSERT_EQ(root->getChildren().size(), 1u);
    auto* s = dynamic_cast<Sprite*>(root->getChildren().at(0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getName(), "danger_root");
    EXPECT_EQ(s->getTag(), 3);
    EXPECT_FLOAT_EQ(s->getPositionX(), 1520.0f);
    EXPECT_FLOAT_EQ(s->getPositionY(), 210.0f);
    EXPECT_FLOAT_EQ(s->getScaleX(), 1.5f);
    EXPECT_FLOAT_EQ(s->getScaleY(), -1.0f);
    EXPECT_FLOAT_EQ(s->getRotationSkewX(), 30.0f) << "rotation sets both skews";
    EXPECT_FLOAT_EQ(s->getRotationSkewY(), 30.0f);
    EXPECT_FLOAT_EQ(s->getAnchorPoint().x, 0.0f);
    EXPECT_FLOAT_EQ(s->getAnchorPoint().y, 1.0f);
    // The file asks for 16 x 9 while the picture is 8 x 4, so an explicit size must win over the
    // picture's own. The texture check at the end shows that the picture itself keeps its 8 pixels
    // of width.
    EXPECT_FLOAT_EQ(s->getContentSize().width, 16.0f);
    EXPECT_FLOAT_EQ(s->getContentSize().height, 9.0f);
    EXPECT_EQ(s->getLocalZOrder(), -2);
    EXPECT_TRUE(s->isFlippedX());
    EXPECT_TRUE(s->isFlippedY());
    EXPECT_EQ(s->getOpacity(), 0);
    ASSERT_NE(s->getTexture(), nullptr);
    EXPECT_EQ(s->getTexture()->getPixelsWide(), 8);
}

// The root carries nothing but "children", so each value checked on it is a default. The second
// child also leaves out "type".
TEST_F(NodeTree, DefaultsOfANodeAndASprite) {
    Node* root = loadText("defaults.csb", file(R"({"children":[{"type":"Sprite","file":"pics/root.png"},
        {"name":"line_end","x":9000}]})"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(typeid(*root), typeid(Node)) << "\"type\" defaults to Node";
    EXPECT_EQ(root->getName(), "");
    EXPECT_EQ(root->getTag(), -1);
    EXPECT_EQ(root->getPosition(), engine::Vec2(0, 0));
    EXPECT_FLOAT_EQ(root->getScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(root->getScaleY(), 1.0f);
    EXPECT_FLOAT_EQ(root->getRotationSkewX(), 0.0f);
    EXPECT_FLOAT_EQ(root->getRotationSkewY(), 0.0f);
    EXPECT_EQ(root->getAnchorPoint(), engine::Vec2(0, 0));
    EXPECT_FLOAT_EQ(root->getContentSize().width, 0.0f);
    EXPECT_FLOAT_EQ(root->getContentSize().height, 0.0f);
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(root->getOpacity(), 255);

    ASSERT_EQ(root->getChildren().size(), 2u);
    auto* s = dynamic_cast<Sprite*>(root->getChildren().at(0));
    ASSERT_NE(s, nullptr);
    // The default anchor depends on the type: the centre for a sprite, but (0, 0) for the plain
    // root above.
    EXPECT_EQ(s->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
    EXPECT_FLOAT_EQ(s->getContentSize().width, 8.0f) << "a sprite takes its picture's size";
    EXPECT_FLOAT_EQ(s->getContentSize().height, 4.0f);
    EXPECT_FALSE(s->isFlippedX());
    EXPECT_FALSE(s->isFlippedY());
    EXPECT_EQ(s->getTag(), -1);
    EXPECT_EQ(s->getLocalZOrder(), 0);
    Node* end = root->getChildren().at(1);
    EXPECT_EQ(end->getName(), "line_end");
    EXPECT_FLOAT_EQ(end->getPositionX(), 9000.0f);
    EXPECT_TRUE(end->getChildren().empty());
}

// Sorting by z must be stable: c has -1, b and e have 0, a and d have 1, and equal values keep
// their file order, giving c, b, e, a, d.
TEST_F(NodeTree, ChildrenComeInZThenFileOrder) {
    Node* root = loadText("order.csb", file(R"({"children":[{"name":"a","z":1},{"name":"b"},{"name":"c","z":-1},
        {"name":"d","z":1},{"name":"e"}]})"));
    ASSERT_NE(root, nullptr);
    std::string names;
    for (Node* c : root->getChildren()) names += c->getName();
    EXPECT_EQ(names, "cbead");
}

// Bad content inside a well-formed envelope costs only the affected key or child; the rest of the
// file still loads. Each problem also has to leave a log line, so that a designer can find it.
TEST_F(NodeTree, OddContentIsLoggedAndLeftAtDefaults) {
    // Created before the load so that it is in place when the loader logs.
    engine::LogCapture log;
    Node* root = loadText("odd.csb", file(R"({"type":"Button","name":"n","flipX":true,"children":[
        {"type":"Sprite","file":"pics/nothing.png"},
        {"type":"Sprite"},
        {"x":"left","tag":2.5,"visible":1,"opacity":300,"name":7},
        "not an object",
        {"rotationSkewX":5,"rotation":12}]})"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(typeid(*root), typeid(Node)) << "another type gives a plain node";
    EXPECT_TRUE(log.contains("unknown type \"Button\"", "studio"));
    EXPECT_EQ(root->getName(), "n");
    EXPECT_EQ(dynamic_cast<engine::Flippable*>(root), nullptr) << "a plain node has no flips to set";

    ASSERT_EQ(root->getChildren().size(), 4u) << "the child that is not an object is skipped";
    auto* missing = dynamic_cast<Sprite*>(root->getChildren().at(0));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->getTexture(), nullptr) << "an empty sprite";
    EXPECT_TRUE(log.contains("picture \"pics/nothing.png\" missing", "studio"));
    auto* noFile = dynamic_cast<Sprite*>(root->getChildren().at(1));
    ASSERT_NE(noFile, nullptr);
    EXPECT_EQ(noFile->getTexture(), nullptr);
    EXPECT_TRUE(log.contains("sprite without \"file\"", "studio"));

    // Each key of this child has the wrong kind or range of value: text for x, a fraction for tag,
    // a number for visible, 300 for opacity and a number for name. All five fall back to their
    // defaults independently of each other.
    Node* bad = root->getChildren().at(2);
    EXPECT_FLOAT_EQ(bad->getPositionX(), 0.0f);
    EXPECT_EQ(bad->getTag(), -1);
    EXPECT_TRUE(bad->isVisible());
    EXPECT_EQ(bad->getOpacity(), 255);
    EXPECT_EQ(bad->getName(), "");
    EXPECT_TRUE(log.contains("\"x\" is not a number"));
    EXPECT_TRUE(log.contains("\"tag\" is not a whole number"));
    EXPECT_TRUE(log.contains("\"visible\" is not true or false"));
    EXPECT_TRUE(log.contains("opacity 300 outside 0..255"));
    EXPECT_TRUE(log.contains("a child that is not an object skipped"));

    // This is the fifth entry in the file but index 3 here, because the string before it produced
    // no child. "rotation" sets both axes to 12, replacing the 5 given for one of them.
    Node* rotated = root->getChildren().at(3);
    EXPECT_FLOAT_EQ(rotated->getRotationSkewX(), 12.0f) << "rotation wins over a skew";
    EXPECT_FLOAT_EQ(rotated->getRotationSkewY(), 12.0f);
}

// Unlike odd content, a bad envelope or unreadable text yields no tree at all. Each row pairs file
// contents with the part of the log message that tells this refusal from the others.
TEST_F(NodeTree, RefusedFilesLoadAsNull) {
    // The designers' binary layout: a table of offsets with NUL bytes and a version text inside.
    std::string binary("\x14\x00\x00\x00\x00\x00\x0e\x00\x1c\x00\x04\x00\x08\x00\x0c\x00", 16);
    // The explicit lengths are needed because a string built from a bare literal would end at the
    // first NUL. The count is 4 bytes, 7 characters of version text and 3 more bytes, 14 in all.
    // The literal is split before "2.1" because a hex escape would otherwise swallow the digit 2.
    binary += std::string("\x02\x00\x00\x00" "2.1.0.0\x00\x90\xff", 14);
    struct Case {
        const char* name;
        // A std::string and not a char pointer, so that the NUL bytes of the binary row survive
        // until they are written.
        std::string contents;
        const char* logged;
    } cases[] = {
        {"binary.csb", binary, "not a node-tree file"},
        {"latin1.csb", file(R"({"name":"caf)" "\xE9" R"("})"), "not a node-tree file"},
        {"prose.csb", "This is a scene, not JSON.", "not JSON"},
        {"cut.csb", R"({"format":"vq-node-tree","version":1,"root":{"children":[)", "not JSON"},
        {"empty.csb", "", "not JSON"},
        {"array.csb", "[1,2,3]", "the top level is not an object"},
        {"other.csb", R"({"format":"scene-layout","version":1,"root":{}})", "format \"scene-layout\" is not"},
        {"noformat.csb", R"({"version":1,"root":{}})", "no \"format\""},
        {"v2.csb", R"({"format":"vq-node-tree","version":2,"root":{}})", "version 2 is above 1"},
        {"noversion.csb", R"({"format":"vq-node-tree","root":{}})", "no whole-number \"version\""},
        {"v0.csb", R"({"format":"vq-node-tree","version":0,"root":{}})", "version below 1"},
        {"noroot.csb", R"({"format":"vq-node-tree","version":1})", "no \"root\" object"},
        {"rootarray.csb", R"({"format":"vq-node-tree","version":1,"root":[]})", "no \"root\" object"},
    };
    // The capture lives for one row only, so a message logged for an earlier file cannot satisfy a
    // later check. The single \xE9 byte in the latin1 row is not valid UTF-8, and that file is
    // refused with the same message as the binary one although its envelope is right.
    for (const auto& c : cases) {
        engine::LogCapture log;
        EXPECT_EQ(loadText(c.name, c.contents), nullptr) << c.name;
        EXPECT_TRUE(log.contains(c.logged, "studio")) << c.name << " should log: " << c.logged;
        EXPECT_TRUE(log.contains(c.name, "studio")) << c.name << ": the line names the file";
    }
    // The last two loads involve no file at all: a name that was never written, which is logged as
    // missing, and an empty name.
    engine::LogCapture log;
    EXPECT_EQ(NodeTreeLoader::load("nowhere.csb"), nullptr);
    EXPECT_TRUE(log.contains("nowhere.csb: missing", "studio"));
    EXPECT_EQ(NodeTreeLoader::load(""), nullptr);
}

TEST_F(NodeTree, TextDetailsThatStillLoad) {
    // A byte-order mark, names outside ASCII, a whole number written as a float.
    Node* root = loadText("bom.csb", "\xEF\xBB\xBF" + file(R"({"name":"\u017Dlu\u0165ou\u010Dk\u00FD k\u016F\u0148",
        "tag":3.0,"z":2.0})"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getName(), "\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88");
    // What counts is the value and not its spelling: 3.0 is accepted as a whole number, whereas
    // 2.5 is refused as a tag elsewhere.
    EXPECT_EQ(root->getTag(), 3);
    // Absolute paths are read as given.
    ASSERT_NE(NodeTreeLoader::load(dir + "layouts/bom.csb"), nullptr);
}

TEST_F(NodeTree, NestingIsBounded) {
    // Builds a chain of the given number of nodes, the root included: levels - 1 wrappers around
    // an innermost "{}". For 3 it gives {"children":[{"children":[{}]}]}.
    auto nested = [](int levels) {
        std::string s;
        for (int i = 1; i < levels; ++i) s += R"({"children":[)";
        s += "{}";
        for (int i = 1; i < levels; ++i) s += "]}";
        return s;
    };
    Node* deep = loadText("deep.csb", file(nested(NodeTreeLoader::kMaxDepth)));
    ASSERT_NE(deep, nullptr);
    // Starts at 1 for the root and adds one for each step down to the only child, so the result
    // uses the same count as nested.
    int levels = 1;
    for (Node* n = deep; !n->getChildren().empty(); n = n->getChildren().at(0)) ++levels;
    EXPECT_EQ(levels, NodeTreeLoader::kMaxDepth);

    // One level past the limit refuses the whole file; the tree is not cut off at the allowed
    // depth.
    engine::LogCapture log;
    EXPECT_EQ(loadText("deeper.csb", file(nested(NodeTreeLoader::kMaxDepth + 1))), nullptr);
    EXPECT_TRUE(log.contains("nested deeper than 256 levels"));
    // Brackets a hundred thousand deep neither exhaust the parser's stack nor build anything.
    std::string brackets = std::string(100000, '[') + std::string(100000, ']');
    // The node limit does not apply here, as arrays inside arrays are not nodes. The one entry of
    // "children" is itself an array and not an object, so it is skipped and the named root loads
    // without children.
    Node* flat = loadText("brackets.csb", file(R"({"name":"b","children":)" + brackets + "}"));
    ASSERT_NE(flat, nullptr);
    EXPECT_TRUE(flat->getChildren().empty());
}

// Builds a tree, writes it, loads it and writes it again. Below the root are group at z 3 and last
// at z 0; below group are pic at z -1 and sized at z 0.
TEST_F(NodeTree, WriterRoundTrip) {
    Node* root = Node::create();
    root->setName("Scene");
    Node* group = Node::create();
    group->setName("group");
    group->setTag(12);
    group->setPosition(100.25f, -50.0f);
    group->setScaleX(1.25f);
    group->setScaleY(0.75f);
    group->setRotationSkewX(15.0f);
    group->setRotationSkewY(-7.5f);
    // Neither 0.1 nor 0.9 has an exact binary form, so unlike 1.25 or 0.75 these two also test how
    // the writer turns floats into decimal text.
    group->setAnchorPoint(engine::Vec2(0.1f, 0.9f));
    group->setContentSize(engine::Size(640, 480));
    group->setVisible(false);
    group->setOpacity(77);
    root->addChild(group, 3);
    Sprite* pic = Sprite::create("pics/root.png");
    ASSERT_NE(pic, nullptr);
    pic->setName("pic");
    pic->setFlippedX(true);
    // (0, 0) is the default anchor of a plain node but not of a sprite, so a writer that left it
    // out here would get the centre back on loading.
    pic->setAnchorPoint(engine::Vec2(0, 0));
    group->addChild(pic, -1);
    Sprite* sized = Sprite::create("pics/root.png");
    sized->setName("sized");
    // Differs from the picture's 8 x 4, so the size has to be stored to survive the round trip.
    sized->setContentSize(engine::Size(32, 16));
    sized->setFlippedY(true);
    group->addChild(sized);
    Node* last = Node::create();
    last->setName("last");
    root->addChild(last);

    const std::string path = dir + "layouts/written.csb";
    ASSERT_TRUE(NodeTreeWriter::write(root, path));
    const std::string text = NodeTreeWriter::toString(root);
    EXPECT_NE(text.find(R"("file":"pics/root.png")"), std::string::npos) << text;
    // Only group is hidden and the other nodes are visible, so a "visible":true anywhere would
    // mean that a default was written.
    EXPECT_EQ(text.find("\"visible\":true"), std::string::npos) << "defaults are left out: " << text;

    Node* back = NodeTreeLoader::load(path);
    ASSERT_NE(back, nullptr);
    // The broadest check of the test: comparing the two texts covers every property the writer
    // emits. The checks after it guard against a value that the writer drops both times, which
    // equal texts would not reveal.
    EXPECT_EQ(NodeTreeWriter::toString(back), text) << "writing what was read gives the same file";
    EXPECT_EQ(back->getName(), "Scene");
    ASSERT_EQ(back->getChildren().size(), 2u);
    EXPECT_EQ(back->getChildren().at(0)->getName(), "last") << "z 0 before z 3";
    Node* g = back->getChildren().at(1);
    EXPECT_EQ(g->getName(), "group");
    EXPECT_EQ(g->getTag(), 12);
    EXPECT_EQ(g->getLocalZOrder(), 3);
    EXPECT_EQ(g->getPosition(), group->getPosition());
    EXPECT_EQ(g->getScaleX(), 1.25f);
    EXPECT_EQ(g->getScaleY(), 0.75f);
    EXPECT_EQ(g->getRotationSkewX(), 15.0f);
    EXPECT_EQ(g->getRotationSkewY(), -7.5f);
    EXPECT_EQ(g->getAnchorPoint(), group->getAnchorPoint());
    EXPECT_EQ(g->getContentSize().width, 640.0f);
    EXPECT_FALSE(g->isVisible());
    EXPECT_EQ(g->getOpacity(), 77);
    ASSERT_EQ(g->getChildren().size(), 2u);
    auto* p = dynamic_cast<Sprite*>(g->getChildren().at(0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getName(), "pic");
    EXPECT_EQ(p->getLocalZOrder(), -1);
    EXPECT_TRUE(p->isFlippedX());
    EXPECT_FALSE(p->isFlippedY());
    EXPECT_EQ(p->getAnchorPoint(), engine::Vec2(0, 0));
    ASSERT_NE(p->getTexture(), nullptr);
    auto* s = dynamic_cast<Sprite*>(g->getChildren().at(1));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getContentSize().width, 32.0f);
    EXPECT_EQ(s->getContentSize().height, 16.0f);
    EXPECT_TRUE(s->isFlippedY());
    // The test never set this anchor, so the centre must come back as the sprite default.
    EXPECT_EQ(s->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
}

TEST_F(NodeTree, WriterChoicesAndFailures) {
    Sprite* pic = Sprite::create("pics/root.png");
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(NodeTreeWriter::defaultFileName(pic), "pics/root.png");
    EXPECT_EQ(NodeTreeWriter::defaultFileName(Sprite::create()), "");
    // A caller can pass a function that picks the file name for each sprite; its answer goes into
    // the text in place of defaultFileName's.
    const std::string own =
        NodeTreeWriter::toString(pic, [](const Sprite*) { return std::string("runner/level1/root.png"); });
    EXPECT_NE(own.find(R"("file":"runner/level1/root.png")"), std::string::npos) << own;
    EXPECT_EQ(NodeTreeWriter::toString(nullptr), "");

    engine::LogCapture log;
    // Both failures are reported through the return value: there is no tree to write, and the
    // target folder does not exist, which shows that write does not create missing folders.
    EXPECT_FALSE(NodeTreeWriter::write(nullptr, dir + "x.csb"));
    EXPECT_FALSE(NodeTreeWriter::write(pic, dir + "no/such/folder/x.csb"));
    EXPECT_TRUE(log.contains("cannot write", "studio"));
}

}  // namespace
