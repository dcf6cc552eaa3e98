/*
 * Resolves file names against an asset root and an ordered list of search paths, reads files and
 * property lists, and restricts writes to one writable folder. A read turns a name into a full
 * path in resolve, maps that to a disk path in diskPathFor, and loads it with readDisk. A write is
 * checked by writableTarget and then replaces the target through a temporary file. _pathsMutex
 * guards the roots and the search list, while _cacheMutex guards the lookup cache and the set of
 * reported misses; no method holds both at once. Changes to the paths must be followed by
 * purgeCachedEntries, since cached results depend on them.
 */
#include "engine/FileUtils.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "engine/LegacyObjects.h"
#include "engine/Log.h"
#include "engine/PropertyList.h"

namespace engine {

namespace {

const char* const kTag = "engine";
const std::string kAssetPrefix = "assets/";

bool startsWith(const std::string& s, const std::string& prefix) {
    // A string shorter than the prefix compares unequal, so no length check is needed.
    return s.compare(0, prefix.size(), prefix) == 0;
}

std::string withSlash(std::string p) {
    if (p.empty() || p.back() != '/') p += '/';
    return p;
}

// Collapses repeated separators and "." components; keeps a trailing separator. Does not touch "..",
// which callers refuse before.
std::string normalize(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    bool absolute = !path.empty() && path[0] == '/';
    size_t i = 0, n = path.size();
    std::string part;
    bool first = true;
    if (absolute) out = "/";
    // The loop runs to i == n so that the last component is handled without a closing separator.
    // For example, "a//b/./c/" gives "a/b/c/": the empty part and the "." are skipped, and the
    // final slash is put back below.
    while (i <= n) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = n;
        part = path.substr(i, j - i);
        if (!part.empty() && part != ".") {
            if (!first || absolute) {
                if (out.empty() || out.back() != '/') out += '/';
            }
            out += part;
            first = false;
        }
        i = j + 1;
    }
    if (!path.empty() && path.back() == '/' && (out.empty() || out.back() != '/')) out += '/';
    return out;
}

std::string currentDirectory() {
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf)) return buf;
    return "/";
}

std::string makeAbsolute(const std::string& dir) {
    if (FileUtils::isAbsolutePath(dir)) return dir;
    return withSlash(currentDirectory()) + dir;
}

// mkdir -p; true when the folder exists afterwards.
bool makeDirectories(const std::string& path, mode_t mode) {
    std::string p = normalize(path);
    if (p.empty()) return false;
    // Each prefix that ends at a separator or at the end is created in turn: "/a/b" makes "/a" and
    // then "/a/b".
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == '/') {
            std::string prefix = p.substr(0, i);
            if (prefix.empty() || prefix == "/") continue;
            // EEXIST is accepted for files as well as folders; the stat at the end decides whether
            // the result really is a folder.
            if (mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return false;
        }
    }
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string executableDirectory() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return currentDirectory();
    // readlink does not terminate the buffer, so the string is built from the returned length.
    std::string exe(buf, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? currentDirectory() : exe.substr(0, slash);
}

std::string defaultWritablePath() {
    const char* xdg = getenv("XDG_DATA_HOME");
    // Only an absolute value is used; an empty or relative one falls through to HOME, and then to
    // a folder under /tmp named after the user id.
    if (xdg && *xdg == '/') return withSlash(xdg) + "bugband/";
    const char* home = getenv("HOME");
    if (home && *home == '/') return withSlash(home) + ".local/share/bugband/";
    return "/tmp/bugband-" + std::to_string(getuid()) + "/";
}

bool statPath(const std::string& disk, struct stat& st) {
    // An empty path is how resolve and diskPathFor report a refusal or a miss, so it counts as
    // nonexistent.
    return !disk.empty() && stat(disk.c_str(), &st) == 0;
}

bool readDisk(const std::string& disk, std::vector<unsigned char>& out, std::string* error) {
    out.clear();
    int fd = open(disk.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    struct stat st;
    // The check is made on the open descriptor, so it concerns the same file that is read below.
    // It is needed because a folder can also be opened read-only.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) *error = "not a regular file";
        close(fd);
        return false;
    }
    try {
        // The size is only a hint for the allocation. Reading goes on to the end of the file, so
        // one that changes size meanwhile is still read until read returns 0.
        if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
        unsigned char buf[65536];
        for (;;) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0) {
                // A read interrupted by a signal is repeated and does not count as a failure.
                if (errno == EINTR) continue;
                if (error) *error = std::strerror(errno);
                close(fd);
                out.clear();
                return false;
            }
            if (n == 0) break;
            out.insert(out.end(), buf, buf + n);
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes an ordinary failure, so callers need no exception handling
        // for a huge file. shrink_to_fit is there because clear alone keeps the capacity.
        if (error) *error = "out of memory";
        close(fd);
        out.clear();
        out.shrink_to_fit();
        return false;
    }
    close(fd);
    return true;
}

}  // namespace

// ------------------------------------------------------------------------------------------------

FileUtils* FileUtils::getInstance() {
    // Initialisation of a local static is thread-safe, so simultaneous first calls still create
    // one instance.
    static FileUtils* instance = new FileUtils();  // never destroyed: workers may outlive main's statics
    return instance;
}

FileUtils::FileUtils() {
    plist::initLibrary();
    _assetRoot = withSlash(normalize(executableDirectory() + "/assets"));
    std::string writable = normalize(defaultWritablePath());
    // A failure is only logged and the path is set anyway, so reads keep working while later
    // writes report their own errors.
    if (!makeDirectories(writable, 0700)) {
        logPrint(LOG_ERROR, kTag, "cannot create the writable folder \"%s\": %s", writable.c_str(),
                 std::strerror(errno));
    }
    _writablePath = withSlash(writable);
}

bool FileUtils::hasParentReference(const std::string& name) {
    size_t i = 0, n = name.size();
    while (i <= n) {
        size_t j = name.find('/', i);
        if (j == std::string::npos) j = n;
        // Only a whole component of two dots counts: "a/../b" and ".." match, while "a..b" and
        // "..." do not.
        if (j - i == 2 && name[i] == '.' && name[i + 1] == '.') return true;
        i = j + 1;
    }
    return false;
}

std::string FileUtils::getWritablePath() const {
    // The string is copied while the lock is held, so the caller's copy is unaffected by a later
    // change.
    std::shared_lock<std::shared_mutex> lock(_pathsMutex);
    return _writablePath;
}

bool FileUtils::setWritablePath(const std::string& dir) {
    if (dir.empty() || hasParentReference(dir)) {
        logPrint(LOG_ERROR, kTag, "writable folder \"%s\" refused", dir.c_str());
        return false;
    }
    std::string path = withSlash(normalize(makeAbsolute(dir)));
    // The folder is created before the lock is taken: a failure leaves the old path in force, and
    // other threads do not wait for the disk.
    if (!makeDirectories(path, 0700)) {
        logPrint(LOG_ERROR, kTag, "cannot create the writable folder \"%s\": %s", path.c_str(),
                 std::strerror(errno));
        return false;
    }
    {
        std::unique_lock<std::shared_mutex> lock(_pathsMutex);
        _writablePath = path;
    }
    purgeCachedEntries();
    return true;
}

std::string FileUtils::getAssetRoot() const {
    std::shared_lock<std::shared_mutex> lock(_pathsMutex);
    return _assetRoot;
}

bool FileUtils::setAssetRoot(const std::string& dir) {
    if (dir.empty() || hasParentReference(dir)) {
        logPrint(LOG_ERROR, kTag, "asset root \"%s\" refused", dir.c_str());
        return false;
    }
    {
        std::unique_lock<std::shared_mutex> lock(_pathsMutex);
        // The folder does not have to exist yet. Lookups miss until it does, and misses are not
        // cached.
        _assetRoot = withSlash(normalize(makeAbsolute(dir)));
    }
    purgeCachedEntries();
    return true;
}

// ------------------------------------------------------------------------------------------------
// Search paths

namespace {

// The stored form of a search entry: absolute entries end in "/", relative ones become
// "assets/" + entry + "/", the root "assets/". "" when refused.
std::string searchEntry(const std::string& raw, const std::string& assetRoot) {
    if (FileUtils::hasParentReference(raw)) {
        logPrint(LOG_ERROR, kTag, "search path \"%s\" refused: it contains \"..\"", raw.c_str());
        return std::string();
    }
    if (FileUtils::isAbsolutePath(raw)) {
        std::string p = withSlash(normalize(raw));
        // The asset root given as an absolute path is stored in its "assets/" form, so both
        // spellings count as the same entry and resolve recognises the root as listed.
        return p == assetRoot ? kAssetPrefix : p;
    }
    std::string rel = normalize(raw);
    // "img", "./img" and "assets/img" all end up as "assets/img/", which lets the duplicate checks
    // compare plain strings.
    if (startsWith(rel, kAssetPrefix))
        rel = rel.substr(kAssetPrefix.size());
    else if (rel == "assets")
        rel.clear();
    // The empty case has to be caught first, because withSlash would turn it into "/".
    if (rel.empty()) return kAssetPrefix;
    return kAssetPrefix + withSlash(rel);
}

}  // namespace

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    {
        // The exclusive lock covers the whole build because searchEntry compares against
        // _assetRoot. Readers see either the old list or the complete new one.
        std::unique_lock<std::shared_mutex> lock(_pathsMutex);
        std::vector<std::string> list;
        for (const std::string& raw : paths) {
            std::string e = searchEntry(raw, _assetRoot);
            // A refused entry is skipped and the others still apply.
            if (e.empty()) continue;
            bool dup = false;
            // The first occurrence keeps its place, which matters because the order is the search
            // priority.
            for (const std::string& x : list) dup = dup || x == e;
            if (!dup) list.push_back(e);
        }
        _searchPaths.swap(list);
    }
    purgeCachedEntries();
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    {
        std::unique_lock<std::shared_mutex> lock(_pathsMutex);
        std::string e = searchEntry(path, _assetRoot);
        if (e.empty()) return;
        for (const std::string& x : _searchPaths) {
            // An entry that is already listed stays where it is, even when front is true. Nothing
            // has changed, so the cache is kept.
            if (x == e) return;
        }
        if (front) {
            _searchPaths.insert(_searchPaths.begin(), e);
        } else {
            _searchPaths.push_back(e);
        }
    }
    purgeCachedEntries();
}

std::vector<std::string> FileUtils::getSearchPaths() const {
    std::shared_lock<std::shared_mutex> lock(_pathsMutex);
    return _searchPaths;
}

void FileUtils::purgeCachedEntries() {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    _fullPathCache.clear();
    // The new generation tells a lookup that is already running that its result may come from the
    // old paths. _reportedMissing is not cleared, so a missing name is still logged only once.
    ++_cacheGeneration;
}

std::string FileUtils::fullPathForFilename(const std::string& name) const {
    return resolve(name, true);
}

std::string FileUtils::resolve(const std::string& name, bool logMiss) const {
    if (name.empty()) return std::string();
    if (hasParentReference(name)) {
        if (logMiss) logPrint(LOG_ERROR, kTag, "file name \"%s\" refused: it contains \"..\"", name.c_str());
        return std::string();
    }
    // Absolute and "assets/" names are returned as they are, without a check that the file exists;
    // the later stat or open finds that out.
    if (isAbsolutePath(name) || startsWith(name, kAssetPrefix)) return name;

    uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(_cacheMutex);
        auto it = _fullPathCache.find(name);
        if (it != _fullPathCache.end()) return it->second;
        // The generation is noted before the search list is read, so any purge after this point
        // can be detected when the result is stored.
        generation = _cacheGeneration;
    }

    std::string found;
    {
        std::shared_lock<std::shared_mutex> lock(_pathsMutex);
        bool rootListed = false;
        auto probe = [&](const std::string& entry) {
            std::string candidate = entry + name;
            // The mapping to disk is done here and not through diskPathFor, which would lock
            // _pathsMutex again on the same thread; std::shared_mutex does not allow that.
            std::string disk = startsWith(candidate, kAssetPrefix)
                                   ? _assetRoot + candidate.substr(kAssetPrefix.size())
                                   : candidate;
            struct stat st;
            // Anything that exists matches, files and folders alike, which is why isDirectoryExist
            // can use the same search.
            if (statPath(disk, st)) {
                found = candidate;
                return true;
            }
            return false;
        };
        for (const std::string& entry : _searchPaths) {
            rootListed = rootListed || entry == kAssetPrefix;
            // The first match wins, so earlier entries override files of the same name in later
            // ones.
            if (probe(entry)) break;
        }
        // The asset root is the last resort unless the list already placed it. When nothing was
        // found, the loop has visited every entry, so rootListed is complete.
        if (found.empty() && !rootListed) probe(kAssetPrefix);
    }

    std::lock_guard<std::mutex> lock(_cacheMutex);
    if (found.empty()) {
        // insert reports true only for a new name, which limits the warning to one per name. The
        // miss itself is not cached, so a file created later is found.
        if (logMiss && _reportedMissing.insert(name).second) {
            logPrint(LOG_WARN, kTag, "file \"%s\" not found in the search paths", name.c_str());
        }
        return found;
    }
    // If the generation went from 4 to 5 during the search, the result is still returned but not
    // stored, as it would outlive the purge.
    if (generation == _cacheGeneration) _fullPathCache[name] = found;
    return found;
}

std::string FileUtils::diskPathFor(const std::string& fullPath) const {
    if (fullPath.empty() || hasParentReference(fullPath)) return std::string();
    if (isAbsolutePath(fullPath)) return fullPath;
    std::shared_lock<std::shared_mutex> lock(_pathsMutex);
    if (startsWith(fullPath, kAssetPrefix)) return _assetRoot + fullPath.substr(kAssetPrefix.size());
    // A relative path without the prefix is also taken as relative to the asset root.
    return _assetRoot + fullPath;
}

// ------------------------------------------------------------------------------------------------
// Queries and reads

bool FileUtils::isFileExist(const std::string& path) const {
    struct stat st;
    // Existence queries resolve without logging, since a missing file is a normal answer here.
    return statPath(diskPathFor(resolve(path, false)), st) && S_ISREG(st.st_mode);
}

bool FileUtils::isDirectoryExist(const std::string& path) const {
    struct stat st;
    return statPath(diskPathFor(resolve(path, false)), st) && S_ISDIR(st.st_mode);
}

int64_t FileUtils::getFileSize(const std::string& path) const {
    struct stat st;
    // -1 marks a missing or non-regular file, so that 0 can mean an empty one.
    if (!statPath(diskPathFor(resolve(path, false)), st) || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool FileUtils::readFile(const std::string& path, std::vector<unsigned char>& out,
                         std::string* fullPath) const {
    out.clear();
    std::string full = resolve(path, false);
    // The resolved path is handed out even when the read then fails; loadPropertyList uses it to
    // tell an unresolved name from an unreadable file.
    if (fullPath) *fullPath = full;
    if (full.empty()) return false;
    return readDisk(diskPathFor(full), out, nullptr);
}

std::vector<unsigned char> FileUtils::getDataFromFile(const std::string& path) const {
    std::vector<unsigned char> out;
    std::string full = resolve(path, true);
    // The result is empty for a missing, an unreadable and an empty file alike. Callers that must
    // tell them apart should use readFile.
    if (full.empty()) return out;
    std::string error;
    if (!readDisk(diskPathFor(full), out, &error)) {
        logPrint(LOG_WARN, kTag, "cannot read \"%s\": %s", full.c_str(), error.c_str());
    }
    return out;
}

std::string FileUtils::getStringFromFile(const std::string& path) const {
    std::vector<unsigned char> data = getDataFromFile(path);
    // The string is built from the byte range, so embedded zero bytes are kept.
    return std::string(data.begin(), data.end());
}

namespace {

// Reads and parses a property list, logging one line on any failure.
bool loadPropertyList(const FileUtils* fu, const std::string& path, Value& root) {
    std::vector<unsigned char> data;
    std::string full;
    if (!fu->readFile(path, data, &full)) {
        logPrint(LOG_ERROR, kTag, "property list \"%s\": %s", path.c_str(),
                 full.empty() ? "file not found" : "cannot read the file");
        return false;
    }
    std::string error;
    if (!plist::parse(reinterpret_cast<const char*>(data.data()), data.size(), root, &error)) {
        logPrint(LOG_ERROR, kTag, "property list \"%s\" does not parse: %s", full.c_str(), error.c_str());
        return false;
    }
    return true;
}

}  // namespace

ValueMap FileUtils::getValueMapFromFile(const std::string& path) const {
    Value root;
    if (!loadPropertyList(this, path, root)) return ValueMap();
    if (root.getType() != Value::Type::MAP) {
        logPrint(LOG_ERROR, kTag, "property list \"%s\": the root is an array, not a dict", path.c_str());
        return ValueMap();
    }
    // root is local and about to be destroyed, so its contents are moved out and not copied.
    return std::move(root.asValueMap());
}

ValueVector FileUtils::getValueVectorFromFile(const std::string& path) const {
    Value root;
    if (!loadPropertyList(this, path, root)) return ValueVector();
    if (root.getType() != Value::Type::VECTOR) {
        logPrint(LOG_ERROR, kTag, "property list \"%s\": the root is a dict, not an array", path.c_str());
        return ValueVector();
    }
    return std::move(root.asValueVector());
}

Dictionary* FileUtils::createDictionaryFromFile(const std::string& path) const {
    return Dictionary::createWithContentsOfFile(path);
}

// ------------------------------------------------------------------------------------------------
// Writes

bool FileUtils::writeFileAtomic(const std::string& path, const void* data, size_t size, std::string* error) {
    auto fail = [&](const std::string& what) {
        // The message reads errno, so each failure path below must restore it after its cleanup
        // calls.
        if (error) *error = what + ": " + std::strerror(errno);
        return false;
    };
    // The temporary file sits beside the target because rename cannot cross file systems, and
    // within one it replaces the target in a single step.
    std::string tmpl = path + ".tmp.XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    // mkostemp overwrites the X characters in place, so it needs a writable, terminated buffer.
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return fail("cannot create a temporary file");
    std::string tmp(name.data());
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    // write may accept only part of the data: if 4096 of 10000 bytes go out, the next pass sends
    // the remaining 5904. A size of 0 skips the loop and yields an empty file.
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            // close and unlink can change errno, so the cause of the failure is saved around them.
            int saved = errno;
            close(fd);
            unlink(tmp.c_str());
            errno = saved;
            return fail("write failed");
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // mkstemp creates 0600; give the file the usual mode.
    fchmod(fd, 0644);
    // The contents must reach the disk before the rename; otherwise a crash could leave the final
    // name pointing at incomplete data.
    if (fsync(fd) != 0) {
        int saved = errno;
        close(fd);
        unlink(tmp.c_str());
        errno = saved;
        return fail("fsync failed");
    }
    if (close(fd) != 0) {
        int saved = errno;
        unlink(tmp.c_str());
        errno = saved;
        return fail("close failed");
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        int saved = errno;
        unlink(tmp.c_str());
        errno = saved;
        return fail("rename failed");
    }
    size_t slash = path.rfind('/');
    // The containing folder is "." for "x", "/" for "/x" and "a" for "a/x".
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);  // the rename is durable once the folder is; a failure here cannot be undone
        close(dfd);
    }
    return true;
}

std::string FileUtils::writableTarget(const std::string& path, const char* what) const {
    // Every refusal is logged here and reported as an empty string, so callers simply return
    // false.
    if (path.empty()) {
        logPrint(LOG_ERROR, kTag, "%s: empty path", what);
        return std::string();
    }
    if (hasParentReference(path)) {
        logPrint(LOG_ERROR, kTag, "%s \"%s\" refused: it contains \"..\"", what, path.c_str());
        return std::string();
    }
    if (startsWith(path, kAssetPrefix)) {
        logPrint(LOG_ERROR, kTag, "%s \"%s\" refused: packaged files are read-only", what, path.c_str());
        return std::string();
    }
    std::string writable = getWritablePath();
    // Normalising comes before the comparison, so that repeated slashes or "." parts do not affect
    // the prefix test.
    std::string target = normalize(isAbsolutePath(path) ? path : writable + path);
    if (target.size() > 1 && target.back() == '/') target.pop_back();
    // The writable path ends in a slash, so with "/data/app/" the path "/data/app2/x" does not
    // match. The folder itself is refused too, since its trailing slash was removed above.
    if (!startsWith(target, writable) || target.size() <= writable.size()) {
        logPrint(LOG_ERROR, kTag, "%s \"%s\" refused: outside the writable folder", what, path.c_str());
        return std::string();
    }
    return target;
}

bool FileUtils::writeDataToFile(const void* data, size_t size, const std::string& fullPath) const {
    std::string target = writableTarget(fullPath, "write");
    if (target.empty()) return false;
    std::string error;
    // Parent folders are not created here. Creating the temporary file fails if the folder is
    // missing, so createDirectory has to come first.
    if (!writeFileAtomic(target, data, size, &error)) {
        logPrint(LOG_ERROR, kTag, "cannot write \"%s\": %s", target.c_str(), error.c_str());
        return false;
    }
    return true;
}

bool FileUtils::writeDataToFile(const std::vector<unsigned char>& data, const std::string& fullPath) const {
    return writeDataToFile(data.data(), data.size(), fullPath);
}

bool FileUtils::writeStringToFile(const std::string& data, const std::string& fullPath) const {
    return writeDataToFile(data.data(), data.size(), fullPath);
}

bool FileUtils::writeValueMapToFile(const ValueMap& map, const std::string& fullPath) const {
    std::string xml, error;
    // The whole list is serialised in memory first, so a value that cannot be written leaves an
    // existing file untouched.
    if (!plist::write(Value(map), xml, &error)) {
        logPrint(LOG_ERROR, kTag, "cannot write \"%s\": %s", fullPath.c_str(), error.c_str());
        return false;
    }
    return writeStringToFile(xml, fullPath);
}

bool FileUtils::writeValueVectorToFile(const ValueVector& vector, const std::string& fullPath) const {
    std::string xml, error;
    if (!plist::write(Value(vector), xml, &error)) {
        logPrint(LOG_ERROR, kTag, "cannot write \"%s\": %s", fullPath.c_str(), error.c_str());
        return false;
    }
    return writeStringToFile(xml, fullPath);
}

bool FileUtils::createDirectory(const std::string& path) const {
    std::string target = writableTarget(path, "create folder");
    if (target.empty()) return false;
    // Missing parents are created as well, and a folder that already exists counts as success.
    if (!makeDirectories(target, 0755)) {
        logPrint(LOG_ERROR, kTag, "cannot create the folder \"%s\": %s", target.c_str(),
                 std::strerror(errno));
        return false;
    }
    return true;
}

bool FileUtils::removeFile(const std::string& path) const {
    std::string target = writableTarget(path, "remove");
    if (target.empty()) return false;
    // unlink removes files but not folders, so a folder path ends in the warning.
    if (unlink(target.c_str()) != 0) {
        logPrint(LOG_WARN, kTag, "cannot remove \"%s\": %s", target.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

bool FileUtils::renameFile(const std::string& oldFullPath, const std::string& newFullPath) const {
    // Both paths are checked before either result is tested, so two bad paths give two log lines.
    std::string from = writableTarget(oldFullPath, "rename");
    std::string to = writableTarget(newFullPath, "rename");
    if (from.empty() || to.empty()) return false;
    // An existing file at the new path is replaced without a warning.
    if (rename(from.c_str(), to.c_str()) != 0) {
        logPrint(LOG_WARN, kTag, "cannot rename \"%s\" to \"%s\": %s", from.c_str(), to.c_str(),
                 std::strerror(errno));
        return false;
    }
    return true;
}

bool FileUtils::renameFile(const std::string& folder, const std::string& oldName,
                           const std::string& newName) const {
    std::string base = withSlash(folder);
    // The joined paths go through the same checks as full ones, so the folder may be relative to
    // the writable path.
    return renameFile(base + oldName, base + newName);
}

}  // namespace engine
