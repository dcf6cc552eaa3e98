// zirtool's render and sheet commands: PNGs of demo frames, clear failures on bad input.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <unistd.h>

#include "../../platform/engine/support_gl.h"
#include "ZIRPlayer/Render/Export.h"
#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "zirwriter/DemoAnimations.h"

namespace {

class ExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!gltest::glAvailable()) GTEST_SKIP() << "no EGL display";
        char tmpl[] = "/tmp/zirexport-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
        ASSERT_TRUE(zirwriter::bandMember().save(dir + "member.zir"));
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
        EXPECT_FALSE(ec) << ec.message();
    }
    // Decoded PNG pixel (x, y from the top left) or transparent when unreadable.
    static engine::Color4B png(const std::string& path, int x, int y, int* w = nullptr) {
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
    ASSERT_EQ(ZIR::runRenderCommand({dir + "member.zir", "0", dir + "night.png", "--palette", "night", "--scale", "0.5"}), 0);
    engine::Color4B night = png(dir + "night.png", 64, 100, &w);
    EXPECT_EQ(w, 128);
    EXPECT_NE(gltest::colorDistance(body, night), 0);
}

TEST_F(ExportTest, SheetHoldsEveryFrame) {
    ASSERT_EQ(ZIR::runSheetCommand({dir + "member.zir", dir + "sheet.png"}), 0);
    int w = 0;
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
        testing::internal::CaptureStderr();
        EXPECT_EQ(ZIR::runRenderCommand(c.args), c.status) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_NE(testing::internal::GetCapturedStderr().find("zirtool"), std::string::npos);
    }
}

}  // namespace
