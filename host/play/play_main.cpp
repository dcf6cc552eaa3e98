// bugband-play: the game played through headless by touches alone (scripts/playthrough). The
// host's options apply (`bugband --help`), with these defaults: headless, the device's clock fixed
// at 2026-01-01 00:00 UTC (--clock), the sound into <out>/playthrough.wav (--audio). Its own:
//   --max-frames N   gives up after N frames (default 200000)
//   --until-halves N ends once N halves (1 to 19) are stored finished, where it stands
// Into the --out folder: a screenshot of every scene passed (NN-scene.png), scenes.tsv, the
// analytics lines (analytics.jsonl), the stored settings at the end (settings.plist) and the
// contact sheet (index.html). Exit 0 once the level map shows every level finished; 3 when the
// play stopped before (the reason on standard output); the host's code when the host failed.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ContactSheet.h"
#include "Host.h"
#include "MathUtils.h"
#include "Player.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitUnfinished = 3;
const char* const kDefaultClock = "1767225600";  // 2026-01-01 00:00:00 UTC

// The value of option `name` in `args` (either form), or "" when it is not there.
std::string optionValue(const std::vector<std::string>& args, const std::string& name) {
    std::string value;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == name && i + 1 < args.size())
            value = args[++i];
        else if (args[i].rfind(name + "=", 0) == 0)
            value = args[i].substr(name.size() + 1);
    }
    return value;
}

bool hasOption(const std::vector<std::string>& args, const std::string& name) {
    for (const std::string& a : args)
        if (a == name || a.rfind(name + "=", 0) == 0) return true;
    return false;
}

void copyIfThere(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (fs::exists(from, ec)) fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) std::fprintf(stderr, "bugband-play: %s not copied: %s\n", from.c_str(), ec.message().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    play::Player::Config config;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--max-frames" && i + 1 < argc) {
            config.maxFrames = std::atol(argv[++i]);
        } else if (a.rfind("--max-frames=", 0) == 0) {
            config.maxFrames = std::atol(a.c_str() + 13);
        } else if (a == "--until-halves" && i + 1 < argc) {
            config.untilHalves = std::atoi(argv[++i]);
        } else if (a.rfind("--until-halves=", 0) == 0) {
            config.untilHalves = std::atoi(a.c_str() + 15);
        } else {
            args.push_back(a);
        }
    }
    if (config.maxFrames <= 0) {
        std::fprintf(stderr, "bugband-play: --max-frames needs a positive number\n");
        return 2;
    }
    if (config.untilHalves < 1 || config.untilHalves > 20) {
        std::fprintf(stderr, "bugband-play: --until-halves needs a number from 1 to 20\n");
        return 2;
    }
    const std::string writable = optionValue(args, "--writable");
    if (writable.empty() && !hasOption(args, "--help")) {
        std::fprintf(stderr, "bugband-play: --writable DIR is needed (a fresh folder plays from the first launch)\n");
        return 2;
    }
    std::string out = optionValue(args, "--out");
    if (out.empty()) {
        out = "./out";
        args.push_back("--out");
        args.push_back(out);
    }
    std::error_code ec;
    fs::create_directories(out, ec);
    config.outDir = out;
    const std::string wav = "playthrough.wav";
    if (!hasOption(args, "--audio")) args.push_back("--audio=wav:" + (fs::path(out) / wav).string());
    if (!hasOption(args, "--clock")) args.push_back(std::string("--clock=") + kDefaultClock);
    if (!hasOption(args, "--frames")) args.push_back("--frames=" + std::to_string(config.maxFrames + 1));
    if (!hasOption(args, "--headless") && !hasOption(args, "--window")) args.push_back("--headless");

    // The game's random source from a fixed seed: the generated courses are the same every play.
    Math::Seed(21u);
    play::Player player(config);
    const int code = host::hostMain(args, &player);
    if (hasOption(args, "--help")) return code;

    // The analytics thread and the VM have stopped: their file is whole.
    copyIfThere(fs::path(writable) / "analytics.jsonl", fs::path(out) / "analytics.jsonl");
    copyIfThere(fs::path(writable) / "settings.plist", fs::path(out) / "settings.plist");
    const bool wavThere = fs::exists(fs::path(out) / wav, ec);
    std::ofstream(fs::path(out) / "index.html") << play::contactSheet(player.scenes(), wavThere ? wav : "");

    if (code != host::kExitOk) return code;
    if (!player.completed()) {
        std::printf("bugband-play: the play did not reach its end: %s\n",
                    player.failure().empty() ? "the host stopped first" : player.failure().c_str());
        return kExitUnfinished;
    }
    if (config.untilHalves < 20)
        std::printf("bugband-play: played through %zu scenes to %d halves finished\n", player.scenes().size(),
                    config.untilHalves);
    else
        std::printf("bugband-play: played through %zu scenes to the level map with every level finished\n",
                    player.scenes().size());
    return 0;
}
