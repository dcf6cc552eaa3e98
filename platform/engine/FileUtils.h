#pragma once
// File utilities: the writable folder, the packaged asset root, search paths and full-path lookup,
// whole-file reads and safe writes. Every call is safe from any thread.
//
// Full paths come in two forms: absolute paths (the writable folder, downloaded content) and
// packaged paths, which start with "assets/" ("assets/" + name for a file at the asset root,
// "assets/SD/" + name for one under the relative search folder "SD"). Code that opens a packaged
// path itself removes exactly the prefix "assets/" and opens the rest under the asset root.
// Names with a ".." component are refused everywhere.

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/Value.h"

namespace engine {

class Dictionary;

class FileUtils {
  public:
    // The process's instance. The first call initialises the XML library (call it first on the main
    // thread), picks the default asset root (<executable dir>/assets) and the default writable folder
    // ($XDG_DATA_HOME/bugband/, else $HOME/.local/share/bugband/, created 0700).
    static FileUtils* getInstance();

    // --- Folders ---------------------------------------------------------------------------------

    // Absolute, always ending in "/".
    std::string getWritablePath() const;
    // For the host (--writable) and tests. Makes the folder absolute (relative to the working
    // directory), appends "/", creates it (0700, parents too) and empties the path cache. Returns
    // false (logged, nothing changed) when it cannot be created or names "..".
    bool setWritablePath(const std::string& dir);

    // The packaged root on disk, absolute, ending in "/".
    std::string getAssetRoot() const;
    // For the host (--assets) and tests. Made absolute, "/" appended; empties the path cache.
    // The folder need not exist yet. Returns false (logged) for a name with "..".
    bool setAssetRoot(const std::string& dir);

    // --- Search paths ----------------------------------------------------------------------------

    // Replaces the list. Entries are absolute folders or folders relative to the asset root ("SD",
    // "vqHD"). Each is normalised to end in "/" and relative ones are kept in their packaged form
    // ("SD" -> "assets/SD/"; "assets/SD" is the same entry); exact duplicates are dropped; an entry
    // with ".." is refused (logged). "", "assets" and the absolute asset root name the root itself
    // ("assets/"); the root is searched after the list unless listed. Any change empties the path
    // cache.
    void setSearchPaths(const std::vector<std::string>& paths);
    // Adds one entry at the front or the back (a duplicate is not added again).
    void addSearchPath(const std::string& path, bool front = false);
    // The normalised list (without the implicit root): absolute entries and "assets/..." entries.
    std::vector<std::string> getSearchPaths() const;

    // "" for ""; an absolute name or one starting "assets/" as given; otherwise the first search
    // entry holding the file (or folder) wins: an absolute entry gives entry + name, a relative one
    // "assets/" + entry + name, the root "assets/" + name. Not found (or a ".." name): "" (logged
    // once per name). Hits are cached, misses are not, so a file downloaded later is found.
    std::string fullPathForFilename(const std::string& name) const;
    // Empties the path cache (after the updater installs files).
    void purgeCachedEntries();

    // --- Queries (each resolves the name first) --------------------------------------------------

    bool isFileExist(const std::string& path) const;
    bool isDirectoryExist(const std::string& path) const;
    // Size in bytes, or -1 when missing.
    int64_t getFileSize(const std::string& path) const;
    static bool isAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

    // --- Reads -----------------------------------------------------------------------------------

    // The whole file as text; "" when missing or unreadable.
    std::string getStringFromFile(const std::string& path) const;
    // The whole file as bytes; empty when missing or unreadable.
    std::vector<unsigned char> getDataFromFile(const std::string& path) const;
    // An XML property list whose root is a dict; empty (and one log line naming the file and the
    // reason) when missing, malformed, binary or of another root kind. Maps keep file order.
    ValueMap getValueMapFromFile(const std::string& path) const;
    // The same for a root array.
    ValueVector getValueVectorFromFile(const std::string& path) const;
    // The legacy form (every scalar a String); autoreleased, null when the file is missing or does
    // not parse or its root is not a dict.
    Dictionary* createDictionaryFromFile(const std::string& path) const;

    // --- Writes: inside the writable folder only; packaged paths are read-only -----------------

    // Write to a temporary file in the same folder, fsync, and rename over `fullPath`, so readers see
    // the old or the new file. `fullPath` is absolute (or relative to the writable folder). False
    // (logged) outside the writable folder or on an I/O failure.
    bool writeStringToFile(const std::string& data, const std::string& fullPath) const;
    bool writeDataToFile(const std::vector<unsigned char>& data, const std::string& fullPath) const;
    bool writeDataToFile(const void* data, size_t size, const std::string& fullPath) const;
    // As an XML property list.
    bool writeValueMapToFile(const ValueMap& map, const std::string& fullPath) const;
    bool writeValueVectorToFile(const ValueVector& vector, const std::string& fullPath) const;

    // Creates the folder and its missing parents (0755). True when it exists afterwards.
    bool createDirectory(const std::string& path) const;
    // Removes a file (not a folder). False when missing.
    bool removeFile(const std::string& path) const;
    // Renames `folder` + `oldName` to `folder` + `newName` (replacing an existing file).
    bool renameFile(const std::string& folder, const std::string& oldName, const std::string& newName) const;
    // Renames one full path to another (both in the writable folder).
    bool renameFile(const std::string& oldFullPath, const std::string& newFullPath) const;

    // --- Helpers ---------------------------------------------------------------------------------

    // Resolves and reads the whole file without logging. False when missing or unreadable;
    // `fullPath` (when given) receives the resolved full path ("" when not found).
    bool readFile(const std::string& path, std::vector<unsigned char>& out,
                  std::string* fullPath = nullptr) const;
    // Writes `size` bytes to the disk path `path` through a temporary file in the same folder: write,
    // fsync, rename over `path`, fsync of the folder. No folder check (callers check). False with the
    // reason in `error` on failure; the old file is then untouched and the temporary file removed.
    static bool writeFileAtomic(const std::string& path, const void* data, size_t size, std::string* error);

    // The on-disk path to open for a full path: "assets/x" -> <asset root>x, an absolute path as
    // given, anything else relative to the asset root. "" for a ".." path.
    std::string diskPathFor(const std::string& fullPath) const;
    // True when `name` has a ".." component.
    static bool hasParentReference(const std::string& name);

    FileUtils(const FileUtils&) = delete;
    FileUtils& operator=(const FileUtils&) = delete;

  private:
    FileUtils();
    // fullPathForFilename with or without the once-per-name log of a miss.
    std::string resolve(const std::string& name, bool logMiss) const;
    // Absolute, normalised path of a writable target, or "" (logged) when not inside the folder.
    std::string writableTarget(const std::string& path, const char* what) const;

    mutable std::shared_mutex _pathsMutex;  // search paths, asset root, writable folder
    std::vector<std::string> _searchPaths;
    std::string _assetRoot;
    std::string _writablePath;

    mutable std::mutex _cacheMutex;  // path cache and the set of names already reported missing
    mutable std::unordered_map<std::string, std::string> _fullPathCache;
    mutable uint64_t _cacheGeneration = 0;  // bumped by every purge, so a lookup racing one is not cached
    mutable std::unordered_set<std::string> _reportedMissing;
};

}  // namespace engine
