/*
 * Brings the content files of one game, language and platform in line with a server's listings.
 * update wraps run and turns its exceptions into callback states; run compares the listings of the
 * common and the language part with the cache, fetches missing content by hash, renames it into
 * place, removes what is no longer listed and marks the parts ready. These steps share _fileCache,
 * which is saved between them so that a later run can go on from what is already on disk. confirm
 * and abort may come from other threads, so _lock guards the client and the consent flag.
 */
#include "updater/Updater.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/thread/thread.hpp>

#include <openssl/evp.h>

#include "Debugger.h"
#include "Shared.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/SceneRunner.h"
#include "engine/Settings.h"
#include "http/HttpClient.h"
#include "json/Json.h"
#include "sound/SoundsController.h"
#include "updater/CacheArchive.h"

namespace vq {

std::atomic<int> serverGameVersion{0};

namespace {

const char* const kTag = "Updater";
const char* const kVersionsFile = "vqother/versions.txt";
// Marks a file that has arrived but is not installed yet, both on disk and as a cache key: "a.png"
// waits as "a.png.downloaded".
const char* const kDownloadSuffix = ".downloaded";
constexpr int kAbRange = 3628800;  // 10!
constexpr int kTimeoutSeconds = 5;

using DiskMap = std::map<std::string, std::pair<std::string, std::uint32_t>>;

std::string systemError() { return std::strerror(errno); }

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Makes the folder (0755); one that exists already is fine, a file of that name is not.
bool makeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0 || (errno == EEXIST && isFolder(path)); }

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool isSha1(const std::string& text) {
    if (text.size() != 40) return false;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Letter case is ignored because isSha1 accepts capitals while Sha1::hex writes small letters.
bool sameHash(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Why a listed or cached file name is refused, or null when it is acceptable. The name is joined
// below its part folder, so it must not climb out of it, and it must not clash with the part's own
// bookkeeping files.
const char* nameProblem(const std::string& name) {
    if (name.find("..") != std::string::npos) return "Invalid filename (contains ..)";
    // Leading slashes are dropped for the checks below, which makes "/.cache" as reserved as
    // ".cache"; "sub/.cache" is a different file and passes.
    std::string bare = name;
    while (!bare.empty() && bare[0] == '/') bare.erase(0, 1);
    if (bare.empty() || bare.back() == '/') return "Invalid filename (no file name)";
    // The system calls take the path as a C string and would stop at the null byte, naming another
    // file than the one checked.
    if (name.find('\0') != std::string::npos) return "Invalid filename (contains a null byte)";
    if (bare == ".cache" || bare == ".ready") return "Invalid filename (reserved name)";
    return nullptr;
}

// Reads eight bytes, lowest first: 2, 1 and six zeros give 1 * 256 + 2 = 258. A short read throws.
std::uint64_t readU64(std::istream& in) {
    unsigned char bytes[8];
    in.read(reinterpret_cast<char*>(bytes), 8);
    if (!in.good()) throw std::runtime_error("bad bit");
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

// Running SHA-1 digest: add takes the data piece by piece and hex closes it, so hex is called once
// and last. The object owns its context and therefore cannot be copied.
class Sha1 {
public:
    Sha1() : _ctx(EVP_MD_CTX_new()) {
        if (!_ctx || EVP_DigestInit_ex(_ctx, EVP_sha1(), nullptr) != 1) throw std::runtime_error("SHA-1 unavailable");
    }
    ~Sha1() { EVP_MD_CTX_free(_ctx); }
    Sha1(const Sha1&) = delete;
    Sha1& operator=(const Sha1&) = delete;
    void add(const char* data, std::size_t size) { EVP_DigestUpdate(_ctx, data, size); }
    std::string hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(_ctx, digest, &length);
        static const char* const digits = "0123456789abcdef";
        std::string out;
        for (unsigned int i = 0; i < length; ++i) {
            out += digits[digest[i] >> 4];
            out += digits[digest[i] & 15];
        }
        return out;
    }

private:
    EVP_MD_CTX* _ctx;
};

// Largest cache file read; a real one holds about a hundred bytes a file.
constexpr std::streamoff kMaxCacheFileSize = 64 << 20;

// Reads the map of one cache file into `out`; entries read before an error are kept.
void readCacheFile(const std::string& path, DiskMap& out) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return;
    // The size is measured up front because it is the archive's upper bound for a string length;
    // tellg gives -1 on failure, which is refused below.
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(0);
    if (size < 0 || size > kMaxCacheFileSize) {
        std::cout << "Warning: can't read .cache (" << size << " bytes)" << std::endl;
        return;
    }
    try {
        CacheIArchive archive(file, static_cast<std::size_t>(size));
        archive >> out;
    } catch (const std::exception&) {
        std::cout << "Warning: can't read .cache" << std::endl;
    }
}

void writeCacheFile(const std::string& path, const DiskMap& map) {
    std::ofstream file(path, std::ios::out | std::ios::trunc);
    if (!file) throw std::runtime_error("Can't write to .cache");
    {
        // The archive's destructor can still write to the stream, so the archive has to be gone
        // before the file is closed.
        boost::archive::text_oarchive archive(file);
        archive << map;
    }
    file.close();
    if (!file) throw std::runtime_error("Can't write to .cache");
}

void touch(const std::string& path) {
    std::ofstream file(path, std::ios::out | std::ios::trunc);
    if (!file) throw std::runtime_error("Can't write " + path);
}

}  // namespace

// ---- helpers ---------------------------------------------------------------------------------

int ABTestingManager::getID() {
    // Both updater threads may ask at once; only one draws.
    static std::mutex drawLock;
    std::lock_guard<std::mutex> guard(drawLock);
    engine::Settings* settings = engine::Settings::getInstance();
    int id = settings->getIntegerForKey("ABTestingID", -1);
    if (id < 0) {
        id = static_cast<int>(lrand48() % kAbRange);
        settings->setIntegerForKey("ABTestingID", id);
        settings->flush();
    }
    return id;
}

std::string UpdaterServer::production() {
    const std::string value = engine::Settings::getInstance()->getStringForKey(kProductionKey, "");
    return value.empty() ? kProductionDefault : value;
}

std::string UpdaterServer::test() {
    const std::string value = engine::Settings::getInstance()->getStringForKey(kTestKey, "");
    return value.empty() ? kTestDefault : value;
}

std::string UpdaterServer::current() { return Debugger::flag8 ? test() : production(); }

void createParentDirectories(const std::string& path) {
    // For "/a/b/c.png" this makes "/a" and then "/a/b". Starting at 1 skips the root slash, and
    // the last part is left out because it is the file.
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/') continue;
        const std::string prefix = path.substr(0, i);
        if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
            throw std::runtime_error("Can't create directory " + prefix + ": " + systemError());
    }
}

// ---- construction and folders ------------------------------------------------------------------

Updater::Updater(const std::string& baseAddress, const std::string& id, const std::string& root,
                 bool additionalContent)
    : _base(baseAddress), _root(root), _additionalContent(additionalContent) {
    const std::size_t first = id.find('/');
    const std::size_t second = first == std::string::npos ? first : id.find('/', first + 1);
    if (second == std::string::npos) throw std::runtime_error("Invalid id (use id in form GAME/LANGUAGE/PLATFORM, eg. wisp/es_MX/ios)");
    _game = id.substr(0, first);
    _language = id.substr(first + 1, second - first - 1);
    _platform = id.substr(second + 1);
    // The language names a folder under the root.
    if (_language.empty() || _language.find("..") != std::string::npos)
        throw std::runtime_error("Invalid id (use id in form GAME/LANGUAGE/PLATFORM, eg. wisp/es_MX/ios)");
    // mkdir makes a single level, so the root comes before its part folders and the root's own
    // parent must already exist.
    if (!makeFolder(_root) || !makeFolder(partFolder(false))) throw std::runtime_error("Can't create /all directory");
    if (!makeFolder(partFolder(true))) throw std::runtime_error("Can't create /" + _language + " directory");
}

Updater::~Updater() = default;

// Gives the folder without a closing slash: root "/d/assets" leads to "/d/assets/all" or, for
// language "en", to "/d/assets/en". It follows _language, which runAllLanguages changes between
// runs.
std::string Updater::partFolder(bool languagePart) const {
    std::string folder = _root;
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + (languagePart ? _language : std::string("all"));
}

// Joins a checked name to its part folder; "img/a.png" and "/img/a.png" give the same path. The
// check also rules out an empty name, so name[0] exists.
std::string Updater::filePath(const std::string& name, bool languagePart) const {
    if (const char* problem = nameProblem(name)) throw std::runtime_error(problem);
    std::string path = partFolder(languagePart);
    if (name[0] != '/') path += '/';
    return path + name;
}

bool Updater::ready(const std::string& language, const std::string& root) {
    std::string folder = root;
    if (folder.empty() || folder.back() != '/') folder += '/';
    return std::ifstream(folder + "all/.ready").good() && std::ifstream(folder + language + "/.ready").good();
}

bool Updater::ready(const std::string& language) const { return ready(language, _root); }

// ---- file cache ----------------------------------------------------------------------------------

void Updater::loadFileCache() {
    // The cache in memory belongs to the current _language, so each run starts again from the
    // files on disk.
    _fileCache.clear();
    DiskMap common, own;
    readCacheFile(partFolder(false) + "/.cache", common);
    readCacheFile(partFolder(true) + "/.cache", own);
    const auto insert = [this](const DiskMap& map, bool flag) {
        for (const auto& entry : map) {
            // A name that could leave the part folder is never used as a path.
            std::string bare = entry.first;
            // install strips the suffix, so the bare name is checked too: ".ready.downloaded"
            // would otherwise become ".ready".
            if (endsWith(bare, kDownloadSuffix)) bare.resize(bare.size() - std::strlen(kDownloadSuffix));
            if (nameProblem(bare) || nameProblem(entry.first)) {
                std::cout << "Warning: dropped .cache entry " << entry.first << std::endl;
                continue;
            }
            _fileCache.emplace(FileKey(entry.first, flag), entry.second);
        }
    };
    insert(common, false);
    insert(own, true);
}

void Updater::saveFileCache() {
    DiskMap common, own;
    for (const auto& entry : _fileCache) (entry.first.second ? own : common)[entry.first.first] = entry.second;
    writeCacheFile(partFolder(false) + "/.cache", common);
    // The all-languages mode switches to languages whose folder may not exist yet.
    makeFolder(partFolder(true));
    writeCacheFile(partFolder(true) + "/.cache", own);
}

// ---- requests ----------------------------------------------------------------------------------

std::shared_ptr<std::istream> Updater::download(const std::string& address, const std::string& body) {
    const httpclient::Method method(body.empty() ? httpclient::Method::GET : httpclient::Method::POST);
    std::shared_ptr<httpclient::HttpClient> client;
    {
        // Replacing _client may destroy the previous client, and an interruption must not come out
        // of that destructor.
        boost::this_thread::disable_interruption noInterruption;
        boost::lock_guard<boost::mutex> guard(_lock);
        // The previous client is handed on only when the last reply said exactly "keep-alive";
        // without that header, or after dropClient, a new client with its own timeouts is made.
        if (_lastConnection && *_lastConnection == "keep-alive" && _client) {
            client = std::make_shared<httpclient::HttpClient>(method, address, *_client);
        } else {
            const auto timeout = boost::posix_time::seconds(kTimeoutSeconds);
            client = std::make_shared<httpclient::HttpClient>(method, address, timeout, timeout, timeout,
                                                              httpclient::kDefaultLineLimit);
        }
        _client = client;  // the previous client goes here
    }
    // An abort that came before the client was stored could not reach it. abort sets the flag
    // before it takes the lock, so either it finds this client or the flag is seen here.
    if (_aborted.load()) client->abort();
    client->headersOut()->add("Connection", "keep-alive");
    if (!body.empty()) {
        client->headersOut()->add("Content-Type", "application/json");
        *client << body << std::flush;
    }
    client->finishRequest();
    if (client->status() == 200) {
        boost::lock_guard<boost::mutex> guard(_lock);
        _lastConnection = client->headersIn()->get("Connection");
        // The returned pointer shares ownership of the whole client, which therefore lives as long
        // as the caller holds the stream.
        return std::shared_ptr<std::istream>(client, client.get());
    }
    dropClient();
    return nullptr;
}

void Updater::dropClient() {
    // Closing the connection waits for its I/O thread, an interruption point that must not throw
    // out of the client's destructor.
    boost::this_thread::disable_interruption noInterruption;
    std::shared_ptr<httpclient::HttpClient> old;
    {
        boost::lock_guard<boost::mutex> guard(_lock);
        old.swap(_client);
        _lastConnection = boost::none;
    }
    old.reset();  // outside the lock
}

std::pair<int, int> Updater::parseVersions(const std::string& text) {
    int build = 0, vqlib = 0;
    std::size_t start = 0;
    // "build: 120\r\nvqlib: 7" gives 120 and 7; the empty piece between \r and \n is skipped and a
    // missing line leaves 0.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        // %i also takes octal and hexadecimal, so "010" would be read as 8.
        if (!line.empty() && line[0] == 'b') std::sscanf(line.c_str(), "build: %i", &build);
        if (!line.empty() && line[0] == 'v') std::sscanf(line.c_str(), "vqlib: %i", &vqlib);
        start = end + 1;
    }
    return {build, vqlib};
}

std::string Updater::listingQuery() {
    const std::pair<int, int> versions =
        parseVersions(engine::FileUtils::getInstance()->getStringFromFile(kVersionsFile));
    // Versions 120 and 7, id 5 and the packages "a" and "" give
    // "?appBuildNumber=120&vqlibBuildNumber=7&ab=5&packages[0]=a&packages[1]"; an empty package
    // keeps its index but gets no equals sign.
    std::string query = "?appBuildNumber=" + std::to_string(versions.first) +
                        "&vqlibBuildNumber=" + std::to_string(versions.second) +
                        "&ab=" + std::to_string(ABTestingManager::getID());
    std::vector<std::string> packages;
    {
        boost::lock_guard<boost::mutex> guard(_lock);
        packages = Shared::getPackages();
    }
    for (std::size_t i = 0; i < packages.size(); ++i) {
        query += "&packages[" + std::to_string(i) + "]";
        if (!packages[i].empty()) query += "=" + packages[i];
    }
    engine::logPrint(engine::LOG_DEBUG, kTag, "build versions=%s", query.c_str());
    return query;
}

// ---- the run ---------------------------------------------------------------------------------------

void Updater::confirm() {
    {
        // The flag changes under the lock that run holds while testing it, so the wake-up cannot
        // fall between the test and the wait.
        boost::lock_guard<boost::mutex> guard(_lock);
        _confirmed = true;
    }
    _wakeUp.notify_all();
}

void Updater::abort() {
    // The flag goes first: the error that aborting the client causes is then already recognised in
    // update as an abort.
    _aborted.store(true);
    boost::lock_guard<boost::mutex> guard(_lock);
    if (_client) _client->abort();
}

void Updater::update(const Callback& callback, bool confirmed, bool nested) {
    try {
        // Nested runs are passed as confirmed, so they go past this and do not start the languages
        // over again.
        if (Shared::downloadAllLanguages && !confirmed && !nested) {
            runAllLanguages(callback);
            return;
        }
        // False means that run has already reported why it ended, so no final state is added.
        const bool finished = run(callback, confirmed);
        dropClient();
        // A nested run leaves its final state to the all-languages run around it.
        if (finished && !nested) callback(STATE_FINISHED, 1);
    } catch (const boost::thread_interrupted&) {
        dropClient();
        // Fraction 0 tells an interrupted run from a completed one, which reports 1.
        callback(STATE_FINISHED, 0);
    } catch (const std::exception& e) {
        // An aborted run ends without a callback; whoever aborted it has to know that no final
        // state comes.
        if (_aborted.load()) {
            engine::logPrint(engine::LOG_INFO, kTag, "aborted run ended: %s", e.what());
            dropClient();
            return;
        }
        engine::logPrint(engine::LOG_WARN, kTag, "update failed: %s", e.what());
        dropClient();
        // Other failures share this state, a full disk or a bad hash included; the background loop
        // then waits 60 seconds.
        callback(STATE_CONNECTION_ERROR, 0);
    }
}

void Updater::runAllLanguages(const Callback& callback) {
    engine::SceneRunner* runner = engine::SceneRunner::getInstance();
    // This pause has to be matched by the resume at the end. update catches the errors of a single
    // language, so a failed one does not keep the loop from getting there.
    runner->performOnMainThread([runner] {
        runner->pauseMainScheduler();
        SoundsController::shared()->pauseBackgroundMusic();
    });
    const std::string own = _language;
    for (const std::string& language : Shared::getAllLanguages()) {
        if (language == "en") continue;
        _language = language;
        Callback copy = callback;
        update(copy, true, true);
    }
    _language = own;
    callback(STATE_FINISHED, 1);
    runner->performOnMainThread([runner] {
        runner->resumeMainScheduler();
        SoundsController::shared()->resumeBackgroundMusic();
    });
}

bool Updater::listPart(const Callback& callback, bool languagePart, bool& commonEmpty, std::set<FileKey>& listed,
                       std::map<FileKey, Listed>& toDownload, std::set<FileKey>& toInstall) {
    boost::this_thread::interruption_point();
    const std::string address =
        _base + "/" + _game + "/" + (languagePart ? _language : std::string("all")) + "/" + _platform + listingQuery();
    std::shared_ptr<std::istream> in = download(address, "");
    if (!in) {
        dropClient();
        callback(STATE_SERVER_ERROR, 0);
        return false;
    }
    std::string text;
    char buffer[kPieceSize];
    for (;;) {
        const std::streamsize n = in->rdbuf()->sgetn(buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > kMaxListingSize) throw std::runtime_error("Listing reply too large");
    }
    in.reset();
    boost::this_thread::interruption_point();
    engine::logPrint(engine::LOG_DEBUG, kTag, "json=%s", text.c_str());
    json::Pool pool;
    std::istringstream stream(text);
    json::Unmarshaller parser(stream);
    json::Struct& reply = parser.unmarshall(pool);
    if (reply.hasKey("error")) {
        dropClient();
        callback(STATE_SERVER_ERROR, 0);
        return false;
    }
    if (json::Value* build = reply.get("currentBuildNumber")) serverGameVersion.store(static_cast<int>(*build));
    json::Value& filesValue = reply["files"];
    if (filesValue.type() != json::Value::ArrayType) filesValue.get_(0);  // throws the kind error
    const json::Array& files = static_cast<const json::Array&>(filesValue);
    // The language call needs this answer, so the common part is listed first. Were two empty
    // listings accepted, all cached files would count as stale and be removed.
    if (!languagePart) commonEmpty = files.empty();
    if (languagePart && files.empty() && commonEmpty) {
        dropClient();
        callback(STATE_IN_PREPARATION, 0);
        return false;
    }
    for (const json::Value* item : files) {
        const json::Struct& entry = json::cast::Struct(*item);
        const std::string& name = json::cast::String(entry["filename"]);
        const std::string& sha1 = json::cast::String(entry["sha1"]);
        const std::int64_t size = json::cast::Int(entry["size"]);
        if (const char* problem = nameProblem(name)) throw std::runtime_error(problem);
        // A listed "a.downloaded" would share its path and key with the waiting copy of "a".
        if (endsWith(name, kDownloadSuffix)) throw std::runtime_error("Invalid filename (reserved suffix)");
        // The hash goes into the multi-file request and the size into the cache as they are.
        if (!isSha1(sha1)) throw std::runtime_error("Invalid sha1 for " + name);
        // The cache holds sizes in 32 bits: 4294967295 still fits, 4294967296 would turn into 0.
        if (size < 0 || size > 0xFFFFFFFFll) throw std::runtime_error("Invalid size for " + name);
        const FileKey key(name, languagePart);
        const FileKey downloaded(name + kDownloadSuffix, languagePart);
        listed.insert(key);
        // The waiting copy counts as listed too, or a download kept from an earlier run would be
        // taken for stale.
        listed.insert(downloaded);
        auto installed = _fileCache.find(key);
        if (installed != _fileCache.end() && installed->second.first == sha1) continue;
        auto waiting = _fileCache.find(downloaded);
        // Arrived in an earlier run that ended before installing it; hash and size must match for
        // it to be used without a new download.
        if (waiting != _fileCache.end() && waiting->second.first == sha1 &&
            waiting->second.second == static_cast<std::uint32_t>(size)) {
            toInstall.insert(key);
            continue;
        }
        // A name listed twice keeps its first entry, as emplace does not overwrite.
        toDownload.emplace(key, Listed{sha1, static_cast<std::uint32_t>(size)});
    }
    return true;
}

// Works in fixed order: compare, wait for consent, download, install, remove, mark ready. Progress
// runs from 0 to 0.75 for the download, to 0.95 for installing and to just under 0.99 for
// removals.
bool Updater::run(const Callback& callback, bool confirmed) {
    {
        boost::lock_guard<boost::mutex> guard(_lock);
        // This overwrites an earlier confirm, so consent counts only when it is given after this
        // point.
        _confirmed = confirmed;
    }
    callback(STATE_STARTED, 0);
    loadFileCache();

    std::set<FileKey> listed;
    std::map<FileKey, Listed> toDownload;
    std::set<FileKey> toInstall;
    bool commonEmpty = false;
    if (!listPart(callback, false, commonEmpty, listed, toDownload, toInstall)) return false;
    const bool skipLanguage = _additionalContent && !ready(_language);
    if (!skipLanguage && !listPart(callback, true, commonEmpty, listed, toDownload, toInstall)) return false;

    std::set<FileKey> stale;
    for (const auto& entry : _fileCache) {
        // Only files the cache knows can become stale; other files in the folders are left alone.
        if (!listed.count(entry.first)) stale.insert(entry.first);
    }

    if (!toDownload.empty()) {
        callback(STATE_WAITING, 0);
        boost::unique_lock<boost::mutex> guard(_lock);
        while (!_confirmed) _wakeUp.wait(guard);  // an interruption point
    }
    if (toDownload.empty() && toInstall.empty() && stale.empty()) return true;

    callback(STATE_WORKING, 0);
    std::map<std::string, std::vector<FileKey>> byHash;
    // Files with equal content share one request entry: "a.png" and "b.png" with the same hash are
    // asked for once, and receiveBlobs writes both.
    for (const auto& entry : toDownload) byHash[entry.second.sha1].push_back(entry.first);
    std::string body = "{\"files\":[";
    bool first = true;
    for (const auto& entry : byHash) {
        if (!first) body += ",";
        first = false;
        body += "\"" + entry.first + "\"";
    }
    body += "]}";
    boost::this_thread::interruption_point();
    boost::this_thread::interruption_point();
    std::shared_ptr<std::istream> in = download(_base + "/file/multiget", body);
    if (!in) {
        dropClient();
        callback(STATE_SERVER_ERROR, 0);
        return false;
    }
    receiveBlobs(callback, *in, toDownload, toInstall);
    // From here on a failure costs no new download while the listing stays the same: the next run
    // finds the waiting copies in the cache.
    saveFileCache();
    in.reset();
    callback(STATE_WORKING, 0.75);

    // Everything listed must have arrived before anything is installed: a partial download would
    // mix old and new content and still be marked ready.
    for (const auto& entry : toDownload) {
        if (!toInstall.count(entry.first)) throw std::runtime_error("Download incomplete: " + entry.first.first);
    }

    std::size_t i = 0;
    for (const FileKey& key : toInstall) {
        install(key);
        callback(STATE_WORKING, 0.75 + 0.2 * static_cast<double>(i) / static_cast<double>(toInstall.size()));
        ++i;
    }
    saveFileCache();
    callback(STATE_WORKING, 0.95);

    i = 0;
    for (const FileKey& key : stale) {
        removeStale(key);
        callback(STATE_WORKING, 0.95 + 0.04 * static_cast<double>(i) / static_cast<double>(stale.size()));
        ++i;
    }
    saveFileCache();
    callback(STATE_WORKING, 1);

    writeReadyMarkers();
    return true;
}

// The reply is a total and a count, then for each blob 40 hash characters, its size and its bytes.
// Each blob is streamed to all files that share its hash, under the download suffix, and becomes a
// cache entry only after its hash has been checked.
void Updater::receiveBlobs(const Callback& callback, std::istream& in, const std::map<FileKey, Listed>& toDownload,
                           std::set<FileKey>& toInstall) {
    std::map<std::string, std::vector<FileKey>> byHash;
    for (const auto& entry : toDownload) byHash[entry.second.sha1].push_back(entry.first);

    const std::uint64_t total = readU64(in);
    const std::uint64_t count = readU64(in);
    std::uint64_t received = 0, sinceSave = 0;
    char buffer[kPieceSize];
    for (std::uint64_t blob = 0; blob < count; ++blob) {
        boost::this_thread::interruption_point();
        char hashBytes[40];
        in.read(hashBytes, sizeof hashBytes);
        if (!in.good()) throw std::runtime_error("bad bit");
        const std::string hash(hashBytes, sizeof hashBytes);
        const std::uint64_t size = readU64(in);

        std::vector<FileKey> files;
        for (const auto& entry : byHash) {
            // A blob that was not asked for leaves files empty; its bytes are still read, to reach
            // the next blob, but not stored.
            if (sameHash(entry.first, hash)) files = entry.second;
        }
        for (const FileKey& key : files) {
            // A blob that cannot be what the listing announced is refused before it is stored.
            if (toDownload.at(key).size != size) throw std::runtime_error("Size mismatch for " + key.first);
        }
        std::vector<std::unique_ptr<std::ofstream>> outs;
        std::vector<std::string> paths;
        for (const FileKey& key : files) {
            // The installed version stays in place until install renames this copy over it.
            const std::string path = filePath(key.first, key.second) + kDownloadSuffix;
            createParentDirectories(path);
            auto out = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
            if (!*out) throw std::runtime_error("Can't write file " + path + ": " + systemError());
            outs.push_back(std::move(out));
            paths.push_back(path);
        }
        Sha1 digest;
        std::uint64_t left = size;
        while (left > 0) {
            boost::this_thread::interruption_point();
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPieceSize));
            in.read(buffer, static_cast<std::streamsize>(piece));
            if (!in.good()) throw std::runtime_error("bad bit");
            left -= piece;
            if (!outs.empty()) digest.add(buffer, piece);
            for (auto& out : outs) out->write(buffer, static_cast<std::streamsize>(piece));
            received += piece;
            sinceSave += piece;
            const double fraction = total > 0 ? static_cast<double>(received) / static_cast<double>(total) : 0.0;
            // With 100 of 400 bytes received, 0.25 * 0.75 = 0.1875 is reported; the cap holds the
            // value at 0.75 should more arrive than announced.
            callback(STATE_WORKING, std::min(fraction, 1.0) * 0.75);
        }
        bool written = true;
        for (auto& out : outs) {
            out->flush();
            out->close();
            written = written && !out->fail();
        }
        if (!files.empty()) {
            const bool intact = sameHash(digest.hex(), hash);
            if (!written || !intact) {
                for (const std::string& path : paths) ::unlink(path.c_str());
                throw std::runtime_error(written ? "Corrupt download (SHA-1 mismatch) for " + files.front().first
                                                 : "Can't write file " + paths.front());
            }
        }
        for (const FileKey& key : files) {
            toInstall.insert(key);
            // The hash is kept as the listing spelled it, because listPart compares it exactly on
            // the next run.
            _fileCache[FileKey(key.first + kDownloadSuffix, key.second)] =
                FileInfo(toDownload.at(key).sha1, static_cast<std::uint32_t>(size));
        }
        // Bounds what has to be fetched again after a break. Saves fall between blobs, so the file
        // lists completed copies only.
        if (sinceSave > kCacheWriteInterval) {
            saveFileCache();
            sinceSave = 0;
        }
    }
}

// Turns a waiting copy into the installed file, on disk and in the cache. An entry missing from
// the cache is only reported and the other files go on.
void Updater::install(const FileKey& key) {
    const FileKey downloaded(key.first + kDownloadSuffix, key.second);
    auto entry = _fileCache.find(downloaded);
    if (entry == _fileCache.end()) {
        std::cout << "Warning: inconsistent .cache:" << std::endl
                  << "Couldn't find file " << key.first << kDownloadSuffix << " for "
                  << (key.second ? _language : std::string("all")) << std::endl;
        return;
    }
    const std::string target = filePath(key.first, key.second);
    const std::string source = target + kDownloadSuffix;
    createParentDirectories(target);
    // Both names are in the same folder, so the rename replaces an older version in one step.
    if (std::rename(source.c_str(), target.c_str()) != 0)
        throw std::runtime_error("Can't rename file " + source + " to " + target + ": " + systemError());
    _fileCache[key] = entry->second;
    _fileCache.erase(downloaded);
}

void Updater::removeStale(const FileKey& key) {
    const std::string path = filePath(key.first, key.second);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw std::runtime_error("Can't remove file " + path + ": " + systemError());
    const std::size_t rootLength = _root.size();
    // Climbs from the file's folder and removes the ones left empty. With root "/d/assets" (9
    // characters) and "/d/assets/all/img/a.png" the slashes at 17 and 13 are tried and the one at
    // 9 ends the loop; "all" stays because its .cache was just saved.
    for (std::size_t p = path.rfind('/'); p != std::string::npos && p > 0; p = path.rfind('/', p - 1)) {
        if (p < rootLength + 2) break;
        const std::string prefix = path.substr(0, p);
        if (::rmdir(prefix.c_str()) != 0 && errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT)
            throw std::runtime_error("Can't remove directory " + prefix + ": " + systemError());
    }
    // Reached only after success, so a failed removal is tried again in the next run.
    _fileCache.erase(key);
}

void Updater::writeReadyMarkers() {
    touch(partFolder(false) + "/.ready");
    const std::string own = partFolder(true) + "/.ready";
    // An additional-content run may have skipped the language part, so it renews that marker but
    // does not create it.
    if (!_additionalContent || std::ifstream(own).good()) touch(own);
}

}  // namespace vq
