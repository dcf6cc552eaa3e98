#pragma once
// Helpers for the settings, file-utility and property-list tests: a fresh folder per test and
// whole-file reads and writes that bypass the code under test.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace storetest {

// A fresh folder under the temporary directory, removed with its contents at scope end.
struct TempDir {
    std::string path;  // ends in "/"
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vq-store-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) abort();
        path = tmpl + "/";
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return path + name; }
};

inline void writeFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline bool exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// Wraps a property-list body in the XML prologue and the <plist> root.
inline std::string plistDoc(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

}  // namespace storetest
