// The profile picker on saved children lists: the buttons without children, the collapsed and
// open layouts, rebuilds only on a changed digest, where the points come from, the one-child
// case, a vanished selected child and the live instance's lifetime.
#include <gtest/gtest.h>

#include <filesystem>

#include "DataStorage.h"
#include "DialogSystem.h"
#include "NativeManager.h"
#include "Shared.h"
#include "Translator.h"
#include "account/AccountRequest.h"
#include "account/AchievementsSended.h"
#include "account/DialogLogin.h"
#include "ParentalLock.h"
#include "account/TovoAccountController.h"
#include "account/TovoAccountItem.h"
#include "engine/Device.h"
#include "engine/FileUtils.h"
#include "engine/FontAtlas.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"
#include "md5.h"
#include "support_account.h"
#include "ui/BackKeyController.h"
#include "VisibleRect.h"
#include "engine/EventKeyboard.h"
#include "engine/Label.h"

using accounttest::kEmail;
using vq::AccountRequest;
using vq::TovoAccountController;

namespace {

// The uuids are in ascending order, so "kid-a" is the first bubble, and Cid has no points entry.
// Tests compare the picker's digest with the MD5 of this exact text, so it is saved unaltered.
const char* const kThreeKids = R"({"children": [
    {"uuid": "kid-a", "name": "Ann", "color": "FF0000", "points": 40},
    {"uuid": "kid-b", "name": "Bea", "color": "00FF00", "points": 5},
    {"uuid": "kid-c", "name": "Cid", "color": "0000FF"}]})";

// Runs the picker on a real scene with a rendering driver. A test usually stores a login, saves a
// list, opens the picker and then reads the bubbles along with the shared profile state. The
// picker's live instance and digest are static, so every test has to end with the picker
// dismissed.
class ProfilePickerTest : public accounttest::AccountFixture {
  protected:
    void SetUp() override {
        AccountFixture::SetUp();
        assets = std::filesystem::current_path().string() + "/assets";
        if (!std::filesystem::exists(assets + "/accounts/red_solid.png"))
            GTEST_SKIP() << "no demo content in " << assets << " (build vq_democontent_assets)";
        engine::testing::TestDriver::Options options;
        options.gl = true;
        // Destroys the base fixture's driver before the rendering one is built, so that the two
        // never exist together.
        driver.reset();
        driver = std::make_unique<engine::testing::TestDriver>(options);
        if (!driver->hasGL()) GTEST_SKIP() << "no GL context";
        ASSERT_NO_FATAL_FAILURE(linkDemoContent(assets));
        ASSERT_TRUE(engine::FileUtils::getInstance()->setAssetRoot(folder->path() + "assets/"));
        engine::FileUtils::getInstance()->setSearchPaths({});
        vq::Shared::langString = "en";
        vq::Shared::rtlActive = false;
        vq::tr.resetForTesting();
        vq::tr.addSearchPath(assets + "/lang");
        vq::tr.setLanguage("en");
        // The parent for the pickers. It also tells `TearDown` that the set-up got this far.
        scene = engine::Scene::create();
        driver->runScene(scene);
        driver->step();
        // Refreshes from the server fail at once: the saved list is what the picker shows.
        useNoServer();
    }

    void TearDown() override {
        if (scene) {
            vq::DialogManager::getInstance()->closeAllDialogs();
            // The live instance is reachable through a static, so it is dismissed while the scene
            // and driver still exist and cannot leak into the next test.
            if (TovoAccountController* live = TovoAccountController::liveInstance()) live->dismiss();
            driver->step();
        }
        AccountFixture::TearDown();
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        engine::FontAtlas::removeAllAtlases();
    }

    // Writes the list where the picker looks for the account `kEmail`, so it belongs with
    // `storeLogin` and must come before the picker is opened.
    void saveList(const std::string& json) {
        ASSERT_TRUE(AccountRequest::saveToFile(AccountRequest::childrenFilePath(kEmail), json));
    }
    // Opens a picker whose selection callback appends its argument to `selectDone`, then waits
    // until it accepts input. It returns null on failure, so callers assert on the result.
    TovoAccountController* openPicker() {
        TovoAccountController* picker = TovoAccountController::create(
            scene, [this](engine::Ref* r) { selectDone.push_back(r); }, nullptr, nullptr);
        EXPECT_NE(picker, nullptr);
        if (!picker) return nullptr;
        picker->show();
        run(2.6f);  // the delayed layout, its moves and the moving lock
        return picker;
    }
    // Turns seconds into frames at 60 per second, rounded to the nearest: 2.6 gives 156 and 0.5
    // gives 30. The added half keeps a product just below a whole number from losing a frame.
    void run(float seconds) { driver->step(static_cast<int>(seconds * 60.0f + 0.5f)); }
    // The x of the selected bubble, measured from the screen centre: the left edge plus 73. With a
    // visible area from 0 to 1024 that is 0 - 512 + 73 = -439.
    static float x0() { return VisibleRect::getVisibleRect().getMinX() - VisibleRect::center().x + 73; }

    std::string assets;
    engine::Scene* scene = nullptr;
    std::vector<engine::Ref*> selectDone;
};

TEST_F(ProfilePickerTest, NullParentMakesNoPicker) {
    EXPECT_EQ(TovoAccountController::create(nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(TovoAccountController::liveInstance(), nullptr);
}

// The case without a login has to come first, because the login stored for the second one stays in
// place.
TEST_F(ProfilePickerTest, ButtonsWhenThereIsNoChildToShow) {
    const struct {
        const char* name;
        bool loggedIn;
        const char* list;  // saved children list, or null
        int menuTag;
    } cases[] = {
        {"nobody logged in", false, nullptr, TovoAccountController::kGhostMenuTag},
        {"logged in without children", true, R"({"children": []})", TovoAccountController::kFamilyMenuTag},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.loggedIn) storeLogin();
        if (c.list) saveList(c.list);
        TovoAccountController* picker = openPicker();
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(TovoAccountController::liveInstance(), picker);
        EXPECT_NE(picker->getChildByTag(c.menuTag), nullptr);
        EXPECT_TRUE(picker->bubbles().empty());
        EXPECT_TRUE(picker->getShowed());
        if (c.loggedIn) {
            // With no child to choose, the parent's own e-mail serves as the selected profile id.
            EXPECT_EQ(vq::Shared::getSelectedProfileId(), kEmail);
        } else {
            EXPECT_EQ(picker->dataHash(), "");
        }
        // Dismissing must clear the live instance, or the next case would meet the old picker.
        picker->dismiss();
        driver->step();
        EXPECT_EQ(TovoAccountController::liveInstance(), nullptr);
    }
}

TEST_F(ProfilePickerTest, ChildrenLayOutCollapsedWithTheFirstSelected) {
    storeLogin();
    saveList(kThreeKids);
    TovoAccountController* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->bubbles().size(), 3u);
    EXPECT_EQ(vq::Shared::getSelectedProfileId(), "kid-a");
    // The digest covers the raw saved text, not the parsed children, so even a change of spacing
    // would count as a new list.
    EXPECT_EQ(picker->dataHash(), md5(std::string(kThreeKids)));
    EXPECT_TRUE(picker->isCollapsed());
    EXPECT_TRUE(picker->isMovingAllowed());
    vq::TovoAccountItem* a = picker->findByUuid("kid-a");
    ASSERT_NE(a, nullptr);
    EXPECT_NEAR(a->getPositionX(), x0(), 0.5f);
    EXPECT_NEAR(a->getPositionY(), 309, 0.5f);
    EXPECT_TRUE(a->isSelected());
    EXPECT_FALSE(a->isCollapsedLook());
    int i = 0;
    for (const char* uuid : {"kid-b", "kid-c"}) {
        vq::TovoAccountItem* other = picker->findByUuid(uuid);
        ASSERT_NE(other, nullptr);
        EXPECT_TRUE(other->isCollapsedLook()) << uuid;
        // The other bubbles fan out behind the selected one in steps of 14: kid-b at x0 + 29,
        // kid-c at x0 + 43.
        EXPECT_NEAR(other->getPositionX(), x0() + 29 + 14 * i, 0.5f) << uuid;
        EXPECT_NEAR(other->getPositionY(), 315, 0.5f) << uuid;
        EXPECT_NEAR(other->getScale(), vq::TovoAccountItem::kCollapsedScale, 0.01f) << uuid;
        ++i;
    }
    // Built from "FF0000": the lowest byte is red FF, then come 00 and 00, and the top byte is FF.
    EXPECT_EQ(vq::Shared::getSelectedProfileColor(), 0xFF0000FFu) << "red, packed with red lowest";
}

TEST_F(ProfilePickerTest, OnlyAChangedDigestRebuilds) {
    storeLogin();
    saveList(kThreeKids);
    TovoAccountController* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    // Identity is the test here: the same pointer after a call means that the bubbles were left
    // alone.
    vq::TovoAccountItem* before = picker->findByUuid("kid-a");
    picker->generateChildrens(false);
    EXPECT_EQ(picker->findByUuid("kid-a"), before);
    EXPECT_TRUE(log->contains("There is no need to reload data - md5 is same"));
    // Emptying the digest forces the next pass to rebuild although the saved list is still the
    // same.
    TovoAccountController::invalidateData();
    EXPECT_EQ(TovoAccountController::getDataHash(), "");
    picker->generateChildrens(false);
    // A rebuild replaces the items, so pointers taken before it must not be used any more, only
    // compared.
    EXPECT_NE(picker->findByUuid("kid-a"), before);
    EXPECT_EQ(TovoAccountController::getDataHash(), md5(std::string(kThreeKids)));
}

TEST_F(ProfilePickerTest, PointsComeFromTheListOnlyWhenNotYetSynced) {
    // Here 40 is the list's value and 99 the local one. The list wins only if its digest differs
    // from the last synced one and nothing is queued. Otherwise it would overwrite points that the
    // server has not counted yet.
    const struct {
        const char* name;
        bool sameDigestSynced;
        bool queued;
        int expected;
    } cases[] = {
        {"new list", false, false, 40},
        {"list already synced", true, false, 99},
        {"achievements still queued", false, true, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeLogin();
        saveList(kThreeKids);
        // Set before the picker opens, because opening it is what decides between the two values.
        vq::Shared::setPointsForUUID(99, "kid-a");
        vq::DataStorage::set("accountsLastSyncedPointsMD5",
                             c.sameDigestSynced ? md5(std::string(kThreeKids)) : std::string("other"), true);
        vq::AchievementsQueue::shared()->empty();
        if (c.queued) vq::AchievementsQueue::shared()->add(vq::AchievementQueueItem{"kid-a", "ach-1"});
        TovoAccountController* picker = openPicker();
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(vq::Shared::getPointsForUUID("kid-a"), c.expected);
        // With achievements queued the stored digest stays "other", so the same list can still be
        // taken over later. In the other cases it ends up as the digest of this list.
        EXPECT_EQ(vq::DataStorage::get("accountsLastSyncedPointsMD5", true, std::string()),
                  c.queued ? "other" : md5(std::string(kThreeKids)));
        picker->dismiss();
        driver->step();
        vq::AchievementsQueue::shared()->empty();
        // Requests begun in this case have to end here, or their effects could reach the next one.
        ASSERT_TRUE(waitIdle());
    }
}

TEST_F(ProfilePickerTest, SingleChildCannotBeTapped) {
    storeLogin();
    saveList(R"({"children": [{"uuid": "kid-a", "name": "Ann", "color": "FF0000"}]})");
    TovoAccountController* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    vq::TovoAccountItem* a = picker->findByUuid("kid-a");
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->isTouchable());
    // The bubble's own origin is converted to world coordinates, because the driver taps in those.
    driver->tap(0, a->convertToWorldSpace(engine::Vec2::ZERO));
    run(0.5f);
    EXPECT_TRUE(picker->isCollapsed());
    // A lone child leaves nothing to switch to, so the tap may neither open the list nor report a
    // selection.
    EXPECT_EQ(picker->fader(), nullptr);
    EXPECT_TRUE(selectDone.empty());
}

TEST_F(ProfilePickerTest, OpenSwitchAndClose) {
    storeLogin();
    saveList(kThreeKids);
    TovoAccountController* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    vq::TovoAccountItem* a = picker->findByUuid("kid-a");
    ASSERT_NE(a, nullptr);
    // A tap on the selected bubble opens the list over a fader.
    driver->tap(0, a->convertToWorldSpace(engine::Vec2::ZERO));
    run(1.0f);
    EXPECT_FALSE(picker->isCollapsed());
    ASSERT_NE(picker->fader(), nullptr);
    vq::TovoAccountItem* b = picker->findByUuid("kid-b");
    // Opened, the bubbles stand apart: kid-b moves from x0 + 29 to x0 + 110 and loses its
    // collapsed look.
    EXPECT_NEAR(b->getPositionX(), x0() + 110, 0.5f);
    EXPECT_FALSE(b->isCollapsedLook());
    // The back key closes it through the fader.
    driver->key(engine::EventKeyboard::KeyCode::KEY_BACK);
    run(1.0f);
    EXPECT_TRUE(picker->isCollapsed());
    EXPECT_EQ(picker->fader(), nullptr);
    // Closing without a choice must not call the selection callback.
    EXPECT_TRUE(selectDone.empty());
    // Open again and pick another child.
    picker->selectCallback("kid-a");
    run(1.0f);
    // The same callback has two roles: with the selected child on a closed list it opens the list,
    // with another child on an open list it selects that child and closes.
    picker->selectCallback("kid-b");
    // The stored id changes at once, before the closing animation runs. The selection callback is
    // counted only after the wait.
    EXPECT_EQ(vq::Shared::getSelectedProfileId(), "kid-b");
    run(1.0f);
    ASSERT_EQ(selectDone.size(), 1u);
    EXPECT_EQ(selectDone[0], nullptr);
    EXPECT_TRUE(picker->isCollapsed());
    EXPECT_EQ(picker->fader(), nullptr);
}

TEST_F(ProfilePickerTest, VanishedSelectedChildGivesWayToTheFirst) {
    storeLogin();
    saveList(kThreeKids);
    // Stored before the picker opens, as if the child had been removed from the account since the
    // last visit.
    vq::Shared::setSelectedProfileId("kid-gone");
    TovoAccountController* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(vq::Shared::getSelectedProfileId(), "kid-a");
    EXPECT_TRUE(picker->findByUuid("kid-a")->isSelected());
}

TEST_F(ProfilePickerTest, LeavingTheSceneDropsTheRefreshAndTheLiveInstance) {
    storeLogin();
    saveList(kThreeKids);
    TovoAccountController* picker = TovoAccountController::create(scene, nullptr, nullptr, nullptr);
    ASSERT_NE(picker, nullptr);
    picker->show();
    // `show` has already started the refresh, so it can be read without running a frame. It has to
    // be fetched before `dismiss` cuts the picker off from it.
    AccountRequest* refresh = picker->pendingRequest();
    ASSERT_NE(refresh, nullptr);
    EXPECT_EQ(refresh->kind(), vq::kAccountChildrenRefresh);
    picker->dismiss();
    EXPECT_FALSE(refresh->deliver());
    EXPECT_EQ(TovoAccountController::liveInstance(), nullptr);
    // The digest goes with the instance; if it stayed, the next picker would take its list for
    // already loaded and build no bubbles.
    EXPECT_EQ(TovoAccountController::getDataHash(), "");
    ASSERT_TRUE(waitIdle());
}

TEST_F(ProfilePickerTest, GhostButtonLeadsThroughTheGateToTheLoginDialog) {
    int asked = 0;
    // The lambda refers to the local counter, which outlives its use because the calls below
    // happen within this test.
    TovoAccountController* picker = TovoAccountController::create(
        scene, nullptr, nullptr, [&asked](engine::Ref* r) {
            EXPECT_EQ(r, nullptr);
            ++asked;
        });
    ASSERT_NE(picker, nullptr);
    picker->show();
    run(2.6f);
    ASSERT_NE(picker->getChildByTag(TovoAccountController::kGhostMenuTag), nullptr);
    // The static entry is called in place of a tap on the button. It reports to the last callback
    // once and puts the parental lock in front of the login.
    TovoAccountController::gotoLoginDialog(nullptr);
    driver->step();
    EXPECT_EQ(asked, 1);
    auto* gate = dynamic_cast<vq::ParentalLock*>(vq::DialogManager::getInstance()->getTopDialog());
    ASSERT_NE(gate, nullptr);
    // Stands for a solved lock; only then does the login dialog come up.
    gate->callbackFunc(true);
    driver->step();
    auto* login = dynamic_cast<vq::DialogLogin*>(vq::DialogManager::getInstance()->getTopDialog());
    ASSERT_NE(login, nullptr);
    // Without the companion app the create-child entry asks for the login or the store instead.
    TovoAccountController::openGtwSafe("create-child");
    EXPECT_EQ(asked, 2);
}

TEST_F(ProfilePickerTest, FreshListFromTheServerReplacesTheSavedOne) {
    // Gives the refresh a server to reach, unlike the other tests here, where it fails and the
    // saved list stays.
    startServer();
    storeLogin();
    saveList(kThreeKids);
    TovoAccountController* picker = openPicker();
    ASSERT_NE(picker, nullptr);
    // The refresh must have ended before the extra second, which gives the rebuilt bubbles time to
    // settle.
    ASSERT_TRUE(waitIdle());
    run(1.0f);
    EXPECT_EQ(picker->pendingRequest(), nullptr);
    EXPECT_EQ(picker->findByUuid("kid-a"), nullptr);
    EXPECT_NE(picker->findByUuid("kid-mia"), nullptr);
    EXPECT_NE(picker->findByUuid("kid-leo"), nullptr);
    // The selected kid-a is missing from the new list, so the selection falls to the first bubble:
    // "kid-leo" sorts before "kid-mia".
    EXPECT_EQ(vq::Shared::getSelectedProfileId(), "kid-leo") << "the first bubble by uuid";
}

TEST_F(ProfilePickerTest, DarkerColourAndNameTrimming) {
    // Each channel is multiplied by the factor: 255 × 0.2 = 51, 100 × 0.2 = 20 and 10 × 0.2 = 2.
    EXPECT_EQ(vq::TovoAccountItem::darkerColor(engine::Color3B(255, 100, 10), 0.2f), engine::Color3B(51, 20, 2));
    vq::Kid kid;
    kid.uuid = "kid-long";
    // Long enough, at 23 characters, to exceed the label's width limit of 100 and force a trim.
    kid.name = "Maximiliane Alexandrina";
    vq::TovoAccountItem* item = vq::TovoAccountItem::create(kid, nullptr);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->nameLabel(), nullptr);
    const std::string shown = item->nameLabel()->getString();
    EXPECT_LT(shown.size(), kid.name.size());
    // The dots count towards both limits: the text including them must be shorter than the name
    // and still fit the width.
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    EXPECT_LE(item->nameLabel()->getContentSize().width, 100.0f);
}

}  // namespace
