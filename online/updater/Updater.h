#pragma once
// The content updater: brings the downloadable content of one content id ("GAME/LANGUAGE/PLATFORM")
// into line with the content update server.
//
// Under its root R the updater keeps the common part in R/all and the language part in
// R/<language>. Each part folder holds the installed files under their listed names, ".cache" (the
// part's file cache: a text archive of a map from file name to (SHA-1, size)), ".ready" (an empty
// marker written after a complete run) and "<name>.downloaded" files (new content that is complete
// but not yet installed, or still being downloaded).
//
// One run (`update`) lists both parts, asks its owner for a confirmation when files must be
// downloaded, fetches every missing file in one multi-file request, checks each file's size and
// SHA-1 against the listing, installs the files, removes those the server no longer lists and
// writes the ready markers. A download that fails or does not match its listing leaves the
// installed files as they were. A file name from the server never leaves its part folder.

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/optional.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

namespace httpclient {
class HttpClient;
}

namespace vq {

// The latest "currentBuildNumber" that any run received from the server; 0 until one arrived.
// Written on updater threads, read on the main thread.
extern std::atomic<int> serverGameVersion;

// This installation's A/B test id.
class ABTestingManager {
public:
    // The id stored under "ABTestingID" in the engine's settings store; when none is stored, a new
    // one below 3628800 is drawn, stored and flushed. Safe from any thread.
    static int getID();
};

// The content server's base addresses (plain HTTP, path "/asset/application"). Each is the value of
// its key in the engine's settings store when that is not empty, else the built-in default.
class UpdaterServer {
public:
    static constexpr const char* kProductionKey = "UpdaterServerApi";
    static constexpr const char* kTestKey = "UpdaterTestServerApi";
    static constexpr const char* kProductionDefault = "http://127.0.0.1:8480/asset/application";
    static constexpr const char* kTestDefault = "http://127.0.0.1:8481/asset/application";
    static std::string production();
    static std::string test();
    // The test server when the debug flag 8 is set, else the production server.
    static std::string current();
};

// Makes every folder (0755) on the way to the file `path`; the last component is not made.
// Throws std::runtime_error "Can't create directory <prefix>: <system error>".
void createParentDirectories(const std::string& path);

class Updater {
public:
    enum State : int {
        STATE_NONE = 0,          // owners only: nothing reported yet
        STATE_STARTED = 1,       // fraction 0
        STATE_WAITING = 2,       // files must be downloaded; waiting for `confirm`
        STATE_WORKING = 3,       // fraction 0..1
        STATE_FINISHED = 4,      // 1; 0 when the run was interrupted
        STATE_SERVER_ERROR = 5,  // failed request or error reply
        STATE_CONNECTION_ERROR = 6,
        STATE_IN_PREPARATION = 7,  // the server has no content for this id yet
    };
    // Called on the run's thread with a state and its fraction.
    using Callback = std::function<void(State, double)>;
    // (file name, language part)
    using FileKey = std::pair<std::string, bool>;
    // (SHA-1 as 40 hexadecimal digits, size in bytes)
    using FileInfo = std::pair<std::string, std::uint32_t>;
    using FileCache = std::map<FileKey, FileInfo>;

    static constexpr std::size_t kPieceSize = 4096;
    static constexpr std::uint64_t kCacheWriteInterval = 262144;
    // Largest listing reply read (bytes); a larger one is a failed run.
    static constexpr std::size_t kMaxListingSize = 16u << 20;

    // `baseAddress` ends with "/asset/application"; `id` is "GAME/LANGUAGE/PLATFORM"; `root` the
    // content folder, made with its "all" and language folders. Throws std::runtime_error "Invalid
    // id (use id in form GAME/LANGUAGE/PLATFORM, eg. wisp/es_MX/ios)" for an id with fewer than two
    // "/" (or a part that is empty or names a folder above), "Can't create /all directory" and
    // "Can't create /<language> directory".
    Updater(const std::string& baseAddress, const std::string& id, const std::string& root,
            bool additionalContent);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // One run on the calling (worker) thread; blocks on the network and while waiting for
    // `confirm`. `confirmed` lets it download without waiting; `nested` marks the runs of the
    // all-languages mode. Never throws: every failure becomes a state.
    void update(const Callback& callback, bool confirmed, bool nested);
    // Lets a waiting run download. Any thread.
    void confirm();
    // Stops the run: its blocked network call ends at once and it reports nothing more. Any thread.
    void abort();
    bool aborted() const { return _aborted.load(); }

    // Whether the common part and `language` are complete under this updater's root.
    bool ready(const std::string& language) const;
    // The same under `root`: both "all/.ready" and "<language>/.ready" can be opened.
    static bool ready(const std::string& language, const std::string& root);

    // One request (POST with `body` when it is not empty, else GET). The reply's body stream, or
    // null when the status is not 200. Throws what the HTTP client throws.
    std::shared_ptr<std::istream> download(const std::string& address, const std::string& body);

    // Replaces the in-memory file cache with the two cache files (unreadable parts give a warning).
    void loadFileCache();
    // Writes the in-memory file cache into the two cache files. Throws "Can't write to .cache".
    void saveFileCache();

    // The listing query: "?appBuildNumber=..&vqlibBuildNumber=..&ab=.." and the packages.
    std::string listingQuery();
    // Build numbers read from the text of "vqother/versions.txt" ("build: %i", "vqlib: %i").
    static std::pair<int, int> parseVersions(const std::string& text);

    const FileCache& fileCache() const { return _fileCache; }
    const std::string& root() const { return _root; }
    const std::string& game() const { return _game; }
    const std::string& language() const { return _language; }
    const std::string& platform() const { return _platform; }
    // The all-languages mode switches the language between its nested runs.
    void setLanguage(const std::string& language) { _language = language; }
    // R + "/all" or R + "/" + language.
    std::string partFolder(bool languagePart) const;
    // The path of `name` inside its part folder. Throws std::runtime_error for a name that could
    // leave it.
    std::string filePath(const std::string& name, bool languagePart) const;

private:
    struct Listed {
        std::string sha1;
        std::uint32_t size;
    };
    // True when the run ended normally (its state 4 is still to report); false when it already
    // reported its final state.
    bool run(const Callback& callback, bool confirmed);
    void runAllLanguages(const Callback& callback);
    // Listing of one part into the sets; false when the run ended with a state.
    bool listPart(const Callback& callback, bool languagePart, bool& commonEmpty, std::set<FileKey>& listed,
                  std::map<FileKey, Listed>& toDownload, std::set<FileKey>& toInstall);
    void receiveBlobs(const Callback& callback, std::istream& in, const std::map<FileKey, Listed>& toDownload,
                      std::set<FileKey>& toInstall);
    void install(const FileKey& key);
    void removeStale(const FileKey& key);
    void writeReadyMarkers();
    void dropClient();

    std::string _base;
    std::string _root;
    bool _additionalContent;
    std::string _game, _language, _platform;
    FileCache _fileCache;
    std::shared_ptr<httpclient::HttpClient> _client;
    boost::optional<std::string> _lastConnection;
    bool _confirmed = false;
    boost::mutex _lock;
    boost::condition_variable _wakeUp;
    std::atomic<bool> _aborted{false};
};

}  // namespace vq
