// Parse and write speed of the JSON library next to RapidJSON on four generated documents: an
// account reply, an update listing of 1,000 files, a translation table of 2,000 keys and 2 MB of
// number-heavy coordinates. Prints MB/s of each and the ratio ours / RapidJSON.
//
//   bench_json [seconds per measurement, default 0.5] [part of a document name]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "json/Json.h"

namespace {

using Clock = std::chrono::steady_clock;

// Takes one draw from the shared generator per digit, so a change of length here also changes all
// that is generated afterwards.
std::string hex(std::mt19937_64& random, int digits) {
    static const char digitsText[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < digits; ++i) text.push_back(digitsText[random() % 16]);
    return text;
}

// Fixed text that takes no random draws. The adjacent raw literals join into one line of JSON,
// small but with strings, numbers, a boolean, a null and nested objects.
std::string accountReply() {
    return R"({"status":"ok","email":"parent.example@mail.example","points":12840,)"
           R"("token":"3f9a1c0e5b7d4e2f8a6c1b3d5e7f9a0c","expires":1767225600,"premium":false,)"
           R"("children":[{"uuid":"8b1f2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d","name":"Mia","avatar":3,)"
           R"("color":"#ff8200","points":5120,"finishedLevels":7},)"
           R"({"uuid":"1a2b3c4d-5e6f-7a8b-9c0d-1e2f3a4b5c6d","name":"Jonas","avatar":11,)"
           R"("color":"#00a7b5","points":2300,"finishedLevels":3}],"message":null})";
}

std::string updateListing(std::mt19937_64& random) {
    std::string text = R"({"currentBuildNumber":418,"files":[)";
    for (int i = 0; i < 1000; ++i) {
        if (i != 0) text += ',';
        // For i = 23 the name is images/level3/sprite_23.png with the remainder alone, and the
        // added 1 makes it level4, so levels run from 1 to 10.
        text += R"({"filename":"images/level)" + std::to_string(i % 10 + 1) + "/sprite_" +
                std::to_string(i) + R"(.png","sha1":")" + hex(random, 40) + R"(","size":)" +
                std::to_string(random() % 3000000) + "}";
    }
    return text + "]}";
}

std::string translationTable(std::mt19937_64& random) {
    static const char* words[] = {"play",   "music",  "band",  "level", "settings", "parent",
                                  "volume", "sound",  "guitar", "drums", "bass",     "keys",
                                  "Kinder", "niños",  "música", "über",  "ça",       "音乐"};
    std::vector<std::string> keys;
    for (int i = 0; i < 2000; ++i)
        keys.push_back("screen." + std::string(words[i % 12]) + "." + hex(random, 6) + ".label");
    // Undoes the regular cycle of the 12 words, so that neighbouring keys have no fixed pattern.
    std::shuffle(keys.begin(), keys.end(), random);
    std::string text = "{";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i != 0) text += ',';
        text += '"' + keys[i] + "\":\"";
        // Gives 3 to 12 words per value.
        int count = 3 + static_cast<int>(random() % 10);
        for (int w = 0; w < count; ++w) {
            if (w != 0) text += ' ';
            text += words[random() % 18];
        }
        // The raw literal puts the backslashes themselves into the JSON, so every seventh value,
        // starting with the first, holds escapes that a parser must decode and cannot simply copy.
        if (i % 7 == 0) text += R"( \"quoted\"\n\u00e9)";
        text += '"';
    }
    return text + "}";
}

std::string coordinates(std::mt19937_64& random) {
    std::uniform_real_distribution<double> longitude(-141.0, -52.0);
    std::uniform_real_distribution<double> latitude(41.0, 83.0);
    std::string text =
        R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":"Land"},)"
        R"("geometry":{"type":"Polygon","coordinates":[)";
    char number[64];
    bool firstRing = true;
    // The size is checked only between rings of 1,000 points, so the text ends up to one ring,
    // some 40 KB, above 2 MiB.
    while (text.size() < 2 * 1024 * 1024) {
        // The text already holds the opening of the document, so its length cannot tell whether a
        // comma is due; the flag does.
        if (!firstRing) text += ',';
        firstRing = false;
        text += '[';
        for (int i = 0; i < 1000; ++i) {
            if (i != 0) text += ',';
            // The longest point, such as one at -141 degrees, takes 41 characters and fits the
            // buffer. Fifteen decimals make 17 or 18 significant digits, which gives the number
            // parsers long input.
            std::snprintf(number, sizeof number, "[%.15f,%.15f]", longitude(random), latitude(random));
            text += number;
        }
        text += ']';
    }
    return text + "]}}]}";
}

// Seconds per run of `work` over `runs` runs.
template <class Work>
double timeRuns(Work& work, int runs) {
    auto start = Clock::now();
    for (int i = 0; i < runs; ++i) work();
    // Returns the mean of the batch; a caller that needs the batch's whole time multiplies by
    // `runs` again.
    return std::chrono::duration<double>(Clock::now() - start).count() / runs;
}

// Best seconds per run of `ours` and of `theirs`, measured in alternating batches of at least
// 2 ms for about `budget` seconds, so that a change of machine load hits both alike.
template <class Ours, class Theirs>
std::pair<double, double> bestOfAlternating(Ours&& ours, Theirs&& theirs, double budget) {
    // Doubles the batch until `ours` fills 2 ms, so that the clock's resolution matters little,
    // with a cap of 1,048,576 runs. At 5 microseconds a run, 256 runs take 1.28 ms and 512 take
    // 2.56 ms, so 512 is used. `theirs` gets the same count, whatever its own speed.
    int runs = 1;
    while (timeRuns(ours, runs) * runs < 0.002 && runs < (1 << 20)) runs *= 2;
    double bestOurs = 1e30;
    double bestTheirs = 1e30;
    auto deadline = Clock::now() + std::chrono::duration<double>(budget);
    // The deadline is tested after each pair, so even a tiny budget yields one figure for both
    // sides. Keeping the minimum discards batches slowed by other work on the machine.
    do {
        bestOurs = std::min(bestOurs, timeRuns(ours, runs));
        bestTheirs = std::min(bestTheirs, timeRuns(theirs, runs));
    } while (Clock::now() < deadline);
    return {bestOurs, bestTheirs};
}

// Megabytes are 1,000,000 bytes here: 2,097,152 bytes in 0.01 s give about 209.7 MB/s.
double mbPerSecond(std::size_t bytes, double seconds) { return bytes / seconds / 1e6; }

// Writes to a volatile cannot be dropped, so storing each result here keeps the compiler from
// removing the measured work.
volatile std::size_t sink;

// The four speeds are in MB/s. The name is not owned and must outlive the row.
struct Row {
    const char* name;
    double oursParse, theirsParse, oursWrite, theirsWrite;
};

Row measure(const char* name, const std::string& text, double budget) {
    Row row{name, 0, 0, 0, 0};
    auto parseTimes = bestOfAlternating(
        [&] {
            // Pool and document are built and destroyed inside the timed work, so each parse pays
            // for its own set-up, memory and clean-up.
            json::Pool pool;
            sink = pool.unmarshall(text).size();
        },
        [&] {
            rapidjson::Document document;
            document.Parse(text.c_str(), text.size());
            sink = document.MemberCount();
        },
        budget);
    row.oursParse = mbPerSecond(text.size(), parseTimes.first);
    row.theirsParse = mbPerSecond(text.size(), parseTimes.second);

    // Parsed once outside the timing; the write lambdas hold references to these objects, which
    // therefore have to stay alive until the last measurement.
    json::Pool pool;
    const json::Struct& root = pool.unmarshall(text);
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    if (document.HasParseError()) {
        std::fprintf(stderr, "bench_json: RapidJSON cannot read the %s document\n", name);
        std::exit(1);
    }
    auto writeOurs = [&pool, &root] { return pool.marshall(root).size(); };
    auto writeTheirs = [&document] {
        // A new buffer for each run makes its growth part of RapidJSON's write time.
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        return buffer.GetSize();
    };
    std::size_t oursBytes = writeOurs();
    std::size_t theirsBytes = writeTheirs();
    auto writeTimes = bestOfAlternating([&] { sink = writeOurs(); }, [&] { sink = writeTheirs(); }, budget);
    row.oursWrite = mbPerSecond(oursBytes, writeTimes.first);
    row.theirsWrite = mbPerSecond(theirsBytes, writeTimes.second);
    return row;
}

}  // namespace

int main(int argc, char** argv) {
    // --short: one small run, so that CI sees the program build and work; its figures mean little.
    const bool shortRun = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    // The budget holds for one comparison, and each document needs two, parse and write: the
    // default comes to about 4 s for all four documents.
    double budget = shortRun ? 0.02 : argc > 1 ? std::atof(argv[1]) : 0.5;
    // atof gives 0 for text that is not a number, so such an argument falls back to the default
    // here.
    if (budget <= 0) budget = 0.5;
    // The fixed seed makes repeated runs of one build measure the same bytes. The generators share
    // it and run in list order, so an extra draw in one changes the documents after it.
    std::mt19937_64 random(20240611);
    struct Document {
        const char* name;
        std::string text;
    } documents[] = {
        {"account reply", accountReply()},
        {"update listing", updateListing(random)},
        {"translation table", translationTable(random)},
        {"coordinates", coordinates(random)},
    };

    std::printf("%-18s %9s | %10s %10s %6s | %10s %10s %6s\n", "document", "bytes", "parse MB/s",
                "RapidJSON", "ratio", "write MB/s", "RapidJSON", "ratio");
    bool parseTargetMet = true;
    const char* only = !shortRun && argc > 2 ? argv[2] : nullptr;
    for (const Document& document : documents) {
        // The filter comes after all documents are generated, so leaving some out does not alter
        // the others.
        if (only != nullptr && std::string(document.name).find(only) == std::string::npos) continue;
        Row row = measure(document.name, document.text, budget);
        double parseRatio = row.oursParse / row.theirsParse;
        double writeRatio = row.oursWrite / row.theirsWrite;
        // Only parsing counts towards the target; the write ratio is just printed, and documents
        // left out by the filter have no say.
        parseTargetMet = parseTargetMet && parseRatio >= 0.9;
        std::printf("%-18s %9zu | %10.1f %10.1f %6.2f | %10.1f %10.1f %6.2f\n", row.name,
                    document.text.size(), row.oursParse, row.theirsParse, parseRatio, row.oursWrite,
                    row.theirsWrite, writeRatio);
    }
    std::printf("parser at 0.9 of RapidJSON's speed or more on every document: %s\n",
                parseTargetMet ? "yes" : "NO");
    // A missed target shows in the printed line alone and does not change the exit status.
    return 0;
}
