// A rendered alert and gate checked on their pixels: the dimmed screen around them, the panel and
// header colours, and the message's ink inside its box. Screenshots go to <build>/ui-screens/.

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "dialogs_fixture.h"
#include "engine/GLView.h"
#include "engine/Image.h"
#include "engine/Layer.h"
#include "engine/ProgressTimer.h"
#include "AlertDialog2.h"
#include "Label.h"
#include "ParentalLock.h"
#include "VisibleRect.h"

using dialogtest::DialogFixture;

namespace {

// Lays a pure red layer under everything at z-order -10, so a dimmed or covered spot has a
// predictable colour. Call grab() before at(): colours come from the last grabbed frame, not from
// the live screen.
class DialogPixels : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        if (!pictures()) GTEST_SKIP() << "no headless GL context";
        scene->addChild(engine::LayerColor::create(engine::Color4B(255, 0, 0, 255)), -10);
    }
    void grab() {
        // Draws a frame first, so that nodes added or changed since the last one are in the
        // pixels.
        driver->step();
        const engine::Size frame = driver->view()->getFrameSize();
        width = static_cast<int>(frame.width);
        height = static_cast<int>(frame.height);
        // Replaces the picture of an earlier grab, so colours have to be read again after the
        // screen changes.
        image = driver->view()->readPixels(engine::Rect(0, 0, frame.width, frame.height));
        ASSERT_NE(nullptr, image.get());
        image->release();  // the RefPtr holds it
    }
    // Origin bottom left, design points (frame and design size agree here).
    engine::Color4B at(float x, float y) const {
        // The image's rows run from the top down, so y is flipped: in a frame 768 high, y = 5 is
        // row 762. A pixel takes 4 bytes, and alpha is reported as 255 whatever was read. The
        // point must lie inside the frame.
        const int px = static_cast<int>(x), py = height - 1 - static_cast<int>(y);
        const unsigned char* d = image->getData() + (static_cast<size_t>(py) * static_cast<size_t>(width) + px) * 4;
        return engine::Color4B(d[0], d[1], d[2], 255);
    }
    // Takes its own screenshot through the driver and does not use the grabbed image. Without
    // VQ_BINARY_DIR the pictures go under the current directory. A directory that already exists
    // is no error.
    void shoot(const std::string& name) {
        const char* bin = std::getenv("VQ_BINARY_DIR");
        const std::string dir = (bin ? std::string(bin) : std::filesystem::current_path().string()) + "/ui-screens";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(driver->screenshot(dir + "/" + name + ".png"));
    }
    // The tolerance applies to red, green and blue separately, and alpha is ignored. It absorbs
    // rounding from blending and, where set wider, the soft edges of letters.
    static bool near(const engine::Color4B& a, const engine::Color4B& b, int tol) {
        return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
    }
    engine::RefPtr<engine::Image> image;
    int width = 0, height = 0;
};

}  // namespace

TEST_F(DialogPixels, AlertDimsTheScreenAndDrawsPanelHeaderAndText) {
    vq::AlertDialog2* alert = vq::AlertDialog2::create(nullptr, nullptr, vq::Translator::Result("Title"),
                                                       vq::Translator::Result("Are you sure you want to leave?"));
    ASSERT_NE(nullptr, alert);
    alert->showPositiveButton();
    alert->showNegativeButton();
    alert->show();
    grab();
    shoot("alert");

    // Around the dialog: red under the black dim of opacity 77.
    const int dimmed = static_cast<int>(255 * (1 - 77 / 255.0f) + 0.5f);
    // Black at opacity 77 leaves 255 - 77 = 178 of the red. The corner is used because the dialog
    // does not cover it.
    EXPECT_TRUE(near(at(5, 5), engine::Color4B(dimmed, 0, 0, 255), 3)) << int(at(5, 5).r);

    // The dialog's lower left corner on the screen. The sample points below are offsets from it.
    const engine::Vec2 origin = alert->convertToWorldSpace(engine::Vec2::ZERO);
    const engine::Size size = alert->getContentSize();
    // The header is sampled 30 points above its mid-height, away from the white title letters.
    // That spot is inside the header as long as h is more than 60.
    const float h = vq::StandardDialog::defaultHeaderHeight();
    // Header teal, body white (a spot clear of text, buttons and line art is not guaranteed, so
    // look for the majority colour along a row near the bottom edge).
    EXPECT_TRUE(near(at(origin.x + size.width / 2, origin.y + size.height - h / 2 + 30), engine::Color4B(0, 167, 181, 255), 6));
    // Samples every 7 points along a row 5 above the bottom edge, leaving out 12 points at both
    // ends. More than half must be white, so some line art or a button edge may cross the row.
    int white = 0, samples = 0;
    for (float x = origin.x + 12; x < origin.x + size.width - 12; x += 7, ++samples)
        if (near(at(x, origin.y + 5), engine::Color4B(255, 255, 255, 255), 4)) ++white;
    EXPECT_GT(white, samples / 2);

    // The message's ink (85, 85, 85) lies inside its label's box.
    vq::Label* text = alert->getMessageLabel();
    ASSERT_NE(nullptr, text);
    const engine::Vec2 lo = text->convertToWorldSpace(engine::Vec2::ZERO);
    const engine::Size ts = text->getContentSize();
    // Ink accepts 45 to 125 per channel, so that partly covered letter edges count too. The second
    // scan covers a strip from 4 to 14 points above the box, where text that overflowed upwards
    // would show; the 4-point gap keeps edge rounding out of it.
    int ink = 0, outside = 0;
    for (float y = lo.y; y < lo.y + ts.height; y += 1)
        for (float x = lo.x; x < lo.x + ts.width; x += 1)
            if (near(at(x, y), engine::Color4B(85, 85, 85, 255), 40)) ++ink;
    for (float y = lo.y + ts.height + 4; y < lo.y + ts.height + 14; y += 1)
        for (float x = lo.x; x < lo.x + ts.width; x += 1)
            if (near(at(x, y), engine::Color4B(85, 85, 85, 255), 20)) ++outside;
    EXPECT_GT(ink, 50);
    EXPECT_EQ(0, outside);

    // The title stays white on the tinted header bar (the bar's tint does not reach it).
    vq::Label* title = alert->getTitleLabel();
    ASSERT_NE(nullptr, title);
    const engine::Vec2 tlo = title->convertToWorldSpace(engine::Vec2::ZERO);
    const engine::Size tsz = title->getContentSize();
    // If the bar's tint were passed down to its child, the white letters would turn teal and this
    // count would stay near zero.
    int whiteInk = 0;
    for (float y = tlo.y; y < tlo.y + tsz.height; y += 1)
        for (float x = tlo.x; x < tlo.x + tsz.width; x += 1)
            if (near(at(x, y), engine::Color4B(255, 255, 255, 255), 10)) ++whiteInk;
    EXPECT_GT(whiteInk, 50);
}

TEST_F(DialogPixels, GateShowsThreeRings) {
    vq::ParentalLock* gate = vq::ParentalLock::create([](bool) {}, vq::ParentalLock::SectionSettings);
    ASSERT_NE(nullptr, gate);
    gate->open();
    // Half fills the first ring for the screenshot. The checks below look at the animal pictures,
    // not at the rings.
    gate->getRing(1)->setPercentage(50);
    grab();
    shoot("parental_lock");
    for (int n = 1; n <= 3; ++n) {
        engine::Node* animal = gate->getAnimalPicture(n);
        ASSERT_NE(nullptr, animal);
        const engine::Size s = animal->getContentSize();
        // The picture's own centre is converted, so its anchor point does not matter. The brown
        // there shows that the picture was drawn and that nothing covers it.
        const engine::Vec2 c = animal->convertToWorldSpace(engine::Vec2(s.width / 2, s.height / 2));
        EXPECT_TRUE(near(at(c.x, c.y), engine::Color4B(120, 80, 40, 255), 6)) << n;
    }
}

namespace {

// The same on the packaged demo content (<build>/assets), with its translations and fonts.
class DemoContentScreens : public DialogPixels {
  protected:
    // Switches the asset root and the translations to the demo content before a test creates any
    // dialog, because the dialogs take their texts and pictures from there.
    void SetUp() override {
        DialogPixels::SetUp();
        // A skip in the base SetUp ends that function alone, so it has to be asked for again here.
        if (IsSkipped()) return;
        const char* bin = std::getenv("VQ_BINARY_DIR");
        const std::string assets = std::string(bin ? bin : ".") + "/assets";
        // One picture of the gate serves as the sign that the demo content was built.
        if (!std::filesystem::exists(assets + "/images/parental_lock/circleBackground.png"))
            GTEST_SKIP() << "no demo content in " << assets;
        ASSERT_TRUE(engine::FileUtils::getInstance()->setAssetRoot(assets));
        // The reset comes first, so that no search path or text from an earlier test mixes with
        // the demo translations.
        vq::tr.resetForTesting();
        vq::tr.addSearchPath(assets + "/lang");
        vq::tr.setLanguage("en");
    }
    void TearDown() override {
        // The translator is global: without this reset later tests would see the demo texts.
        vq::tr.resetForTesting();
        DialogPixels::TearDown();
    }
};

}  // namespace

TEST_F(DemoContentScreens, EachDialogOnTheDemoContent) {
    // Holds a function, not a finished dialog, so a dialog is created when its turn comes, after
    // the one before it was closed.
    struct Shot {
        const char* name;
        std::function<vq::Abstract_Dialog*()> make;
    };
    const Shot shots[] = {
        {"demo_alert",
         [] {
             vq::AlertDialog2* a = vq::AlertDialog2::create(nullptr, nullptr, vq::tr["LABEL_ATTENTION"],
                                                            vq::tr["LABEL_DIALOG_RESET"]);
             a->showPositiveButton();
             a->showNegativeButton();
             return a;
         }},
        {"demo_no_sound", [] { return vq::NoSoundWarningDialog::create(); }},
        {"demo_parental_lock",
         [] { return vq::ParentalLock::create([](bool) {}, vq::ParentalLock::SectionSettings); }},
        {"demo_medium",
         [] {
             vq::StandardDialog* d = vq::StandardDialogMedium::create(vq::DialogSystem::kBackChevron);
             d->setPosition(VisibleRect::center());
             return d;
         }},
    };
    for (const Shot& s : shots) {
        vq::Abstract_Dialog* d = s.make();
        ASSERT_NE(nullptr, d) << s.name;
        // An alert is put on screen with show(), the other kinds with open().
        if (auto* alert = dynamic_cast<vq::AlertDialog2*>(d)) {
            alert->show();
        } else {
            d->open();
        }
        grab();
        shoot(s.name);
        // Dimmed red around every dialog but the full-screen gate.
        if (std::string(s.name) != "demo_parental_lock") {
            // 178 is again 255 - 77. The gate is left out because it covers this corner itself.
            EXPECT_TRUE(near(at(3, 3), engine::Color4B(178, 0, 0, 255), 3)) << s.name;
        }
        // Takes the dialog off the stack before the next turn, or the next screenshot would show
        // one dialog on top of another.
        d->close();
    }
}
