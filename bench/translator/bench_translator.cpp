// Loading one language of 2,000 keys as the game lays it out: "vqlang" with a key-and-text file,
// label metadata and the JSON table, "lang" with a smaller JSON table. Prints the time of one
// `Translator::setLanguage` (median, fastest and slowest of the runs) against the 20 ms target;
// exits 1 when the median misses it.
//
//   bench_translator [runs]        (default 50)

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Translator.h"

namespace {

constexpr int kKeys = 2000;
constexpr double kTargetMs = 20.0;

std::string key(int i) {
    return "LABEL_BENCH_SECTION_" + std::to_string(i / 100) + "_ITEM_" + std::to_string(i);
}

// A text of some 60 bytes with a placeholder and non-ASCII letters.
std::string text(int i) {
    return "Text n\xc3\xb8mber " + std::to_string(i) +
           " for {gameName}: gr\xc3\xbc\xc3\x9f"
           "e und K\xc3\xa4"
           "fer";
}

std::string jsonEscaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

void writeLanguage(const std::string& root) {
    std::filesystem::create_directories(root + "/vqlang");
    std::filesystem::create_directories(root + "/lang");
    {
        std::ofstream json(root + "/vqlang/xx.json", std::ios::binary);
        json << "{\n";
        for (int i = 0; i < kKeys; ++i)
            json << "  \"" << key(i) << "\": \"" << jsonEscaped(text(i)) << "\""
                 << (i + 1 < kKeys ? ",\n" : "\n");
        json << "}\n";
    }
    {
        // Some keys again (the JSON loses to these), some with continuation lines.
        std::ofstream res(root + "/vqlang/xx.res", std::ios::binary);
        res << "# texts of the shell\n";
        for (int i = 0; i < kKeys; i += 4) {
            res << key(i) << " " << text(i) << "\r\n";
            if (i % 20 == 0) res << "    and a second line\r\n";
        }
    }
    {
        std::ofstream cfg(root + "/vqlang/xx.cfg", std::ios::binary);
        cfg << "{\"labels\": {\"*\": {\"scale\": 0.95}";
        for (int i = 0; i < kKeys; i += 8)
            cfg << ", \"" << key(i) << "\": {\"fontSize\": 28, \"offsetY\": -2}";
        cfg << "}}\n";
    }
    {
        std::ofstream json(root + "/lang/xx.json", std::ios::binary);
        json << "{";
        for (int i = 0; i < 200; ++i)
            json << (i ? ", " : "") << "\"LABEL_COMMON_" << i << "\": \"" << jsonEscaped(text(i)) << "\"";
        json << "}\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    // --short: one small run, so that CI sees the program build and work; its figures mean little.
    const bool shortRun = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    const int runs = shortRun ? 2 : argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    char templ[] = "/tmp/vq-bench-translator-XXXXXX";
    if (!mkdtemp(templ)) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string root = templ;
    writeLanguage(root);

    vq::Translator translator;
    translator.addSearchPath(root + "/vqlang");
    translator.addSearchPath(root + "/lang");

    std::vector<double> ms;
    bool ok = true;
    for (int i = 0; i < runs + 1; ++i) {
        auto start = std::chrono::steady_clock::now();
        ok = translator.setLanguage("xx") && ok;
        auto end = std::chrono::steady_clock::now();
        if (i > 0)
            ms.push_back(std::chrono::duration<double, std::milli>(end - start)
                             .count());  // first run warms the caches
    }
    const size_t keys = translator.getData().size();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    if (!ok || keys < static_cast<size_t>(kKeys)) {
        std::fprintf(stderr, "bench_translator: the language did not load (%zu keys)\n", keys);
        return 2;
    }

    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf(
        "translator: load of %zu keys (%zu labels), %d runs: median %.3f ms, fastest %.3f ms, slowest %.3f "
        "ms\n",
        keys, translator.getMetaData().size(), runs, median, ms.front(), ms.back());
    std::printf("target: under %.0f ms: %s\n", kTargetMs, median < kTargetMs ? "met" : "MISSED");
    return shortRun || median < kTargetMs ? 0 : 1;
}
