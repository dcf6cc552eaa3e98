// The stored account login: sealed under the install key, legacy masked values still read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <string>

#include "LoginStore.h"
#include "NativeManager.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "support_jvm.h"

namespace {

using vq::LoginMaskSettings;
using vq::LoginStore;

// These tests store an account login through the shared native manager, then look at it from three
// sides: the value read back, the raw text in the settings and the files in the writable folder.
// The mask tests come first and need no folder, because they check pure text functions. The store
// tests share a fixture that gives each one a fresh temporary folder, which is what keeps them
// apart, since the manager itself is shared. A simulated restart makes the settings load from disk
// again, so values must be flushed before it if they are to survive.
bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A masked text has no separators, so it can be split again only if no code is the beginning of
// another. With codes "A" and "A1", for example, "A1" could be read two ways.
TEST(LoginMask, TableCodesEveryLetterAndDigitUnambiguously) {
    const auto& table = LoginMaskSettings::standard().table;
    std::set<char> letters;
    for (const auto& a : table) {
        EXPECT_TRUE(isAlnum(a.first));
        letters.insert(a.first);
        ASSERT_GE(a.second.size(), 1u);
        ASSERT_LE(a.second.size(), 4u);
        for (char c : a.second) EXPECT_TRUE(isAlnum(c)) << a.second;
        for (const auto& b : table)
            if (&a != &b) {
                // A code shorter than the one it is compared with gives a shorter substring and so
                // counts as different; the loops visit the pair the other way round as well, which
                // catches that case.
                EXPECT_NE(b.second.compare(0, a.second.size(), a.second), 0) << a.second << " " << b.second;
            }
    }
    // 10 digits, 26 capitals and 26 small letters make 62.
    EXPECT_EQ(letters.size(), 62u);
}

TEST(LoginMask, RoundTrips) {
    // The list covers empty text, characters without a table entry, multi-byte UTF-8 and a long
    // value. The literal is split after \xB1 because the following "a" is a hex digit and would be
    // taken into the escape.
    const std::string texts[] = {"",
                                 "parent@example.org",
                                 "P4ss w0rd!",
                                 "\xC3\xB1" "and\xC3\xBA-\xE4\xB8\xAD",
                                 "Zz09",
                                 "a",
                                 std::string(200, 'x') + "!?/\\\"'"};
    for (const auto& t : texts) {
        const std::string masked = vq::url_set_mask(t);
        EXPECT_EQ(vq::getUNewMom(masked), t) << t;
        // The second pair of functions must also cancel out when applied to text that is already
        // masked.
        EXPECT_EQ(vq::url_get_mask(vq::setUNewDad(masked)), masked);
    }
    // Other values work both ways too, but do not read the standard ones.
    LoginMaskSettings other = LoginMaskSettings::standard();
    other.stride = 3;
    other.mix = 0x2A;
    EXPECT_EQ(vq::getUNewMom(vq::url_set_mask("mother@example.org", other), other), "mother@example.org");
    // Text masked with changed values must not open with the standard ones, which shows that the
    // settings argument really takes part.
    EXPECT_NE(vq::getUNewMom(vq::url_set_mask("mother@example.org", other)), "mother@example.org");
}

TEST(LoginMask, StandardValuesAreFixed) {
    // Logins stored by earlier versions must keep reading: these pin the values.
    EXPECT_EQ(vq::url_set_mask("ab1"), "0ZA1q`jb");
    EXPECT_EQ(vq::getUNewMom("0ZA1q`jb"), "ab1");
    // The full stop is neither letter nor digit and so has no code in the table; this pins how
    // such a character is stored.
    EXPECT_EQ(vq::url_set_mask("a.1"), "0Aq-`");
}

class LoginStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = vqtest::makeTempDir();
        // A fatal failure in SetUp keeps the test body from running, so no test works in a folder
        // left by another.
        ASSERT_TRUE(engine::FileUtils::getInstance()->setWritablePath(dir));
    }
    // The settings store re-reads its file when the writable folder changes and comes back.
    void restart() {
        const std::string other = vqtest::makeTempDir();
        // A failed ASSERT in this helper ends the helper, not the calling test.
        ASSERT_TRUE(engine::FileUtils::getInstance()->setWritablePath(other));
        // The result is not needed, but the settings have to be asked for while the other folder
        // is set; otherwise the change there and back could pass unnoticed and nothing would be
        // read again.
        engine::Settings::getInstance();
        ASSERT_TRUE(engine::FileUtils::getInstance()->setWritablePath(dir));
    }
    // The default tells a missing key from one stored with an empty value.
    std::string stored(const char* key) { return engine::Settings::getInstance()->getStringForKey(key, "<absent>"); }

    std::string dir;
    vq::NativeManager* nm = vq::NativeManager::shared();
};

TEST_F(LoginStoreTest, NothingStoredReadsEmpty) {
    EXPECT_EQ(nm->getLoginEmail(), "");
    EXPECT_EQ(nm->getLoginPassword(), "");
}

TEST_F(LoginStoreTest, ReadsBackSealedAndSurvivesARestart) {
    const std::string email = "parent+1@example.org";
    const std::string password = "c0rrect h\xC3\xB6rse!";
    // Capturing starts before the first write, so the check at the end covers storing, reading and
    // the restart.
    engine::LogCapture log;
    ASSERT_TRUE(nm->setLoginEmail(email));
    ASSERT_TRUE(nm->setLoginPassword(password));
    EXPECT_EQ(nm->getLoginEmail(), email);
    EXPECT_EQ(nm->getLoginPassword(), password);
    EXPECT_TRUE(LoginStore::isSealed(stored("x11_settings")));
    EXPECT_EQ(stored("x11_settings").find("rse"), std::string::npos);

    restart();
    EXPECT_EQ(nm->getLoginEmail(), email);
    EXPECT_EQ(nm->getLoginPassword(), password);

    const std::string file = vqtest::readFile(dir + "settings.plist");
    // Finding the key name proves that the file was written; without it the two searches below
    // would pass on an empty file.
    EXPECT_NE(file.find("x11_settings"), std::string::npos);
    EXPECT_EQ(file.find("h\xC3\xB6rse"), std::string::npos) << "the password is not in the settings file";
    EXPECT_EQ(file.find("example.org"), std::string::npos);

    struct stat st {};
    ASSERT_EQ(stat((dir + "login.key").c_str(), &st), 0);
    // The mask removes the file type bits and leaves the permissions: read and write for the
    // owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    for (const auto& line : log.lines()) EXPECT_EQ(line.text.find("rse!"), std::string::npos) << line.text;
}

TEST_F(LoginStoreTest, EachWriteUsesAFreshNonce) {
    ASSERT_TRUE(nm->setLoginPassword("same"));
    const std::string first = stored("x11_settings");
    ASSERT_TRUE(nm->setLoginPassword("same"));
    EXPECT_NE(stored("x11_settings"), first);
    EXPECT_EQ(nm->getLoginPassword(), "same");
}

TEST_F(LoginStoreTest, EmptyValueLogsOut) {
    ASSERT_TRUE(nm->setLoginPassword("secret"));
    ASSERT_TRUE(nm->setLoginPassword(""));
    // Logging out stores a plain empty string, neither removing the key nor sealing the empty
    // value.
    EXPECT_EQ(stored("x11_settings"), "");
    EXPECT_EQ(nm->getLoginPassword(), "");
}

TEST_F(LoginStoreTest, OldMaskedValueIsReadAndStoredSealed) {
    engine::Settings::getInstance()->setStringForKey("x10_settings", vq::url_set_mask("old@example.org"));
    engine::Settings::getInstance()->setStringForKey("x11_settings", vq::url_set_mask("Old pass 1"));
    // restart() loads from disk, so the old values must be in the file first.
    ASSERT_TRUE(engine::Settings::getInstance()->flush());
    restart();
    engine::LogCapture log;
    EXPECT_EQ(nm->getLoginEmail(), "old@example.org");
    EXPECT_EQ(nm->getLoginPassword(), "Old pass 1");
    // Reading was enough to replace the masked value with a sealed one; the getter writes as a
    // side effect.
    EXPECT_TRUE(LoginStore::isSealed(stored("x11_settings")));
    restart();
    EXPECT_EQ(nm->getLoginPassword(), "Old pass 1");
    for (const auto& line : log.lines()) EXPECT_EQ(line.text.find("Old pass"), std::string::npos) << line.text;
}

TEST_F(LoginStoreTest, TamperedOrMovedValuesDoNotOpen) {
    ASSERT_TRUE(nm->setLoginPassword("secret"));
    const std::string sealed = stored("x11_settings");
    // Under another key the authentication fails.
    engine::Settings::getInstance()->setStringForKey("x10_settings", sealed);
    engine::LogCapture log;
    EXPECT_EQ(nm->getLoginEmail(), "");
    EXPECT_TRUE(log.contains("cannot be decrypted"));
    // One changed character.
    std::string tampered = sealed;
    // The swap guarantees a different character whatever stood there. Index 10 lies beyond the
    // five characters "vqe1:" that the malformed values below begin with.
    tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
    engine::Settings::getInstance()->setStringForKey("x11_settings", tampered);
    EXPECT_EQ(nm->getLoginPassword(), "");
    // Nothing after the prefix, then characters that are punctuation, then a body far too short;
    // each has to read as no login.
    for (const std::string bad : {"vqe1:", "vqe1:!!!!", "vqe1:AAAA"}) {
        engine::Settings::getInstance()->setStringForKey("x11_settings", bad);
        EXPECT_EQ(nm->getLoginPassword(), "") << bad;
    }
}

TEST_F(LoginStoreTest, LostKeyFileReadsEmptyAndANewLoginWorks) {
    ASSERT_TRUE(nm->setLoginPassword("secret"));
    ASSERT_EQ(std::remove((dir + "login.key").c_str()), 0);
    // There is no restart in between, so the key must be looked up in the file on reading; a copy
    // kept in memory would still open the value.
    EXPECT_EQ(nm->getLoginPassword(), "");
    ASSERT_TRUE(nm->setLoginPassword("again"));
    EXPECT_EQ(nm->getLoginPassword(), "again");
}

TEST_F(LoginStoreTest, KeyFileReadableByOthersIsNarrowed) {
    ASSERT_TRUE(nm->setLoginPassword("secret"));
    ASSERT_EQ(chmod((dir + "login.key").c_str(), 0644), 0);
    // Reading both opens the value and narrows the permissions; a wide mode is corrected, not
    // treated as a lost key.
    EXPECT_EQ(nm->getLoginPassword(), "secret");
    struct stat st {};
    ASSERT_EQ(stat((dir + "login.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
