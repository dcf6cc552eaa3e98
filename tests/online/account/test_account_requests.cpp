// Account server requests against the local account server over TLS: each kind's status paths,
// the reply effects applied before the callback, cancelled logins, the password kept out of logs.
#include <gtest/gtest.h>

#include <filesystem>

#include "Achievements.h"
#include "DataStorage.h"
#include "NativeManager.h"
#include "Shared.h"
#include "Utils.h"
#include "account/AccountRequest.h"
#include "account/AchievementsSended.h"
#include "account/TovoAccountController.h"
#include "engine/FileUtils.h"
#include "support_account.h"

using accounttest::kEmail;
using accounttest::kPassword;
using accounttest::Reply;
using vq::AccountRequest;
using vq::Shared;

namespace {

// Each test sends requests through the static calls of AccountRequest to a local server, pumps
// until the callback fills a Reply or until nothing is running, then compares status, body and
// what was stored on the device. AccountRequest::api is shared by all requests, so pointing it
// elsewhere steers a request away from the server and it has to be put back for the next one.
// Faults are injected by route before the request starts. Checks on follow-up requests or on the
// server's own records come after waitIdle, since the callback alone does not mean that everything
// has ended.
class RequestTest : public accounttest::AccountFixture {};

// Two of these need no injected fault: ok leaves the server as it is, and noServer changes the
// address instead. The number shown in a failure trace is the position here, so path 2 is
// forbidden.
enum class Path { ok, noServer, forbidden, serverError, malformed };

// One row per kind of request, so that a single loop can run them all through the same paths. The
// pointer returned by start is not used by the loop; the outcome arrives through the callback.
struct KindCase {
    const char* name;
    // Must be the path that start really asks for, otherwise the fault hits nothing and the run
    // ends with 200.
    const char* route;  // where a fault is injected
    // Starts the request with the callback.
    std::function<AccountRequest*(AccountRequest::Callback)> start;
    long malformedStatus;  // a body that is not JSON: refused (0) or passed on unread (200)
};

// The lambdas capture nothing and build their request when called, so each run uses the value
// AccountRequest::api has at that moment.
std::vector<KindCase> kinds() {
    return {
        {"login", "/api/user/me",
         [](AccountRequest::Callback cb) {
             return AccountRequest::loginRequest(std::move(cb), kEmail, kPassword);
         },
         0},
        {"children after login", "/api/child",
         [](AccountRequest::Callback cb) {
             // Names no login itself, unlike the login row, so a login has to be stored before
             // this starts.
             return AccountRequest::create(std::move(cb), vq::kAccountChildrenAfterLogin);
         },
         0},
        {"children refresh", "/api/child",
         [](AccountRequest::Callback cb) {
             return AccountRequest::create(std::move(cb), vq::kAccountChildrenRefresh);
         },
         0},
        {"forgot password", "/api/user/password/forgot",
         [](AccountRequest::Callback cb) { return AccountRequest::forgotRequest(std::move(cb), kEmail); },
         200},
        {"registration", "/api/user",
         [](AccountRequest::Callback cb) {
             return AccountRequest::registrationRequest(std::move(cb), "new@example.org", "fresh one");
         },
         200},
        {"avatar", "/avatars/leo.png",
         [](AccountRequest::Callback cb) {
             // The picture lies beside the api, not under it: the last four characters, "/api",
             // are cut off and the picture path is added, so base/api gives base/avatars/leo.png.
             // Taking it from api also makes the noServer path work for this row, and relies on
             // api ending in "/api".
             const std::string address =
                 AccountRequest::api.substr(0, AccountRequest::api.size() - 4) + "/avatars/leo.png";
             return AccountRequest::getpngRequest(std::move(cb), address,
                                                  AccountRequest::avatarFilePath("kid-leo"));
         },
         200},
    };
}

// Six kinds times five paths give 30 runs against one server.
TEST_F(RequestTest, EveryKindReportsEachStatusPath) {
    const struct {
        Path path;
        const char* fault;
    } paths[] = {{Path::ok, nullptr},
                 {Path::noServer, nullptr},
                 {Path::forbidden, "403"},
                 {Path::serverError, "500"},
                 {Path::malformed, "malformed"}};
    startServer();
    for (const KindCase& kind : kinds()) {
        for (const auto& p : paths) {
            SCOPED_TRACE(std::string(kind.name) + " / path " + std::to_string(static_cast<int>(p.path)));
            // Done before every run, because the children requests depend on the stored login and
            // an earlier run may have touched it.
            storeLogin();
            const std::string liveApi = server->base() + "/api";
            if (p.path == Path::noServer)
                useNoServer();
            else
                AccountRequest::api = liveApi;
            // Only the last three paths have a fault; for the others the pointer is null and the
            // server answers normally.
            if (p.fault) inject(kind.route, p.fault);
            Reply reply;
            kind.start(accounttest::AccountFixture::record(reply));
            // An assertion that stops the test, because without a callback the status below would
            // mean nothing.
            ASSERT_TRUE(pump([&] { return reply.called; }));
            long expected = 200;
            switch (p.path) {
                case Path::ok:
                    expected = 200;
                    break;
                case Path::noServer:
                    expected = 0;
                    break;
                case Path::forbidden:
                    expected = 403;
                    break;
                case Path::serverError:
                    expected = 500;
                    break;
                case Path::malformed:
                    // The only outcome that depends on the kind: login and the children lists read
                    // the body and report 0, while the others pass 200 on without reading it.
                    expected = kind.malformedStatus;
                    break;
            }
            EXPECT_EQ(expected, reply.status);
            // Whatever the server sent with an error, the callback must not see it. A 200 is left
            // out because its body differs from kind to kind.
            if (reply.status != 200) {
                EXPECT_EQ("", reply.body);
            }
            // The address goes back before the wait, so anything the reply sets off starts against
            // the live server. The wait itself keeps this run's requests out of the next one and
            // lets none outlive the Reply they write to.
            AccountRequest::api = liveApi;
            ASSERT_TRUE(waitIdle());
        }
    }
}

// The order matters to callers that read the stored login or points inside their callback, so the
// test looks from there and not afterwards.
TEST_F(RequestTest, LoginIsStoredWithFamilyPointsBeforeTheCallback) {
    startServer();
    Shared::setAchievements(new MyAchievements());
    const std::string bonus = vq::Shared::getAchievements()->bonusAchievement;
    Reply reply;
    bool storedBeforeCallback = false;
    AccountRequest::loginRequest(
        [&](AccountRequest*, const std::string& body, long status) {
            // Evaluated while the callback runs. The same checks after pump would also pass if the
            // values were stored too late.
            storedBeforeCallback = vq::NativeManager::shared()->getLoginEmail() == kEmail &&
                                   vq::NativeManager::shared()->getLoginPassword() == kPassword &&
                                   vq::Shared::getPointsForUUID(kEmail) == 120 &&
                                   AccountRequest::isLoggedIn();
            // Sets called, which is what ends the pump below.
            reply = {true, body, status};
        },
        kEmail, kPassword);
    ASSERT_TRUE(pump([&] { return reply.called; }));
    EXPECT_EQ(200, reply.status);
    EXPECT_NE(std::string::npos, reply.body.find("\"points\""));
    EXPECT_TRUE(storedBeforeCallback);
    EXPECT_TRUE(log->contains("family points: 120"));
    // The first game-wide achievement goes out for the family after the login.
    ASSERT_TRUE(waitIdle());
    // Asks the server what it received. Its list holds pairs of child and achievement, and the
    // family appears as an empty child id.
    const std::string sent = fetch("GET", "/control/achievements");
    EXPECT_NE(std::string::npos, sent.find("[\"\", \"" + bonus + "\"]")) << sent;
}

// Covers a refusal by the server itself, a reply that cannot be read, a server error and a dropped
// connection. No case leaves anything behind, so the same empty state can be expected after each.
TEST_F(RequestTest, RefusedOrUnusableLoginIsNotStored) {
    startServer();
    const struct {
        const char* password;
        const char* fault;
        long status;
    } cases[] = {{"wrong", nullptr, 403},
                 {kPassword, "malformed", 0},
                 {kPassword, "500", 500},
                 {kPassword, "close", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password + std::string(" ") + (c.fault ? c.fault : "-"));
        // The wrong password needs no fault: the server's own check answers 403.
        if (c.fault) inject("/api/user/me", c.fault);
        Reply reply;
        AccountRequest::loginRequest(accounttest::AccountFixture::record(reply), kEmail, c.password);
        ASSERT_TRUE(pump([&] { return reply.called; }));
        EXPECT_EQ(c.status, reply.status);
        EXPECT_EQ("", vq::NativeManager::shared()->getLoginEmail());
        EXPECT_FALSE(AccountRequest::isLoggedIn());
        EXPECT_EQ(0, vq::Shared::getPointsForUUID(kEmail));
    }
}

TEST_F(RequestTest, CancelledLoginIsNeitherStoredNorDelivered) {
    startServer();
    Reply reply;
    AccountRequest* request =
        AccountRequest::loginRequest(accounttest::AccountFixture::record(reply), kEmail, kPassword);
    // Called before anything is pumped, so the reply cannot have been delivered yet. It must stop
    // the storing as well as the callback.
    request->setDeliver(false);
    // Waits for idle and not for the callback, which must not come.
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(reply.called);
    EXPECT_EQ("", vq::NativeManager::shared()->getLoginEmail());
    EXPECT_FALSE(AccountRequest::isLoggedIn());
}

TEST_F(RequestTest, ChildrenListIsSavedUnderASafeNameBeforeTheCallback) {
    startServer();
    storeLogin();
    Reply reply;
    bool savedBeforeCallback = false;
    AccountRequest::create(
        [&](AccountRequest*, const std::string& body, long status) {
            // Looks the child up by id from inside the callback, so it passes only if the list was
            // already saved by then.
            savedBeforeCallback = vq::TovoAccountController::getKidStructForUUID("kid-mia").name == "Mia";
            reply = {true, body, status};
        },
        vq::kAccountChildrenRefresh);
    ASSERT_TRUE(pump([&] { return reply.called; }));
    EXPECT_EQ(200, reply.status);
    EXPECT_TRUE(savedBeforeCallback);
    const std::string file = AccountRequest::childrenFilePath(kEmail);
    EXPECT_EQ(writable(), file.substr(0, writable().size()));
    // The login's address must not be readable from the file name, only used to derive it.
    EXPECT_EQ(std::string::npos, file.find(kEmail));
    EXPECT_TRUE(std::filesystem::exists(file));

    // A malformed list later does not replace the good one.
    inject("/api/child", "malformed");
    Reply second;
    AccountRequest::create(accounttest::AccountFixture::record(second), vq::kAccountChildrenRefresh);
    ASSERT_TRUE(pump([&] { return second.called; }));
    // The body is unusable, so the status is 0 although the server did reply, and the lookup below
    // still finds the child from the first list.
    EXPECT_EQ(0, second.status);
    EXPECT_EQ("Mia", vq::TovoAccountController::getKidStructForUUID("kid-mia").name);
}

// No server is needed, since only the path building is tested. The names try going up, an absolute
// path, an empty name, both kinds of slash and a line break. The name "achievements" would give
// the queue's own file if it were merely extended with ".dat".
TEST_F(RequestTest, FileNamesFromServerOrLoginCannotLeaveTheWritableFolder) {
    for (const std::string& name : {std::string("../../etc/passwd"), std::string("/abs/x"),
                                    std::string("achievements"), std::string(""), std::string("a/b\\c\n")}) {
        for (const std::string& path :
             {AccountRequest::childrenFilePath(name), AccountRequest::avatarFilePath(name)}) {
            SCOPED_TRACE(path);
            EXPECT_EQ(writable(), path.substr(0, writable().size()));
            // What is left after the folder must be a plain file name, without a slash or two dots
            // in a row.
            const std::string rest = path.substr(writable().size());
            EXPECT_EQ(std::string::npos, rest.find('/'));
            EXPECT_EQ(std::string::npos, rest.find(".."));
            EXPECT_NE("achievements.dat", rest);
        }
    }
    // The same id must not make a children list and a picture overwrite each other.
    EXPECT_NE(AccountRequest::childrenFilePath("a"), AccountRequest::avatarFilePath("a"));
}

TEST_F(RequestTest, AvatarDownloadSavesThePictureAndHandsTheCallbackNothing) {
    startServer();
    Reply reply;
    const std::string file = AccountRequest::avatarFilePath("kid-leo");
    AccountRequest::getpngRequest(accounttest::AccountFixture::record(reply),
                                  server->base() + "/avatars/leo.png", file);
    ASSERT_TRUE(pump([&] { return reply.called; }));
    EXPECT_EQ(200, reply.status);
    EXPECT_EQ("", reply.body);
    // Compared as a whole with the picture in the test folder. The data goes to the file, which is
    // why the body above is empty despite the 200.
    EXPECT_EQ(testnet::readFile(folder->path() + "avatars/leo.png"), testnet::readFile(file));
}

// Wrong schemes, an empty address, and a valid address with a line break or space added. A line
// break would end the request line and let the rest pass as a header.
TEST_F(RequestTest, AvatarAddressesOtherThanHttpOrWithControlsAreRefusedWithoutTraffic) {
    startServer();
    const std::string good = server->base() + "/avatars/leo.png";
    for (const std::string& address :
         {std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1/x.png"), good + "\r\nX-Evil: 1",
          good + " x", std::string("javascript:alert(1)"), std::string("")}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(AccountRequest::isFetchableAddress(address));
        Reply reply;
        AccountRequest::getpngRequest(accounttest::AccountFixture::record(reply), address,
                                      AccountRequest::avatarFilePath("kid-x"));
        // A refused address still reaches the callback, so a caller waiting for it is not left
        // hanging.
        ASSERT_TRUE(pump([&] { return reply.called; }));
        EXPECT_EQ(0, reply.status);
    }
    // The unchanged address is accepted, which shows that the two variants built from it were
    // refused for the added characters alone.
    EXPECT_TRUE(AccountRequest::isFetchableAddress(good));
    EXPECT_FALSE(std::filesystem::exists(AccountRequest::avatarFilePath("kid-x")));
    // A destination outside the writable folder is refused as well.
    Reply outside;
    // The address is the good one and only the destination differs, so the status 0 comes from the
    // path check.
    AccountRequest::getpngRequest(accounttest::AccountFixture::record(outside), good,
                                  folder->path() + "stolen.dat");
    ASSERT_TRUE(pump([&] { return outside.called; }));
    EXPECT_EQ(0, outside.status);
    EXPECT_FALSE(std::filesystem::exists(folder->path() + "stolen.dat"));
}

// No server is started. The callback must come all the same, or a caller would wait forever for a
// request that was never sent.
TEST_F(RequestTest, KindsThatSendNothingFinishWithStatusZero) {
    for (int kind : {1002, 1003, 999, 1011}) {
        Reply reply;
        AccountRequest::create(accounttest::AccountFixture::record(reply), kind);
        ASSERT_TRUE(pump([&] { return reply.called; }, 3000)) << kind;
        EXPECT_EQ(0, reply.status);
    }
}

TEST_F(RequestTest, RequestsCarryTheEscapedLoginAndTheDocumentedBodies) {
    startServer();
    storeLogin();
    AccountRequest::achievementRequest("ach-1");  // no children: for the family
    Reply forgot, registration;
    AccountRequest::forgotRequest(accounttest::AccountFixture::record(forgot), kEmail);
    AccountRequest::registrationRequest(accounttest::AccountFixture::record(registration),
                                        "n\"ew@example.org", "p w");
    // Three requests run side by side; waiting for idle covers the achievement too, which has no
    // callback.
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(200, forgot.status);
    EXPECT_EQ(200, registration.status);
    const std::string requests = fetch("GET", "/control/log");
    // The server's log is JSON and keeps each body as a string, so the quotes of a body appear
    // with a backslash in front.
    EXPECT_NE(std::string::npos, requests.find(R"("body": "{\"achievement\":\"ach-1\"}")")) << requests;
    EXPECT_NE(std::string::npos, requests.find(R"("path": "/api/user/password/forgot", "body": "{}")"))
        << requests;
    // Escaped twice: the quote in n"ew becomes \" in the body sent, and then \\\" in the log that
    // quotes the body.
    EXPECT_NE(std::string::npos,
              requests.find(R"({\"email\":\"n\\\"ew@example.org\", \"password\":\"p w\"})"))
        << requests;
    // A space turns into a plus, so a real plus must become %2B or the server would read it as a
    // space.
    EXPECT_EQ("pa+ss%2Bw%40rd%25", vq::urlEscape(kPassword));
}

// Walks through success, server error, unreachable server and a thrown error, then searches
// everything logged on the way.
TEST_F(RequestTest, NoLogLineCarriesThePassword) {
    startServer();
    Shared::setAchievements(new MyAchievements());
    Reply login;
    AccountRequest::loginRequest(accounttest::AccountFixture::record(login), kEmail, kPassword);
    ASSERT_TRUE(pump([&] { return login.called; }));
    // Runs without a callback; its outcome matters here only for what it logs.
    AccountRequest::create(nullptr, vq::kAccountChildrenAfterLogin);
    AccountRequest::achievementRequest("ach-2");
    inject("/api/achievement", "500");
    AccountRequest::achievementRequest("ach-3");
    ASSERT_TRUE(waitIdle());
    useNoServer();
    AccountRequest::achievementRequest("ach-4");
    Reply failed;
    AccountRequest::loginRequest(accounttest::AccountFixture::record(failed), kEmail, kPassword);
    ASSERT_TRUE(waitIdle());
    // Connection errors whose text holds the password, plain and escaped, from the login being
    // tried and from the stored one.
    AccountRequest::api = server->base() + "/api";
    // Stands in for a network library that puts the address and the login into its error text.
    // What it throws must end as status 0 and reach the log with the password removed.
    AccountRequest::beforeExchangeForTesting = [](const std::string& address) {
        throw std::runtime_error("cannot reach " + address + " with " + kPassword);
    };
    Reply refused;
    AccountRequest::loginRequest(accounttest::AccountFixture::record(refused), kEmail, kPassword);
    AccountRequest::achievementRequest("ach-5");
    ASSERT_TRUE(waitIdle());
    // The hook is static and would make the requests of later tests throw too.
    AccountRequest::beforeExchangeForTesting = nullptr;
    EXPECT_EQ(0, refused.status);
    // These two lines prove that the error text and the request lines were logged at all; with an
    // empty log the loop below would pass without checking anything.
    EXPECT_TRUE(log->contains("Connection error: cannot reach "));
    EXPECT_TRUE(log->contains("request: "));
    for (const engine::LogLine& line : log->lines()) {
        EXPECT_EQ(std::string::npos, line.text.find(kPassword)) << line.text;
        EXPECT_EQ(std::string::npos, line.text.find(vq::urlEscape(kPassword))) << line.text;
    }
}

}  // namespace
