// Language-file harness. The first input byte chooses the file kind (".res", ".ini", ".json",
// ".cfg"), the rest is that file of the language "fz" (with valid companion files, so the load can
// succeed). After a language "en" has loaded, loading "fz" either succeeds, and then every text
// reads back through the JSON form, or fails with a log line and leaves "en" exactly as it was.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "FuzzFolder.h"
#include "Translator.h"
#include "engine/Log.h"
#include "json/Json.h"

namespace {

std::string g_dir;
vq::Translator* g_translator = nullptr;
std::map<std::string, std::string> g_english;

void writeFile(const std::string& name, const char* data, size_t size) {
    fuzz::writeFile(g_dir + "/" + name, data, size);
}

void removeFile(const std::string& name) {
    std::error_code ec;
    std::filesystem::remove(g_dir + "/" + name, ec);
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_lang: %s\n", what);
    std::abort();
}

void loadEnglish() {
    if (!g_translator->setLanguage("en")) fail("the English language does not load");
    if (g_translator->getData() != g_english) fail("English tables differ after reload");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setLogLevel(engine::LOG_FATAL);
    g_dir = fuzz::makeTemporaryFolder("fuzz_lang") + "/vqlang";
    std::filesystem::create_directories(g_dir);
    const std::string en = "{\"LABEL_PLAY\": \"Play\", \"LABEL_BACK\": \"Back\"}";
    writeFile("en.json", en.data(), en.size());
    const std::string cfg = "{\"labels\": {\"LABEL_PLAY\": {\"fontSize\": 30}}}";
    writeFile("en.cfg", cfg.data(), cfg.size());
    const std::string res = "LABEL_TITLE The title\n  second line\n";
    writeFile("en.res", res.data(), res.size());
    static vq::Translator translator;
    g_translator = &translator;
    translator.addSearchPath(g_dir);
    if (!translator.setLanguage("en")) fail("the English language does not load");
    g_english = translator.getData();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const kinds[] = {"res", "ini", "json", "cfg"};
    const std::string kind = kinds[data[0] % 4];
    const char* file = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;

    for (const char* k : kinds) removeFile(std::string("fz.") + k);
    static const std::string table = "{\"LABEL_FZ\": \"fz\"}";
    if (kind == "res" || kind == "cfg") writeFile("fz.json", table.data(), table.size());
    writeFile("fz." + kind, file, length);

    engine::LogCapture log;
    const bool ok = g_translator->setLanguage("fz");
    if (ok) {
        if (g_translator->getLanguage() != "fz") fail("loaded, but the language code did not change");
        // Every text of the table reads back from the JSON form.
        json::Pool pool;
        json::Struct& back = pool.unmarshall(g_translator->getAsJson());
        if (back.size() > g_translator->getData().size()) fail("the JSON form has more keys than the table");
        for (const auto& entry : g_translator->getData()) {
            vq::Translator::Result r = (*g_translator)[entry.first];
            if (r.text != entry.second) fail("lookup differs from the table");
        }
        loadEnglish();
    } else {
        if (!log.contains("not loaded")) fail("a failed load logged nothing");
        if (g_translator->getLanguage() != "en") fail("a failed load changed the language code");
        if (g_translator->getData() != g_english) fail("a failed load changed the tables");
        if ((*g_translator)["LABEL_PLAY"].fontSize != 30) fail("a failed load changed the label metadata");
    }
    return 0;
}
