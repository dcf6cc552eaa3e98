/*
 * Runs content updates against a local server in a throwaway folder and records the states they
 * report. SetUp builds the packaged assets on disk and then points the engine at them. A test
 * starts the server, places files with serve, and makes an updater whose address comes from
 * base(). A Recorder's callback collects the states under a mutex, because they arrive from the
 * run's thread. runUpdate blocks until a run ends, while pump keeps stepping frames for updates
 * that need the main loop. control and requests need a started server.
 */
#include "support_updater.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <boost/thread/thread.hpp>

#include "Debugger.h"
#include "DataStorage.h"
#include "Shared.h"
#include "engine/FileUtils.h"
#include "engine/Settings.h"
#include "http/HttpClient.h"
#include "json/Json.h"
#include "../../ui/ui_assets.h"
#include "engine/FontAtlas.h"

namespace updatertest {

// The returned function keeps a plain pointer to this recorder, so the recorder must outlive the
// run that reports to it.
vq::Updater::Callback Recorder::callback() {
    return [this](vq::Updater::State state, double fraction) {
        std::lock_guard<std::mutex> guard(_mutex);
        _events.emplace_back(static_cast<int>(state), fraction);
    };
}

std::vector<std::pair<int, double>> Recorder::events() const {
    std::lock_guard<std::mutex> guard(_mutex);
    return _events;
}

// Drops repeats that follow each other, as progress reports do, but keeps a state that comes back
// later: 1, 1, 2, 1 becomes 1, 2, 1. It works on the copy from events(), so the lock is not held
// during the loop.
std::vector<int> Recorder::states() const {
    std::vector<int> out;
    for (const auto& e : events()) {
        if (out.empty() || out.back() != e.first) out.push_back(e.first);
    }
    return out;
}

int Recorder::last() const {
    const auto all = events();
    return all.empty() ? 0 : all.back().first;
}

bool Recorder::saw(int state) const {
    for (const auto& e : events()) {
        if (e.first == state) return true;
    }
    return false;
}

void UpdaterFixture::SetUp() {
    // The local server is reachable whatever this machine's interfaces say.
    previousProbe = vq::setNetworkProbe([] { return true; });
    log = std::make_unique<engine::LogCapture>();
    folder = std::make_unique<testnet::TempDir>();
    engine::testing::TestDriver::Options options;
    options.gl = true;  // pictures load only with rendering installed
    driver = std::make_unique<engine::testing::TestDriver>(options);
    std::filesystem::create_directories(assets() + "vqother");
    const std::string dv = "/usr/share/fonts/truetype/dejavu/";
    uitest::linkFont(assets(), "vqfonts/VARodEvur-Bold.ttf", dv + "DejaVuSans-Bold.ttf");
    uitest::linkFont(assets(), "vqfonts/NotoSans-Bold.ttf", dv + "DejaVuSans-Bold.ttf");
    uitest::linkFont(assets(), "vqfonts/fontawesome-webfont.ttf", dv + "DejaVuSans.ttf");
    uitest::writePng(assets() + "images/dialogs/top_bar.png", 24, 24, 255, 255, 255);
    uitest::writePng(assets() + "images/dialogs/lineart/1.png", 40, 40, 200, 200, 200);
    uitest::writePng(assets() + "images/settings/button_phone.png", 81, 81, 255, 255, 255);
    uitest::writePng(assets() + "images/settings/button_tablet.png", 67, 67, 255, 255, 255);
    uitest::writePng(assets() + "images/dialogs/download_bar_background.png", 40, 10, 200, 200, 200);
    uitest::writePng(assets() + "images/dialogs/update_texture.png", 16, 16, 0, 167, 181);
    std::filesystem::create_directories(content());
    std::filesystem::create_directories(folder->path() + "root");
    // The first line ends in \r\n and the second in \n, so whatever reads the versions meets both
    // line endings.
    testnet::writeFile(assets() + "vqother/versions.txt", "build: 412\r\nvqlib: 97\n");
    ASSERT_TRUE(engine::FileUtils::getInstance()->setAssetRoot(assets()));
    engine::FileUtils::getInstance()->setSearchPaths({});
    // These values are shared by the whole process and would otherwise carry over from an earlier
    // test.
    vq::DataStorage::resetMemory();
    vq::Shared::resetForTesting();
    vq::Debugger::flag8 = false;
    vq::serverGameVersion.store(0);
    engine::Settings::getInstance()->setIntegerForKey("ABTestingID", 1234);
}

// The order matters: the server reads from the folder and the driver uses assets in it, so both go
// before the folder is deleted.
void UpdaterFixture::TearDown() {
    server.reset();
    driver.reset();
    engine::FontAtlas::removeAllAtlases();
    vq::Shared::resetForTesting();
    folder.reset();
    log.reset();
    // The probe is global, so the one that SetUp replaced is put back for other tests.
    vq::setNetworkProbe(previousProbe);
}

void UpdaterFixture::startServer() {
    server = std::make_unique<testnet::TestServer>(
        "tools/servers/content_server.py", std::vector<std::string>{"--content", content(), "--control"}, false);
}

// Without a server this gives a loopback port where the tests count on nobody listening, so a run
// ends in a connection failure.
std::string UpdaterFixture::base() const {
    return server ? server->base() + "/asset/application" : std::string("http://127.0.0.1:9/asset/application");
}

// For example serve("fr", "voice.txt", ...) writes band/fr/android/voice.txt under content(). The
// name may contain subfolders, since the parent folder is created first. Files can be added while
// the server is running.
void UpdaterFixture::serve(const std::string& part, const std::string& name, const std::string& bytes) {
    const std::string path = content() + "band/" + part + "/android/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    testnet::writeFile(path, bytes);
}

void UpdaterFixture::unserve(const std::string& part, const std::string& name) {
    std::filesystem::remove(content() + "band/" + part + "/android/" + name);
}

std::unique_ptr<vq::Updater> UpdaterFixture::makeUpdater(const std::string& language, bool additional) {
    return std::make_unique<vq::Updater>(base(), "band/" + language + "/android", root(), additional);
}

// The thread uses the updater and recorder by reference, so it must be joined before returning,
// even after the timeout. abort and interrupt are there to make that last join, which has no
// limit, come to an end.
void UpdaterFixture::runUpdate(vq::Updater& updater, Recorder& recorder, bool confirmed) {
    boost::thread thread([&] { updater.update(recorder.callback(), confirmed, false); });
    if (!thread.try_join_for(boost::chrono::seconds(20))) {
        updater.abort();
        thread.interrupt();
        thread.join();
        ADD_FAILURE() << "the run did not end in time";
    }
}

std::string UpdaterFixture::control(const std::string& pathAndQuery, const std::string& body) {
    const auto t = testnet::secs(5);
    // rfind with position 0 tests for a prefix. Only a request without a body to /control/log is a
    // GET; "/control/fail?..." is a POST even with an empty body.
    httpclient::HttpClient client(body.empty() && pathAndQuery.rfind("/control/log", 0) == 0 ? httpclient::Method::GET
                                                                                               : httpclient::Method::POST,
                                  server->base() + pathAndQuery, t, t, t, 65536);
    if (!body.empty()) client << body << std::flush;
    return client.readBody();
}

bool UpdaterFixture::pump(const std::function<bool()>& done, int limitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        driver->step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look, since the condition may have come true in the final step or sleep before the
    // time ran out.
    return done();
}

std::vector<UpdaterFixture::Request> UpdaterFixture::requests() {
    const std::string text = control("/control/log");
    json::Pool pool;
    // The log arrives as a bare array, but the parser returns a Struct, so the text is wrapped in
    // an object under the key "log".
    std::istringstream in("{\"log\":" + text + "}");
    json::Unmarshaller parser(in);
    json::Struct& top = parser.unmarshall(pool);
    std::vector<Request> out;
    for (const json::Value* item : static_cast<const json::Array&>(top["log"])) {
        const json::Struct& entry = json::cast::Struct(*item);
        // The strings are copied into the request because the parsed values belong to the pool,
        // which ends with this function.
        Request r;
        r.method = json::cast::String(entry["method"]);
        r.path = json::cast::String(entry["path"]);
        r.query = json::cast::String(entry["query"]);
        r.body = json::cast::String(entry["body"]);
        r.connection = static_cast<int>(json::cast::Int(entry["connection"]));
        out.push_back(r);
    }
    return out;
}

std::string slurp(const std::string& path) {
    // Binary mode keeps line endings as they are, so the result can be compared byte for byte with
    // what was served.
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace updatertest
