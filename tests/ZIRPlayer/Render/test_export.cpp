// zirtool's render and sheet commands: PNGs of demo frames, clear failures on bad input; and the
// program itself: help, visibility sets, quiet logs, damaged files refused with their reason.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "../../platform/engine/support_gl.h"
#include "ZIRPlayer/Render/Export.h"
#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "support_zir.h"
#include "zirwriter/DemoAnimations.h"

namespace {

// Checks the render and sheet commands by decoding the PNGs they write and comparing single pixels
// with the known layout of the demo animation. Each test starts with its own temporary folder
// holding a freshly saved member.zir, and that folder is deleted at the end together with the
// results written there. Some tests call the commands as functions. Others, present only when
// VQ_ZIRTOOL_PATH is defined, start the built program in a child process, so that exit status and
// printed text are judged together.
class ExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping returns from SetUp at once, so dir stays empty. TearDown still runs in that
        // case and has to cope with it.
        if (!gltest::glAvailable()) GTEST_SKIP() << "no EGL display";
        // mkdtemp writes the unique name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/zirexport-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
        ASSERT_TRUE(zirwriter::bandMember().save(dir + "member.zir"));
    }
    void TearDown() override {
        std::error_code ec;
        // The overload taking an error code does not throw, so a failed clean-up is reported as a
        // test failure below. The empty check covers a skipped SetUp, which made no folder.
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
        EXPECT_FALSE(ec) << ec.message();
    }
    // Decoded PNG pixel (x, y from the top left) or transparent when unreadable.
    static engine::Color4B png(const std::string& path, int x, int y, int* w = nullptr) {
        // Balanced by the release() below, after the pixel has been copied out. When decoding
        // fails, *w keeps its old value, so a caller has to start it with something that cannot
        // pass its own check.
        auto* image = new engine::Image();
        engine::Color4B c(0, 0, 0, 0);
        if (image->initWithImageFile(path)) {
            c = gltest::imagePixel(image, x, y);
            if (w) *w = image->getWidth();
        }
        image->release();
        return c;
    }
    std::string dir;
};

TEST_F(ExportTest, RendersAFrameInTheGivenPaletteAndScale) {
    // The body (palette entry 0) fills the middle of the 256-pixel canvas.
    ASSERT_EQ(ZIR::runRenderCommand({dir + "member.zir", "0", dir + "f0.png"}), 0);
    int w = 0;
    engine::Color4B body = png(dir + "f0.png", 128, 200, &w);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(body.a, 255);
    // Half scale turns the 256-pixel canvas into 128, so (64, 100) here is the same spot of the
    // body as (128, 200) in the first picture. Only the palette can then explain a different
    // colour.
    ASSERT_EQ(ZIR::runRenderCommand({dir + "member.zir", "0", dir + "night.png", "--palette", "night", "--scale", "0.5"}), 0);
    engine::Color4B night = png(dir + "night.png", 64, 100, &w);
    EXPECT_EQ(w, 128);
    EXPECT_NE(gltest::colorDistance(body, night), 0);
}

TEST_F(ExportTest, SheetHoldsEveryFrame) {
    ASSERT_EQ(ZIR::runSheetCommand({dir + "member.zir", dir + "sheet.png"}), 0);
    int w = 0;
    // Called for the width alone; the colour is dropped. An unreadable sheet leaves w at 0 and
    // fails the next check.
    png(dir + "sheet.png", 0, 0, &w);
    EXPECT_EQ(w, 256 * 5);  // 24 frames: 5 columns
}

TEST_F(ExportTest, DemoBandMemberStandsUprightWithItsPartsInFront) {
    // Frame 0 has no bounce. Rows count from the top of the 256-pixel canvas: hat 53-96, body
    // 96-224, eye 128-160 (pupil from x 112), belly 171-213 at x 96-160, shadow 227-243.
    ASSERT_EQ(ZIR::runRenderCommand({dir + "member.zir", "0", dir + "f0.png"}), 0);
    struct Case {
        const char* part;
        int x, y;
        engine::Color4B colour;
    };
    // The points lie well inside their parts, where smoothed edges cannot reach. Two of them also
    // prove the drawing order: (150, 135) is within the rows of both body and eye, so white there
    // means that the eye was drawn later, and (120, 152) does the same for the pupil over the
    // white.
    const Case cases[] = {
        {"hat", 128, 75, engine::Color4B(230, 200, 40, 255)},
        {"body", 75, 150, engine::Color4B(80, 160, 60, 255)},
        {"eye white over the body", 150, 135, engine::Color4B(250, 250, 250, 255)},
        {"pupil over the eye white", 120, 152, engine::Color4B(20, 20, 30, 255)},
    };
    for (const Case& c : cases) {
        const engine::Color4B got = png(dir + "f0.png", c.x, c.y);
        EXPECT_LE(gltest::colorDistance(got, c.colour), 6) << c.part << ": " << int(got.r) << "," << int(got.g) << ","
                                                            << int(got.b) << "," << int(got.a);
    }
    EXPECT_EQ(png(dir + "f0.png", 128, 20).a, 0) << "nothing above the hat";
    const engine::Color4B shadow = png(dir + "f0.png", 128, 235);
    EXPECT_GT(shadow.a, 0) << "the shadow lies under the feet";
    EXPECT_LT(shadow.a, 255);

    // The belly spans its bitmap: a row across it meets both checker colours, not one edge texel.
    int light = 0, dark = 0;
    // The row lies inside the belly's 171-213 and the 57 columns inside its 96-160. Were one texel
    // stretched over the shape, all 57 pixels would land in the same counter and the other would
    // stay 0.
    for (int x = 100; x < 157; ++x) {
        const engine::Color4B c = png(dir + "f0.png", x, 190);
        EXPECT_EQ(c.a, 255) << x;
        (c.r > 200 ? light : dark) += 1;
    }
    EXPECT_GT(light, 5);
    EXPECT_GT(dark, 5);
}

TEST_F(ExportTest, BadInputExitsNonZeroWithAMessage) {
    {
        std::FILE* f = std::fopen((dir + "bad.zir").c_str(), "wb");
        std::fputs("not an animation", f);
        std::fclose(f);
    }
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Status 2 stands for a command line that cannot be understood: a frame that is no number, a
    // negative scale, missing arguments. Status 1 stands for a proper request that fails, so frame
    // 999 of a 24-frame file gives 1 while frame "x" gives 2.
    const std::vector<Case> cases = {
        {{dir + "bad.zir", "0", dir + "o.png"}, 1},
        {{dir + "missing.zir", "0", dir + "o.png"}, 1},
        {{dir + "member.zir", "999", dir + "o.png"}, 1},
        {{dir + "member.zir", "0", dir + "o.png", "--palette", "nope"}, 1},
        {{dir + "member.zir", "x", dir + "o.png"}, 2},
        {{dir + "member.zir", "0", dir + "o.png", "--scale", "-1"}, 2},
        {{dir + "member.zir"}, 2},
        {{dir + "member.zir", "0", "/nonexistent/dir/o.png"}, 1},
    };
    for (const Case& c : cases) {
        // Captured anew for each case, so a message from one case cannot satisfy the check of the
        // next.
        testing::internal::CaptureStderr();
        EXPECT_EQ(ZIR::runRenderCommand(c.args), c.status) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_NE(testing::internal::GetCapturedStderr().find("zirtool"), std::string::npos);
    }
}

#if defined(VQ_ZIRTOOL_PATH)
// A status of -1 means that the program could not be started or did not exit normally, for
// instance because a signal ended it. No expected status equals it.
struct ToolRun {
    int status = -1;
    std::string output;  // standard output and error together
};

// Runs the zirtool program with `args` (each quoted) and collects what it prints.
ToolRun zirtool(const std::vector<std::string>& args) {
    std::string command = "'" VQ_ZIRTOOL_PATH "'";
    // Single quotes keep spaces and shell characters literal. An argument must not contain a
    // single quote itself, as that would end the quoting early.
    for (const std::string& a : args) command += " '" + a + "'";
    command += " 2>&1";
    ToolRun run;
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return run;
    char buffer[4096];
    // Reads to the end of the pipe before pclose, so the child is never cut off while still
    // writing. Appending by length keeps zero bytes too.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) run.output.append(buffer, n);
    const int status = pclose(p);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

using ZirtoolProgram = ExportTest;

TEST_F(ZirtoolProgram, HelpNamesEveryCommandAndOption) {
    const ToolRun run = zirtool({"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* word : {"usage: zirtool", "info FILE", "render FILE FRAME", "sheet FILE", "--visibility NAME",
                             "--palette NAME", "-v, --verbose"})
        EXPECT_NE(run.output.find(word), std::string::npos) << word << " in\n" << run.output;
    // No command at all and an unknown command are both usage errors.
    EXPECT_EQ(zirtool({}).status, 2);
    EXPECT_EQ(zirtool({"paint"}).status, 2);
}

TEST_F(ZirtoolProgram, InfoListsTheVisibilitySetsThatRenderApplies) {
    const ToolRun info = zirtool({"info", dir + "member.zir"});
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("\"noHat\": hat=hidden"), std::string::npos) << info.output;
    // The picture without the option is the control: it shows that the hat pixel is opaque, so its
    // absence later comes from the visibility set.
    ASSERT_EQ(zirtool({"render", dir + "member.zir", "0", dir + "all.png"}).status, 0);
    const ToolRun run = zirtool({"render", dir + "member.zir", "0", dir + "nohat.png", "--visibility", "noHat"});
    ASSERT_EQ(run.status, 0) << run.output;
    // The hat (rows 53-96 of the canvas) is gone, the body stays.
    EXPECT_EQ(png(dir + "all.png", 128, 75).a, 255);
    EXPECT_EQ(png(dir + "nohat.png", 128, 75).a, 0);
    EXPECT_EQ(png(dir + "nohat.png", 75, 150).a, 255);
    ASSERT_EQ(zirtool({"sheet", dir + "member.zir", dir + "sheet.png", "--visibility", "noHat"}).status, 0);
    // (128, 75) falls in the sheet's top left 256-pixel cell, so it is the same hat point as in
    // the single frame.
    EXPECT_EQ(png(dir + "sheet.png", 128, 75).a, 0);

    const ToolRun unknown = zirtool({"render", dir + "member.zir", "0", dir + "x.png", "--visibility", "hats"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.output.find("no visibility set \"hats\""), std::string::npos) << unknown.output;
    // An option without its value is a usage error, 2, unlike the unknown set name above, which
    // gives 1.
    EXPECT_EQ(zirtool({"render", dir + "member.zir", "0", dir + "x.png", "--visibility"}).status, 2);
}

TEST_F(ZirtoolProgram, EngineLinesOnlyWithVerbose) {
    // Log lines read "D/TAG: text" (a priority letter, the tag).
    const auto engineLines = [](const std::string& out) {
        // Counts lines such as "D/GL: text"; a line starting with "info" fails on its first
        // letter. The size check comes first, so that line[1] exists.
        size_t n = 0;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (line.size() > 2 && std::strchr("VDIWEF", line[0]) && line[1] == '/') ++n;
        return n;
    };
    const ToolRun quiet = zirtool({"render", dir + "member.zir", "0", dir + "q.png"});
    ASSERT_EQ(quiet.status, 0);
    EXPECT_EQ(engineLines(quiet.output), 0u) << quiet.output;
    const ToolRun loud = zirtool({"-v", "render", dir + "member.zir", "0", dir + "v.png"});
    ASSERT_EQ(loud.status, 0);
    EXPECT_GT(engineLines(loud.output), 0u) << loud.output;
}

TEST_F(ZirtoolProgram, DamagedFilesAreRefusedWithTheirReason) {
    auto le32 = [](uint32_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; };
    // Frame 1's offset points into frame 0's header: refused when the file is opened.
    zirwriter::Animation misplaced = zirtest::canvas(16);
    // Two frames are declared, while block 4 is omitted from the normal output and supplied as raw
    // bytes below.
    misplaced.frameCountOverride = 2;
    misplaced.omit.insert(4);
    // The bytes are the count 2, the offsets 0 and 3, then two frames of six bytes each. Frame 1
    // begins at 6, so offset 3 lies inside the block but in the middle of frame 0.
    std::vector<uint8_t> frames;
    for (const auto& part : {le32(2), le32(0), le32(3), le32(0), std::vector<uint8_t>{KDX::TYPE_GROUP, 1}, le32(0),
                             std::vector<uint8_t>{KDX::TYPE_GROUP, 1}})
        frames.insert(frames.end(), part.begin(), part.end());
    misplaced.extraBlocks.push_back(zirwriter::RawBlock{4, KDX::TYPE_MAPPED_GROUP, frames});
    ASSERT_TRUE(misplaced.save(dir + "misplaced.zir"));
    // Frame 1 holds an unknown drawing step: the file opens, the frame fails to draw.
    zirwriter::Animation broken = zirtest::canvas(16);
    broken.frames.push_back(zirwriter::Layer::group({}));
    broken.frames.push_back(zirwriter::Layer::group({zirwriter::Layer::render(zirwriter::RenderProgram().raw({7}))}));
    ASSERT_TRUE(broken.save(dir + "broken.zir"));

    // The misplaced file is refused even when frame 0 is asked for, whose own offset is right,
    // because the check belongs to opening.
    struct Case {
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {{"info", dir + "misplaced.zir"}, "points inside the frames block but not at a frame"},
        {{"render", dir + "misplaced.zir", "0", dir + "o.png"}, "points inside the frames block but not at a frame"},
        {{"render", dir + "broken.zir", "1", dir + "o.png"}, "frame 1 cannot be drawn: ZIR runtime exception (0x4100): "},
    };
    for (const Case& c : cases) {
        const ToolRun run = zirtool(c.args);
        EXPECT_EQ(run.status, 1) << c.args[0] << " " << c.args[1] << ": " << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    }
    EXPECT_EQ(zirtool({"render", dir + "broken.zir", "0", dir + "o.png"}).status, 0) << "frame 0 is fine";
}
#endif

}  // namespace
