// Property-list harness: arbitrary bytes through the reader in the value form and the legacy
// form. A list that reads writes out, and what was written reads back and writes out the same
// (the writer's text is its own fixed point).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/Log.h"
#include "engine/PropertyList.h"
#include "engine/Ref.h"

namespace {
[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_plist: %s: %s\n", what, detail.c_str());
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setLogLevel(engine::LOG_FATAL);
    engine::plist::initLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    engine::Value root;
    std::string error;
    if (engine::plist::parse(text, size, root, &error)) {
        if (root.getType() != engine::Value::Type::MAP && root.getType() != engine::Value::Type::VECTOR)
            fail("root is neither a dict nor an array", "");
        std::string once;
        if (!engine::plist::write(root, once, &error)) fail("a list that read does not write", error);
        engine::Value again;
        if (!engine::plist::parse(once.data(), once.size(), again, &error)) fail("written text does not read", error);
        std::string twice;
        if (!engine::plist::write(again, twice, &error)) fail("a written list does not write again", error);
        if (once != twice) fail("writing what was written changes it", once);
    }
    if (engine::Ref* legacy = engine::plist::parseLegacy(text, size, &error)) legacy->release();
    return 0;
}
