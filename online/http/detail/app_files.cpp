/*
 * Gives the network code its file access: the writable folder, files shipped in the package, and
 * plain disk files. Packaged files are looked up through the engine's search paths, while disk
 * files go through POSIX descriptors. Writes build a sibling temporary file and rename it into
 * place as the last step.
 */
#include "http/detail/app_files.h"

#include "engine/FileUtils.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sockdetail {

std::string writablePath() { return engine::FileUtils::getInstance()->getWritablePath(); }

bool readPackagedFile(const std::string& name, std::string& bytes) {
    bytes.clear();
    engine::FileUtils* files = engine::FileUtils::getInstance();
    static const std::string kPackaged = "assets/";
    std::string full = files->fullPathForFilename(name);
    // A hit such as "assets/ca.pem" is kept; one outside "assets/" is dropped and the lookup is
    // repeated by hand.
    if (!full.empty() && full.compare(0, kPackaged.size(), kPackaged) != 0) {
        // Downloaded content comes first on the search paths; trust material comes only from the
        // package itself.
        full.clear();
        for (const std::string& entry : files->getSearchPaths()) {
            if (engine::FileUtils::isAbsolutePath(entry)) continue;
            // Plain concatenation, so an entry needs its own trailing slash: "res/" and "ca.pem"
            // give "assets/res/ca.pem". The first match wins, in search-path order.
            const std::string candidate = kPackaged + entry + name;
            if (files->isFileExist(candidate)) {
                full = candidate;
                break;
            }
        }
        if (full.empty() && files->isFileExist(kPackaged + name)) full = kPackaged + name;
    }
    if (full.empty() || !files->isFileExist(full)) return false;
    const std::vector<unsigned char> data = files->getDataFromFile(full);
    bytes.assign(data.begin(), data.end());
    return true;
}

bool readWholeFile(const std::string& path, std::string& bytes, mode_t* mode) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if (mode) *mode = st.st_mode;
    bytes.clear();
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

bool writeFileAtomic(const std::string& path, const std::string& bytes, mode_t mode, std::string* error) {
    const std::string temp = path + ".tmp";
    const auto fail = [&](const char* what) {
        // The message is built before the unlink below, which may overwrite errno.
        if (error) *error = std::string(what) + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    };
    ::unlink(temp.c_str());
    // With O_EXCL the open fails if the name exists again after the unlink, so an existing file or
    // link is never written through.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return fail("open");
    ::fchmod(fd, mode);  // whatever the umask
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return fail("write");
        }
        // A write may be partial: after 3000 of 5000 bytes, the next pass starts at offset 3000
        // with 2000 left.
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) {
        ::close(fd);
        return fail("fsync");
    }
    if (::close(fd) != 0) return fail("close");
    // The temporary file shares the target's folder, so the rename normally stays within one file
    // system, which it requires.
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail("rename");
    return true;
}

}  // namespace sockdetail
