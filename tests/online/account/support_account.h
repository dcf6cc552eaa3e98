#pragma once
// Fixture of the account tests: a test driver with a fresh writable folder, packaged TLS files of
// the test PKI, and the local account server over TLS with a small store.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "../http/support_servers.h"
#include "account/AccountRequest.h"
#include "engine/Log.h"
#include "testing/TestDriver.h"

namespace accounttest {

extern const char* const kEmail;
extern const char* const kPassword;  // with a blank, "+", "@" and "%": every escape

// Two children: "kid-mia" (colour FF8000, built-in avatar 3) and "kid-leo" (a downloaded avatar).
std::string defaultStore();

struct Reply {
    bool called = false;
    std::string body;
    long status = -2;
};

class AccountFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the account server with the store; the client's base address points at it.
    void startServer(const std::string& store = defaultStore());
    // Points the client at a port where nothing listens.
    void useNoServer();
    // Steps frames until `done` (at most `limitMs`); true when it happened.
    bool pump(const std::function<bool()>& done, int limitMs = 15000);
    // Steps until every request has been released.
    bool waitIdle() {
        return pump([] { return vq::AccountRequest::liveCount() == 0; });
    }
    // The next `count` requests to `path` answer `status` ("500", "malformed", "close").
    void inject(const std::string& path, const std::string& status, int count = 1);
    // A control or API route of the server, fetched synchronously: the body ("" on failure).
    std::string fetch(const std::string& method, const std::string& path);
    // Stores the persistent login (and its mirror) as a finished login would.
    void storeLogin(const std::string& email = kEmail, const std::string& password = kPassword);
    // A callback that records into `reply`.
    static vq::AccountRequest::Callback record(Reply& reply);
    std::string writable() const;
    // Links the demo content at `demo` (the build's assets) into the fixture's asset folder entry by
    // entry, and its "accounts" folder the same way: the test PKI's files must come from the package
    // itself, and the package is that folder.
    void linkDemoContent(const std::string& demo);

    std::unique_ptr<engine::testing::TestDriver> driver;
    std::unique_ptr<testnet::TempDir> folder;  // assets, store, avatars
    std::unique_ptr<testnet::TestServer> server;
    std::unique_ptr<engine::LogCapture> log;
};

}  // namespace accounttest
