/*
 * Gives each account test its own folder, frame driver and cleared login state, and on request a
 * local account server over TLS. Tests begin with startServer or useNoServer, both of which
 * redirect the shared address AccountRequest::api. They then issue requests and call pump or
 * waitIdle, which step the driver so that replies can reach the callbacks made by record. inject
 * and fetch talk to the server directly, so startServer must come before them.
 */
#include "support_account.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "DataStorage.h"
#include "NativeManager.h"
#include "Shared.h"
#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/Settings.h"
#include "http/HttpClient.h"

namespace accounttest {

// defaultStore spells out this email and the password below literally, so a change here has to be
// made there too.
const char* const kEmail = "dad@example.org";
const char* const kPassword = "pa ss+w@rd%";

// The two children cover both avatar forms: Mia has a null avatar with a number, Leo an avatar
// object without a number. startServer writes the text unchanged, "{base}" included.
std::string defaultStore() {
    return R"({"accounts": [{"email": "dad@example.org", "password": "pa ss+w@rd%", "points": 120, "children": [
        {"uuid": "kid-mia", "name": "Mia", "birthDay": "2019-04-01", "gender": "f", "color": "FF8000",
         "avatar": null, "avatarId": 3, "points": 40},
        {"uuid": "kid-leo", "name": "Leo", "gender": "m",
         "avatar": {"instances": {"280x280": {"url": "{base}/avatars/leo.png"}}}}]},
      {"email": "solo@example.org", "password": "solo", "points": 7, "children": []}]})";
}

void AccountFixture::SetUp() {
    log = std::make_unique<engine::LogCapture>();
    folder = std::make_unique<testnet::TempDir>();
    driver = std::make_unique<engine::testing::TestDriver>();
    const testnet::Pki& pki = testnet::Pki::get();
    const std::string assets = folder->path() + "assets/";
    std::filesystem::create_directories(assets + "accounts/avatars");
    testnet::writeFile(assets + "client.pem", testnet::readFile(pki.clientPem));
    testnet::writeFile(assets + "cacert.pem", testnet::readFile(pki.caCert));
    ASSERT_TRUE(engine::FileUtils::getInstance()->setAssetRoot(assets));
    engine::FileUtils::getInstance()->setSearchPaths({});
    vq::DataStorage::resetMemory();
    vq::Shared::resetForTesting();
    // TearDown does not clear the native login, so this is what keeps one test's login out of the
    // next.
    vq::NativeManager::shared()->setLoginEmail("");
    vq::NativeManager::shared()->setLoginPassword("");
    vq::AccountRequest::api = "https://127.0.0.1:9/api";
}

// Waits first, while driver and server still exist, because waitIdle steps the driver. The check
// is an EXPECT, so the cleanup below runs even when requests remain.
void AccountFixture::TearDown() {
    EXPECT_TRUE(waitIdle()) << vq::AccountRequest::liveCount() << " requests still running";
    server.reset();
    driver.reset();
    vq::DataStorage::resetMemory();
    vq::Shared::resetForTesting();
    folder.reset();
    log.reset();
}

void AccountFixture::startServer(const std::string& store) {
    const testnet::Pki& pki = testnet::Pki::get();
    const std::string storePath = folder->path() + "store.json";
    testnet::writeFile(storePath, store);
    const std::string avatars = folder->path() + "avatars/";
    std::filesystem::create_directories(avatars);
    // Four bytes for each of 16 x 8 pixels, 512 in all.
    std::vector<unsigned char> pixels(16 * 8 * 4, 200);
    engine::Image* image = new engine::Image();
    image->initWithRawData(pixels.data(), pixels.size(), 16, 8, true);
    image->saveToFile(avatars + "leo.png");
    image->release();
    server = std::make_unique<testnet::TestServer>(
        "tools/servers/account_server.py",
        std::vector<std::string>{"--store", storePath, "--avatars", avatars, "--control", "--tls", "--cert",
                                 pki.serverCert, "--key", pki.serverKey, "--client-ca", pki.caCert},
        true);
    // Set last, as the base address is known only once the server object exists.
    vq::AccountRequest::api = server->base() + "/api";
}

// Pass an absolute path: a relative link target would be resolved from the folder holding the
// link.
void AccountFixture::linkDemoContent(const std::string& demo) {
    namespace fs = std::filesystem;
    const fs::path root = folder->path() + "assets";
    for (const fs::path& from : {fs::path(demo), fs::path(demo) / "accounts"}) {
        const fs::path to = from == fs::path(demo) ? root : root / "accounts";
        for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
            const fs::path target = to / entry.path().filename();
            // Entries made by SetUp win: the PEM files, the accounts folder (filled by the second
            // pass) and accounts/avatars. symlink_status does not follow links, so even a dangling
            // link counts as present.
            if (fs::exists(fs::symlink_status(target))) continue;
            std::error_code ec;
            fs::create_symlink(entry.path(), target, ec);
            ASSERT_FALSE(ec) << target << ": " << ec.message();
        }
    }
}

void AccountFixture::useNoServer() {
    testnet::TestServer stopped;  // a port that was just free
    const std::uint16_t port = stopped.port();
    stopped.stop();
    vq::AccountRequest::api = "https://127.0.0.1:" + std::to_string(port) + "/api";
}

bool AccountFixture::pump(const std::function<bool()>& done, int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // The condition is tested before the clock and before any step, so one that already holds
    // returns true without running a frame.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        driver->step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The values go into the query unescaped, so they must not contain characters such as "&". For
// example, "/api/child" with "500" posts /control/fail?path=/api/child&status=500&count=1.
void AccountFixture::inject(const std::string& path, const std::string& status, int count) {
    fetch("POST", "/control/fail?path=" + path + "&status=" + status + "&count=" + std::to_string(count));
}

std::string AccountFixture::fetch(const std::string& method, const std::string& path) {
    try {
        const auto t = boost::posix_time::seconds(5);
        httpclient::HttpClient client(httpclient::Method(method), server->base() + path, t, t, t, 65536);
        if (client.method().hasBody()) client.flush();
        // Another status yields an empty body without failing the test; only an exception does
        // that.
        if (client.getStatus() != 200) return std::string();
        return client.readBody();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "fetch " << path << ": " << e.what();
        return std::string();
    }
}

// Writes both copies alike, since checkIfProfileChanged treats a difference between them as a
// changed login.
void AccountFixture::storeLogin(const std::string& email, const std::string& password) {
    vq::NativeManager::shared()->setLoginEmail(email);
    vq::NativeManager::shared()->setLoginPassword(password);
    vq::DataStorage::set("profileLoginEmail", email, false);
    vq::DataStorage::set("profileLoginPassword", password, false);
}

// The callback holds a reference, so the reply must outlive the request.
vq::AccountRequest::Callback AccountFixture::record(Reply& reply) {
    return [&reply](vq::AccountRequest*, const std::string& body, long status) {
        reply.called = true;
        reply.body = body;
        reply.status = status;
    };
}

std::string AccountFixture::writable() const {
    return engine::FileUtils::getInstance()->getWritablePath();
}

}  // namespace accounttest
