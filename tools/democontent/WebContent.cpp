#include "WebContent.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Drawing.h"
#include "engine/PropertyList.h"
#include "engine/Value.h"

namespace democontent {

namespace stdfs = std::filesystem;

namespace {

using drawing::writeText;

bool writePlist(const stdfs::path& path, const engine::ValueMap& map, std::string& error) {
    std::string text, why;
    if (!engine::plist::write(engine::Value(map), text, &why)) {
        error = "cannot encode " + path.string() + ": " + why;
        return false;
    }
    return writeText(path, text, error);
}

// The legacy pages' data file is shared with other writers (the certificate, the store links):
// keys already written stay, and the legacy keys are added where missing.
bool mergeLegacyData(const stdfs::path& file, const engine::ValueMap& ours, std::string& error) {
    engine::ValueMap data;
    {
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        engine::Value parsed;
        if (!text.empty() && engine::plist::parse(text.data(), text.size(), parsed) &&
            parsed.getType() == engine::Value::Type::MAP)
            data = parsed.asValueMap();
    }
    for (const auto& game : ours) {
        engine::ValueMap entry;
        auto found = data.find(game.first);
        if (found != data.end() && found->second.getType() == engine::Value::Type::MAP) entry = found->second.asValueMap();
        for (const auto& key : game.second.asValueMap())
            if (!entry.count(key.first)) entry[key.first] = key.second;
        data[game.first] = engine::Value(std::move(entry));
    }
    return writePlist(file, data, error);
}

engine::ValueMap perPlatform(const engine::Value& android) {
    engine::ValueMap m;
    m["android"] = android;
    return m;
}

// The studio's games as the pages list them: this game and three others, one not yet released.
struct Game {
    const char* id;
    const char* scheme;
    bool released;
};
const Game kGames[] = {
    {"bugband", "bugband://", true},
    {"bugpaint", "bugpaint://", true},
    {"bugstory", "bugstory://", true},
    {"bugmath", "bugmath://", false},
};

// The single-page application of the in-app pages. Nothing runs it on the desktop; it documents
// the bridge the game speaks.
const char* const kReactPage = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Bug Band</title>
<style>
body { margin: 0; font-family: sans-serif; background: #fff; color: #333; }
header { background: #4da3d9; color: #fff; padding: 16px; font-size: 24px; }
section { padding: 16px; }
.hidden { display: none; }
</style>
</head>
<body>
<header id="title">Bug Band</header>
<section id="for-parents" class="hidden"><h2>For parents</h2><p id="about"></p></section>
<section id="more-games" class="hidden"><h2>More games</h2><ul id="games"></ul></section>
<script>
var state = { app: {} };
function call(command, params) {
  var query = [];
  for (var k in params || {}) query.push(encodeURIComponent(k) + "=" + encodeURIComponent(params[k]));
  window.location.href = "tovo://" + command + (query.length ? "?" + query.join("&") : "");
}
function merge(into, from) {
  for (var k in from) {
    if (from[k] && typeof from[k] === "object" && !Array.isArray(from[k])) {
      into[k] = into[k] || {};
      merge(into[k], from[k]);
    } else {
      into[k] = from[k];
    }
  }
}
function render() {
  var view = state.app.currentView || "for-parents";
  document.getElementById("for-parents").className = view === "for-parents" ? "" : "hidden";
  document.getElementById("more-games").className = view === "more-games" ? "" : "hidden";
  var list = document.getElementById("games");
  list.innerHTML = "";
  var links = state.app.storeLinks || {};
  for (var id in links) {
    var item = document.createElement("li");
    item.textContent = id;
    if (!state.app.disableLinks) item.onclick = (function (url) {
      return function () { call("openUrl", { url: url, type: "store" }); };
    })(links[id]);
    list.appendChild(item);
  }
}
window.device = { sendData: function (data) { merge(state, data); render(); } };
window.onload = function () { call("isReady"); call("getViewId"); };
</script>
</body>
</html>
)";

// The legacy pages: they ask for their data and close their scene.
std::string legacyPage(const std::string& title) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head>\n<body><h1>" + title +
           "</h1>\n<a href=\"tovo://closeScene/\">Close</a>\n"
           "<script>window.onload = function () { window.location.href = \"tovo://getData/\"; };</script>\n"
           "</body></html>\n";
}

}  // namespace

bool writeWebContent(const std::string& rootText, std::string& error) {
    const stdfs::path root(rootText);
    engine::ValueMap games;
    engine::ValueMap vidurad;
    for (const Game& g : kGames) {
        engine::ValueMap entry;
        entry["urlscheme"] = g.scheme;
        entry["release_state"] = perPlatform(engine::Value(g.released));
        entry["store_link"] = perPlatform(engine::Value(std::string("https://store.example.com/apps/") + g.id));
        games[g.id] = engine::Value(entry);

        engine::ValueMap legacy;
        legacy["urlscheme"] = g.scheme;
        engine::ValueMap release;
        release["android"] = g.released;
        release["amazon"] = g.released;
        legacy["release_state"] = engine::Value(release);
        // This game's own store links belong to the update notice's writer.
        if (std::string(g.id) != "bugband") {
            legacy["and_store"] = std::string("https://store.example.com/apps/") + g.id;
            legacy["amz_store"] = std::string("https://amazon-store.example.com/apps/") + g.id;
        }
        vidurad[g.id] = engine::Value(legacy);
    }
    // This game links one game to a page of its own.
    engine::ValueMap ownLinks;
    ownLinks["bugpaint"] = perPlatform(engine::Value(std::string("https://store.example.com/apps/bugpaint?from=bugband")));
    engine::ValueMap storeLinks;
    storeLinks["bugband"] = engine::Value(ownLinks);

    return writeText(root / "vqHTML/react/index.html", kReactPage, error) &&
           writeText(root / "vqHTML/fp.html", legacyPage("For parents"), error) &&
           writeText(root / "vqHTML/mg.html", legacyPage("More games"), error) &&
           writePlist(root / "vqlists/Games.plist", games, error) &&
           writePlist(root / "vqlists/StoreLinks.plist", storeLinks, error) &&
           mergeLegacyData(root / "vqlists/ViduradData.plist", vidurad, error);
}

}  // namespace democontent
