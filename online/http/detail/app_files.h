#pragma once
// The network stack's only contact with the application's files: the writable folder, the files
// packaged with the application, and whole-file reads and safe writes on disk.

#include <string>
#include <sys/types.h>

namespace sockdetail {

// The application's writable folder, ending in "/".
std::string writablePath();

// Reads the file `name` packaged with the application into `bytes`; a downloaded file of the
// same name is never taken. Returns false when the package holds no file of that name.
bool readPackagedFile(const std::string& name, std::string& bytes);

// Reads a whole regular file from disk. False when it cannot be opened. `mode` (when given)
// receives its permission bits.
bool readWholeFile(const std::string& path, std::string& bytes, mode_t* mode = nullptr);

// Writes `bytes` to a temporary file of the given permissions beside `path`, flushes it to disk
// and renames it over `path`, so readers see the old or the new file. False with the reason in
// `error` on failure (the temporary file is removed, the old file untouched).
bool writeFileAtomic(const std::string& path, const std::string& bytes, mode_t mode, std::string* error);

}  // namespace sockdetail
