#pragma once
// The network stack's only contact with the application's files: the writable folder and the
// files packaged with the application.

#include <string>

namespace sockdetail {

// The application's writable folder, ending in "/".
std::string writablePath();

// Reads the file `name` packaged with the application (never a downloaded one) into `bytes`.
// Returns false when the package holds no file of that name; `bytes` is then empty.
bool readPackagedFile(const std::string& name, std::string& bytes);

// Until the engine's file utilities are there: the writable folder and the package root, both
// ending in "/".
void setAppFolders(const std::string& writable, const std::string& packaged);

}  // namespace sockdetail
