#pragma once
// Fixture of the updater tests: a test driver, a fresh folder with packaged assets, a content
// folder served by the local content server, and a recorder of the states a run reports.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "../http/support_servers.h"
#include "engine/Log.h"
#include "testing/TestDriver.h"
#include "Utils.h"
#include "updater/Updater.h"

namespace updatertest {

// The states and fractions of one run, in order; safe from the run's thread.
class Recorder {
public:
    vq::Updater::Callback callback();
    std::vector<std::pair<int, double>> events() const;
    std::vector<int> states() const;
    // The final state (the last one reported), 0 when none.
    int last() const;
    bool saw(int state) const;

private:
    mutable std::mutex _mutex;
    std::vector<std::pair<int, double>> _events;
};

class UpdaterFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the content server over `content()`.
    void startServer();
    // Writes a file of the served content: <content>/band/<part>/android/<name>.
    void serve(const std::string& part, const std::string& name, const std::string& bytes);
    void unserve(const std::string& part, const std::string& name);
    // A new updater for "band/<language>/android" under `root()` on the server.
    std::unique_ptr<vq::Updater> makeUpdater(const std::string& language = "fr", bool additional = false);
    // One run on a worker thread, joined (at most 20 s); the recorder gets its states.
    void runUpdate(vq::Updater& updater, Recorder& recorder, bool confirmed = true);
    // A control route of the server: POST with `body`; the reply body.
    std::string control(const std::string& pathAndQuery, const std::string& body = std::string());
    // Steps frames, with real time between them for the updater's thread, until `done` (at most
    // `limitMs`); whether it happened.
    bool pump(const std::function<bool()>& done, int limitMs = 15000);
    // The requests the server received so far: (method, path, body, connection id).
    struct Request {
        std::string method, path, query, body;
        int connection = 0;
    };
    std::vector<Request> requests();

    std::string content() const { return folder->path() + "content/"; }
    std::string root() const { return folder->path() + "root/assets"; }
    std::string assets() const { return folder->path() + "assets/"; }
    std::string base() const;

    std::unique_ptr<testnet::TempDir> folder;
    std::unique_ptr<engine::testing::TestDriver> driver;
    std::unique_ptr<testnet::TestServer> server;
    std::unique_ptr<engine::LogCapture> log;
    vq::NetworkProbe previousProbe;
};

// The whole file, or "<missing>".
std::string slurp(const std::string& path);
bool exists(const std::string& path);

}  // namespace updatertest
