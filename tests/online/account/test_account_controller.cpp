// The account controller: colours and child records, the start-up re-check with and without a
// saved children list, logout removing the children file, and avatar sprites.
#include <gtest/gtest.h>

#include <filesystem>

#include "DataStorage.h"
#include "NativeManager.h"
#include "Shared.h"
#include "account/AccountRequest.h"
#include "account/TovoAccountController.h"
#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/Sprite.h"
#include "support_account.h"

using accounttest::kEmail;
using accounttest::kPassword;
using vq::AccountRequest;
using vq::Kid;
using vq::TovoAccountController;

namespace {

// Counts calls of the go-to-menu callback, which is how the tests see that a re-check rejected the
// login or the selected child. The count runs on through a test, so later expectations include
// earlier calls.
class ControllerTest : public accounttest::AccountFixture {
  protected:
    void SetUp() override {
        accounttest::AccountFixture::SetUp();
        TovoAccountController::setGotoMenuCallback([this] { ++menuCalls; });
    }
    void TearDown() override {
        // The callback captures this fixture but is registered statically, so it is removed before
        // the base class steps the last frames and before the fixture is destroyed.
        TovoAccountController::setGotoMenuCallback(nullptr);
        accounttest::AccountFixture::TearDown();
    }
    // The file belongs to kEmail, so lookups find it only when that login is stored, as storeLogin
    // does by default.
    void saveChildren(const std::string& json) {
        AccountRequest::saveToFile(AccountRequest::childrenFilePath(kEmail), json);
    }
    // The true flag also stores the record's points under its uuid, a side effect that later reads
    // in the same test can see.
    Kid parse(const std::string& json) {
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        return TovoAccountController::getKidStructFromJson(doc, true);
    }
    int menuCalls = 0;
};

// Each pair of digits is one channel: FF8000 has red FF, green 80 and blue 00, giving 0xFF0080FF
// with a full alpha on top. A pair is read up to its first bad character, so "8z" is 08 and "zz"
// is 0. Missing pairs are 0 as well. Prefixes and signs are not understood: "0x10" reads as red 0,
// green 10, and "-1" as 0.
TEST_F(ControllerTest, ColourTextsBecomeRedInTheLowestByte) {
    const struct {
        const char* text;
        uint32_t colour;
    } cases[] = {{"FF8000", 0xFF0080FFu}, {"zz8000", 0xFF008000u}, {"0000ff", 0xFFFF0000u},
                 {"F", 0xFF00000Fu},      {"", 0xFF000000u},       {"8z", 0xFF000008u},
                 {"0x10", 0xFF001000u},   {"-1FFFF", 0xFFFFFF00u}};
    for (const auto& c : cases)
        EXPECT_EQ(c.colour, TovoAccountController::stringColorToUint32(c.text)) << c.text;
    // A record without a colour becomes yellow (red and green FF), unlike an empty colour text,
    // which gives black.
    EXPECT_EQ(0xFF00FFFFu, parse(R"({"uuid": "k"})").color);
}

TEST_F(ControllerTest, ChildRecordsReadEveryMemberAndStorePointsOnlyWhenAsked) {
    // The 9 points stored here for k1 are needed again by the last check of this test.
    Kid kid = parse(R"({"uuid": "k1", "name": "Ann", "birthDay": "2018-02-03", "gender": "f", "points": 9,
                        "avatar": null, "avatarId": 3})");
    EXPECT_EQ("k1", kid.uuid);
    EXPECT_EQ("Ann", kid.name);
    EXPECT_EQ("2018-02-03", kid.birthDay);
    EXPECT_EQ("f", kid.gender);
    EXPECT_EQ(9, kid.points);
    EXPECT_EQ(3, kid.avatarId);
    // A number in range names the picture file directly; 21 below is out of range and gets the
    // default picture, as does a record with no avatar at all.
    EXPECT_EQ("accounts/avatars/3.png", TovoAccountController::avatarPicture(kid));
    EXPECT_EQ("accounts/avatar.png",
              TovoAccountController::avatarPicture(parse(R"({"uuid": "k", "avatarId": 21})")));
    EXPECT_EQ("accounts/avatar.png", TovoAccountController::avatarPicture(parse(R"({"uuid": "k"})")));
    // An avatar object wins over the number; a broken path gives no address.
    kid = parse(
        R"({"uuid": "k2", "avatar": {"instances": {"280x280": {"url": "https://h/a.png"}}}, "avatarId": 4})");
    EXPECT_EQ("https://h/a.png", kid.avatarUrl);
    // The number 4 in the record is dropped, so address and number are not both set.
    EXPECT_EQ(-1, kid.avatarId);
    EXPECT_EQ("", parse(R"({"uuid": "k3", "avatar": {"instances": null}})").avatarUrl);
    // Mistyped members stay empty; no crash on any shape.
    kid = parse(R"({"uuid": 5, "name": ["x"], "points": 12.5, "color": 7})");
    EXPECT_EQ("", kid.uuid);
    EXPECT_EQ("", kid.name);
    // A colour given as a number counts as missing and leaves the default yellow.
    EXPECT_EQ(0xFF00FFFFu, kid.color);
    // A root that is not an object gives an empty record.
    EXPECT_EQ("", parse("[1, 2]").uuid);
    // Without the flag the stored points are shown, not the list's.
    rapidjson::Document doc;
    // The list says 99, but the result must be the 9 stored by the first parse above.
    doc.Parse(R"({"uuid": "k1", "points": 99})");
    EXPECT_EQ(9, TovoAccountController::getKidStructFromJson(doc, false).points);
}

// A failed lookup is reported as a record with an empty uuid, whatever the reason, so that is the
// member to test. With duplicate uuids the first entry wins.
TEST_F(ControllerTest, RecordForAUuidComesFromTheSavedList) {
    storeLogin();
    EXPECT_EQ("", TovoAccountController::getKidStructForUUID("kid-mia").uuid);  // nothing saved yet
    saveChildren(
        R"({"children": [{"uuid": "kid-mia", "name": "Mia"}, {"uuid": "kid-mia", "name": "Second"}]})");
    EXPECT_EQ("Mia", TovoAccountController::getKidStructForUUID("kid-mia").name);
    EXPECT_EQ("", TovoAccountController::getKidStructForUUID("kid-nobody").uuid);
    EXPECT_EQ("", TovoAccountController::getKidStructForUUID("").uuid);
    // Each text replaces the saved file: no JSON, children of the wrong type, a root of the wrong
    // type, and an empty file.
    for (const char* bad : {"not json", R"({"children": {}})", "[]", ""}) {
        saveChildren(bad);
        EXPECT_EQ("", TovoAccountController::getKidStructForUUID("kid-mia").uuid) << bad;
    }
}

TEST_F(ControllerTest, ReCheckWithAndWithoutASavedChildrenList) {
    storeLogin();
    // A number of children above zero is what makes the re-check demand a known selected child.
    vq::Shared::setProfileNumberOfChilds(2);
    vq::Shared::setSelectedProfileId("kid-mia");
    // No saved list: the selected child is unknown.
    TovoAccountController::checkIfProfileChanged();
    EXPECT_EQ(1, menuCalls);
    EXPECT_TRUE(log->contains("no selected child"));
    // With the list holding the child: nothing to do.
    saveChildren(R"({"children": [{"uuid": "kid-mia", "name": "Mia"}]})");
    TovoAccountController::checkIfProfileChanged();
    EXPECT_EQ(1, menuCalls);
    // Logged out: no child needed.
    vq::Shared::setProfileNumberOfChilds(0);
    TovoAccountController::checkIfProfileChanged();
    EXPECT_EQ(1, menuCalls);
}

TEST_F(ControllerTest, ALoginChangedOutsideTheClientGoesToTheMenuOnce) {
    storeLogin();
    TovoAccountController::checkIfProfileChanged();
    EXPECT_EQ(0, menuCalls);
    // Changes only the native copy; the mirror in DataStorage keeps the old email until the
    // re-check.
    vq::NativeManager::shared()->setLoginEmail("mum@example.org");
    TovoAccountController::checkIfProfileChanged();
    EXPECT_EQ(1, menuCalls);
    EXPECT_TRUE(log->contains("state changed"));
    // The re-check copies the new email into the mirror, so the next one finds no difference and
    // the count stays at 1.
    EXPECT_EQ("mum@example.org", vq::DataStorage::get("profileLoginEmail", false, std::string()));
    TovoAccountController::checkIfProfileChanged();
    EXPECT_EQ(1, menuCalls);
}

TEST_F(ControllerTest, StartUpRefreshSavesTheListAndChecksAgain) {
    startServer();
    storeLogin();
    vq::Shared::setProfileNumberOfChilds(1);
    vq::Shared::setSelectedProfileId("kid-leo");
    // Checks twice: at once against the saved list, and again when the request has finished.
    TovoAccountController::reloadIfExistsSomeInstanceOnline();
    EXPECT_EQ(1, menuCalls);  // before the reply: no list yet
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(1, menuCalls);  // after it: the child is in the fresh list
    EXPECT_EQ("Leo", TovoAccountController::getKidStructForUUID("kid-leo").name);

    // A failed refresh leaves the saved list and still runs the re-check.
    inject("/api/child", "500");
    // This child is in no list, so both checks fail this time: the count goes from 1 to 2 at the
    // call and to 3 after the failed reply.
    vq::Shared::setSelectedProfileId("kid-gone");
    TovoAccountController::reloadIfExistsSomeInstanceOnline();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(3, menuCalls);
    EXPECT_EQ("Leo", TovoAccountController::getKidStructForUUID("kid-leo").name);
}

// Logging out has to remove the children's names and birth dates from disk as well as the login
// itself.
TEST_F(ControllerTest, LogoutDeletesTheChildrenFile) {
    storeLogin();
    saveChildren(R"({"children": [{"uuid": "kid-mia", "name": "Mia", "birthDay": "2019-04-01"}]})");
    const std::string file = AccountRequest::childrenFilePath(kEmail);
    ASSERT_TRUE(std::filesystem::exists(file));
    AccountRequest::logout();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(AccountRequest::isLoggedIn());
    EXPECT_FALSE(AccountRequest::isRealLoggedIn());
    EXPECT_EQ("", vq::NativeManager::shared()->getLoginPassword());
}

// Runs with a GL context, which the sprites need, and gives every picture a different width, so
// that the width of a sprite tells which file it came from.
class AvatarTest : public ControllerTest {
  protected:
    void SetUp() override {
        ControllerTest::SetUp();
        engine::testing::TestDriver::Options options;
        options.gl = true;
        // Destroys the old driver first; assigning directly would build the second one while the
        // first still exists.
        driver.reset();
        driver = std::make_unique<engine::testing::TestDriver>(options);
        if (!driver->hasGL()) GTEST_SKIP() << "no headless GL context on this machine";
        const std::string assets = engine::FileUtils::getInstance()->getAssetRoot();
        writePicture(assets + "accounts/avatar.png", 10);
        writePicture(assets + "accounts/avatars/3.png", 30);
        storeLogin();
    }
    // Writes a plain picture 20 pixels high at four bytes per pixel, so a width of 10 takes 800
    // bytes.
    static void writePicture(const std::string& path, int width) {
        std::vector<unsigned char> pixels(static_cast<size_t>(width) * 20 * 4, 128);
        engine::Image* image = new engine::Image();
        image->initWithRawData(pixels.data(), pixels.size(), width, 20, true);
        image->saveToFile(path);
        image->release();
    }
    // The content size leaves out the sprite's scale, so this is the width of the picture itself.
    float pictureWidth(engine::Sprite* sprite) { return sprite->getContentSize().width; }
};

TEST_F(AvatarTest, BuiltInDownloadedAndDefaultPictures) {
    saveChildren(R"({"children": [{"uuid": "kid-mia", "avatarId": 3}, {"uuid": "kid-leo",
        "avatar": {"instances": {"280x280": {"url": "https://127.0.0.1/leo.png"}}}},
        {"uuid": "kid-bad", "avatar": {"instances": {"280x280": {"url": "https://127.0.0.1/bad.png"}}}}]})");
    // Puts the files where a finished download would leave them, so the addresses in the list need
    // not be reachable.
    writePicture(AccountRequest::avatarFilePath("kid-leo"), 40);
    AccountRequest::saveToFile(AccountRequest::avatarFilePath("kid-bad"), "not a picture");
    const struct {
        const char* uuid;
        float width;
    } cases[] = {{"kid-mia", 30}, {"kid-leo", 40}, {"kid-nobody", 10}, {"kid-bad", 10}};
    // A child not in the list and a file that cannot be decoded both fall back to the default
    // picture, 10 wide. The sprite is scaled to the asked width of 80: by 2 for the 40 wide
    // picture, by 8 for the default.
    for (const auto& c : cases) {
        engine::Sprite* sprite = TovoAccountController::getSpriteFromUUID(c.uuid, 80);
        ASSERT_NE(nullptr, sprite) << c.uuid;
        EXPECT_FLOAT_EQ(c.width, pictureWidth(sprite)) << c.uuid;
        EXPECT_FLOAT_EQ(80.0f / c.width, sprite->getScaleX()) << c.uuid;
    }
    // No picture at all: an empty sprite of the asked size, no division by a zero width.
    std::filesystem::remove(engine::FileUtils::getInstance()->getAssetRoot() + "accounts/avatar.png");
    // The default picture was already looked up above; without the purge a remembered path could
    // hide that the file is gone.
    engine::FileUtils::getInstance()->purgeCachedEntries();
    engine::Sprite* empty = TovoAccountController::getSpriteFromUUID("kid-nobody", 64);
    ASSERT_NE(nullptr, empty);
    EXPECT_FLOAT_EQ(64.0f, empty->getContentSize().width);
    EXPECT_FLOAT_EQ(1.0f, empty->getScaleX());
}

}  // namespace
