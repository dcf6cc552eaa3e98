// The language choice: which languages the list offers, the grid's rows, the taps that do
// nothing, the confirmation's answers, and the switch itself with its fallback to English, the
// stored "set-0", the rebuilt menu and the analytics' closed-from.

#include <gtest/gtest.h>

#include <set>

#include "AlertDialog2.h"
#include "MMenu.h"
#include "Button9png.h"
#include "TovoListView.h"
#include "engine/Menu.h"
#include "engine/Sprite.h"
#include "engine/MenuItem.h"
#include "parents/LanguagePicker.h"
#include "parents/LanguagePickerTv.h"

#include "test_settings_fixture.h"

using namespace engine;

namespace {

// Drives the language pickers through a running scene and checks what a choice leaves behind: the
// translator's language, the stored "set-0" and the number of menu rebuilds. A typical test sets
// flag8 or the offered codes, builds a picker, activates a flag and steps the driver before it
// looks for the confirmation. The touch picker asks first and switches after a delay, while the
// remote picker switches within the press itself. The phone fixture repeats the same setup with a
// phone screen.
class LanguageChoice : public SettingsTestBase {
protected:
    void SetUp() override {
        SettingsTestBase::SetUp();
        // A skip in the base SetUp only leaves that function, so without this check start() would
        // still run here.
        if (IsSkipped()) return;
        start();
        // Counting the calls instead of building a menu lets a test tell one rebuild from none or
        // two. The lambda holds this fixture object, so it must not be called after the test has
        // ended.
        vq::TovoAccountController::setGotoMenuCallback([this] { ++menusBuilt; });
    }

    // Returns a picker that is already in the scene and has run one step. EXPECT does not stop the
    // function, and ASSERT cannot be used where a value is returned, so callers must check for
    // null again.
    vq::LanguagePicker* makePicker() {
        vq::LanguagePicker* picker = vq::LanguagePicker::create();
        EXPECT_NE(picker, nullptr);
        if (picker) {
            picker->setPosition(Vec2(600, 350));
            scene->addChild(picker);
            driver->step();
        }
        return picker;
    }
    // A flag item's tag is the index of its code in getCodes(), so the code is turned into an
    // index and the index into a child. The result is null when the code is not shown or has no
    // flag.
    static MenuItem* flagFor(vq::LanguagePicker* picker, const std::string& code) {
        const auto& codes = picker->getCodes();
        for (size_t i = 0; i < codes.size(); ++i)
            if (codes[i] == code) return dynamic_cast<MenuItem*>(picker->getFlagMenu()->getChildByTag(static_cast<int>(i)));
        return nullptr;
    }
    // Searches from the running scene rather than from the picker, because the question need not
    // be a child of the picker. Null means that no question is open.
    vq::LanguageConfirmDialog* confirmation() { return findNode<vq::LanguageConfirmDialog>(driver->runningScene()); }

    // Square flag pictures for made-up codes, so long lists can be laid out.
    void writeFlags(const std::vector<std::string>& codes) {
        std::vector<unsigned char> px(16 * 12 * 4, 200);
        for (const std::string& c : codes)
            for (const std::string& dir : {std::string("images/flags/"), std::string("images/flags/phone/")}) {
                Image image;
                // A failed ASSERT leaves only this helper, and the calling test carries on with
                // fewer pictures.
                ASSERT_TRUE(image.initWithRawData(px.data(), px.size(), 16, 12, true));
                const std::vector<unsigned char> png = image.encodePNG();
                std::filesystem::create_directories(overlay + dir);
                std::ofstream(overlay + dir + c + ".png", std::ios::binary)
                    .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
            }
        // Lookups are cached, so a path that was asked for earlier could keep its old answer
        // without this purge.
        FileUtils::getInstance()->purgeCachedEntries();
    }

    int menusBuilt = 0;
};

// With flag8 off, the list's own order wins over the offered order: offering "fr", "de" shows
// "de", "fr". The codes "en" and "en_XX" are left out even when offered. With flag8 on, the offer
// no longer limits anything: offering only "de" shows five codes.
TEST_F(LanguageChoice, OfferedLanguagesFollowTheInfoFile) {
    const struct {
        std::vector<std::string> offered;
        bool flag8;
        std::vector<std::string> shown;
    } cases[] = {
        {{"en", "es_MX", "fr"}, false, {"es_MX", "fr"}},  // in the list's order
        {{"fr", "de"}, false, {"de", "fr"}},
        {{"en", "en_XX"}, false, {}},
        {{"de"}, true, {"en", "de", "es_MX", "fr", "en_XX"}},
    };
    for (const auto& c : cases) {
        offerLanguages(c.offered);
        vq::Debugger::flag8 = c.flag8;
        vq::LanguagePicker* picker = vq::LanguagePicker::create();
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->getCodes(), c.shown) << "flag8 " << c.flag8;
        // Names and codes run in parallel, so equal sizes are required before a name is read by a
        // code's index.
        ASSERT_EQ(picker->getNames().size(), picker->getCodes().size());
        if (!c.shown.empty() && c.shown[0] == "en") {
            EXPECT_EQ(picker->getNames()[0], "English");
        }
    }
}

TEST_F(LanguageChoice, TabletGridHasFivePerRow) {
    // Ten flags fill two rows and the eleventh opens a third, which adds 344 - 242 = 102.
    EXPECT_FLOAT_EQ(vq::LanguagePicker::tabletLayoutHeight(10), 242);
    EXPECT_FLOAT_EQ(vq::LanguagePicker::tabletLayoutHeight(11), 344);
    for (int n : {10, 11}) {
        std::vector<std::string> codes;
        for (int i = 0; i < n; ++i) codes.push_back("l" + std::to_string(i));
        // The made-up codes must be listed, offered and given pictures before create(), so that
        // all n of them get a flag.
        listLanguages(codes);
        offerLanguages(codes);
        writeFlags(codes);
        vq::LanguagePicker* picker = vq::LanguagePicker::create();
        ASSERT_NE(picker, nullptr);
        ASSERT_NE(picker->getBackground(), nullptr);
        // Flags of one row share the same y, so the number of distinct values is the number of
        // rows. The set is sorted and y grows upwards, so its last value is the top row: 242 - 35
        // = 207 for ten flags, 344 - 35 = 309 for eleven.
        std::set<float> rows;
        int flags = 0;
        for (Node* item : picker->getFlagMenu()->getChildren()) {
            rows.insert(item->getPositionY());
            ++flags;
        }
        EXPECT_EQ(flags, n);
        EXPECT_EQ(rows.size(), n == 10 ? 2u : 3u) << n;
        EXPECT_FLOAT_EQ(picker->getGridLayout()->getContentSize().height, n == 10 ? 242 : 344);
        EXPECT_FLOAT_EQ(*rows.rbegin(), (n == 10 ? 242 : 344) - 35) << "the first row sits 35 below the top";
    }
}

TEST_F(LanguageChoice, PhoneGridHeightByCount) {
    // Five flags take one row, and the sixth adds a second, 465 - 280 = 185 higher. Ten still fit
    // into those two rows.
    EXPECT_FLOAT_EQ(vq::LanguagePicker::phoneContentHeight(5), 280);
    EXPECT_FLOAT_EQ(vq::LanguagePicker::phoneContentHeight(6), 465);
    EXPECT_FLOAT_EQ(vq::LanguagePicker::phoneContentHeight(10), 465);
}

TEST_F(LanguageChoice, TapsOnTheCurrentLanguageOrWhilePendingDoNothing) {
    // flag8 brings "en" into the grid, which is needed here to tap the language already in use.
    vq::Debugger::flag8 = true;
    vq::LanguagePicker* picker = makePicker();
    ASSERT_NE(picker, nullptr);
    MenuItem* english = flagFor(picker, "en");
    MenuItem* german = flagFor(picker, "de");
    MenuItem* mexican = flagFor(picker, "es_MX");
    ASSERT_TRUE(english && german && mexican);

    english->activate();
    driver->step();
    EXPECT_EQ(confirmation(), nullptr);
    EXPECT_TRUE(picker->isEnabled());

    german->activate();
    driver->step();
    vq::LanguageConfirmDialog* dialog = confirmation();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getTag(), 34);
    EXPECT_FALSE(picker->isEnabled());
    // activate() does not go through touch handling, so the open dialog covering the flag cannot
    // be what stops this tap.
    mexican->activate();  // a second question is not asked
    driver->step();
    EXPECT_EQ(vq::DialogManager::getInstance()->getStack().size(), 1u);

    // No: everything stays, the picker takes taps again.
    ASSERT_NE(dialog->getNegativeButton(), nullptr);
    dialog->getNegativeButton()->activate();
    run(0.3f);
    EXPECT_TRUE(picker->isEnabled());
    EXPECT_EQ(confirmation(), nullptr);
    EXPECT_EQ(vq::tr.getLanguage(), "en");
    // The default "none" comes back only if the key was never written, which shows that No stores
    // nothing.
    EXPECT_EQ(engine::Settings::getInstance()->getStringForKey("set-0", "none"), "none");
    EXPECT_EQ(menusBuilt, 0);
}

TEST_F(LanguageChoice, ClosingTheQuestionAnswersNo) {
    vq::Debugger::flag8 = true;
    vq::LanguagePicker* picker = makePicker();
    ASSERT_NE(picker, nullptr);
    flagFor(picker, "de")->activate();
    driver->step();
    ASSERT_NE(confirmation(), nullptr);
    // The back key reaches the dialog without either button, yet must leave the same state as No,
    // including a picker that takes taps again.
    driver->key(EventKeyboard::KeyCode::KEY_BACK);
    run(0.3f);
    EXPECT_TRUE(picker->isEnabled());
    EXPECT_EQ(vq::tr.getLanguage(), "en");
}

TEST_F(LanguageChoice, YesSwitchesAfterAShortDelay) {
    const struct {
        const char* code;
        const char* loaded;  // the language the translator ends with
    } cases[] = {{"de", "de"}, {"fr", "en"}};  // "fr" has no texts: English instead
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The round before may have ended in "de", so both language holders and the counter go
        // back to their start. Otherwise the check before the delay and the count of one would
        // fail.
        vq::tr.setLanguage("en");
        vq::Shared::setLangString("en");
        menusBuilt = 0;
        vq::Debugger::flag8 = true;
        vq::SettingsAnalyticsController::getInstance()->startTracking();
        vq::LanguagePicker* picker = makePicker();
        ASSERT_NE(picker, nullptr);
        flagFor(picker, c.code)->activate();
        driver->step();
        vq::LanguageConfirmDialog* dialog = confirmation();
        ASSERT_NE(dialog, nullptr);
        dialog->getPositiveButton()->activate();
        // One step delivers the answer but is shorter than the delay. The 0.2 seconds run below
        // then carry the switch past it.
        driver->step();
        EXPECT_EQ(vq::tr.getLanguage(), "en") << "not before the delay";
        run(0.2f);
        EXPECT_EQ(vq::tr.getLanguage(), c.loaded);
        EXPECT_EQ(vq::Shared::langString, c.loaded);
        // The stored code and the loaded one may differ: for "fr" the store holds "fr" while the
        // translator and langString end with "en".
        EXPECT_EQ(engine::Settings::getInstance()->getStringForKey("set-0"), c.code) << "the requested code is kept";
        EXPECT_EQ(menusBuilt, 1);
        EXPECT_EQ(vq::SettingsAnalyticsController::getInstance()->getClosedFrom(), "language");
        picker->removeFromParent();
    }
}

TEST_F(LanguageChoice, WithoutAMenuCallbackTheSwitchStillHappens) {
    // Replaces the fixture's counter with an empty callback, which setLanguage must not call. The
    // results are read without a step, because setLanguage switches before it returns.
    vq::TovoAccountController::setGotoMenuCallback(nullptr);
    vq::LanguagePicker::setLanguage("de");
    EXPECT_EQ(vq::tr.getLanguage(), "de");
    EXPECT_EQ(engine::Settings::getInstance()->getStringForKey("set-0"), "de");
}

TEST_F(LanguageChoice, FlagsScrolledOutOfTheTabletViewIgnoreTaps) {
    std::vector<std::string> codes;
    // Twenty codes make four rows of five, with "l0" in the top row and "l19" in the bottom one.
    for (int i = 0; i < 20; ++i) codes.push_back("l" + std::to_string(i));
    listLanguages(codes);
    offerLanguages(codes);
    writeFlags(codes);
    vq::LanguagePicker* picker = makePicker();
    ASSERT_NE(picker, nullptr);
    // The grid scrolled to its bottom end: the first row lies above the background.
    picker->getListView()->setInnerContainerPosition(Vec2(0, 0));
    // The direct call reaches the flag although it cannot be seen, so the refusal has to come from
    // a check of its position.
    flagFor(picker, "l0")->activate();
    driver->step();
    EXPECT_EQ(confirmation(), nullptr);
    EXPECT_TRUE(picker->isEnabled());
    flagFor(picker, "l19")->activate();
    driver->step();
    EXPECT_NE(confirmation(), nullptr) << "a flag inside the view still asks";
}

class PhoneLanguageChoice : public LanguageChoice {
protected:
    void SetUp() override {
        // Must be set before the base SetUp, because that already calls start().
        phone = true;
        LanguageChoice::SetUp();
    }
};

TEST_F(PhoneLanguageChoice, PhoneDialogHoldsThePickerAndTheQuestionShowsTheFlag) {
    vq::Debugger::flag8 = true;
    vq::LanguageDialogMobile* dialog = vq::LanguageDialogMobile::create();
    ASSERT_NE(dialog, nullptr);
    dialog->open();
    driver->step();
    vq::LanguagePicker* picker = dialog->getPicker();
    ASSERT_NE(picker, nullptr);
    // Only the tablet grid brings its own background; on the phone the surrounding dialog provides
    // the frame.
    EXPECT_EQ(picker->getBackground(), nullptr);
    EXPECT_FALSE(picker->getListView()->isScrollBarEnabled()) << "five languages fit";
    flagFor(picker, "de")->activate();
    driver->step();
    vq::LanguageConfirmDialog* question = confirmation();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->getContentSize(), vq::StandardDialogSmall::dialogSize());
}

TEST_F(LanguageChoice, RemotePickerOffersTheTesterCodeButPlacesNoFlagForIt) {
    offerLanguages({"en", "en_XX", "de"});
    vq::LanguageDialogTv* dialog = vq::LanguageDialogTv::create();
    ASSERT_NE(dialog, nullptr);
    dialog->open();
    driver->step();
    vq::LanguagePickerTv* picker = dialog->getPicker();
    ASSERT_NE(picker, nullptr);
    // "en" is left out here as well, but "en_XX" stays among the codes, unlike in the touch
    // picker. It gets no flag, so two codes lead to a single flag.
    EXPECT_EQ(picker->getCodes(), (std::vector<std::string>{"de", "en_XX"}));
    // The close button, then the one placed flag.
    ASSERT_EQ(picker->getFocusables().size(), 2u);
    EXPECT_EQ(picker->getFocusables()[0], static_cast<Node*>(dialog->getCloseButton()));
    // Index 0 belongs to the close button, so the focus starts on the first flag.
    EXPECT_EQ(picker->getFocusIndex(), 1);
    ASSERT_NE(picker->getFocusMarker(), nullptr);
    run(0.2f);  // the list lays its items out
    picker->setFocus(1);
    picker->setFocus(7);  // no such item: the marker stays on its way
    run(0.2f);
    Node* flag = picker->getFocusables()[1];
    // Flag and marker have different parents, so their positions can be compared only in world
    // space. The marker's position is taken in the dialog's coordinates.
    const Vec2 flagWorld = flag->getParent()->convertToWorldSpace(flag->getPosition());
    const Vec2 marker = dialog->convertToWorldSpace(picker->getFocusMarker()->getPosition());
    EXPECT_NEAR(marker.x, flagWorld.x, 1);
    EXPECT_NEAR(marker.y, flagWorld.y, 1);
    EXPECT_FALSE(picker->keyPressed(66));
}

TEST_F(LanguageChoice, RemotePickerSwitchesAtOnce) {
    vq::Debugger::flag8 = true;
    vq::LanguageDialogTv* dialog = vq::LanguageDialogTv::create();
    ASSERT_NE(dialog, nullptr);
    dialog->open();
    driver->step();
    vq::LanguagePickerTv* picker = dialog->getPicker();
    ASSERT_NE(picker, nullptr);
    const auto& items = picker->getFocusables();
    // Index 1 is the first flag, "en": the current language does nothing.
    picker->simulatePressButton(1);
    EXPECT_TRUE(picker->isEnabled());
    EXPECT_EQ(menusBuilt, 0);
    int german = -1;
    // The close button shifts the focus indices against the code indices, so the flag's tag, not
    // i, leads to its code. Starting at 1 keeps the close button's tag from being used as a code
    // index.
    for (size_t i = 1; i < items.size(); ++i)
        if (picker->getCodes()[static_cast<size_t>(items[i]->getTag())] == "de") german = static_cast<int>(i);
    ASSERT_GT(german, 0);
    picker->simulatePressButton(german);
    // No step is run before these checks, because the press completes the switch itself. The
    // picker stays disabled afterwards.
    EXPECT_FALSE(picker->isEnabled());
    EXPECT_EQ(vq::tr.getLanguage(), "de");
    EXPECT_EQ(engine::Settings::getInstance()->getStringForKey("set-0"), "de");
    EXPECT_EQ(menusBuilt, 1);
    EXPECT_EQ(confirmation(), nullptr) << "no question is asked";
    // Back is reported as handled and goes to the menu too, which raises the count from 1 to 2.
    EXPECT_TRUE(picker->backPressed());
    EXPECT_EQ(menusBuilt, 2);
}

}  // namespace
