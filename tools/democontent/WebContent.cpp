/*
 * Writes the demo content behind the in-app web pages: a single-page application, two legacy pages
 * built from one template, the texts in English, German and Spanish, and the property lists of
 * games and store links. One table of games feeds both the newer and the legacy lists, so the two
 * agree on ids, schemes and release states. Once loaded, a page calls the game through its bridge;
 * the game answers by calling the page's script functions, and each answer stores its data and
 * redraws the page.
 */
#include "WebContent.h"

#include <filesystem>
#include <iterator>

#include "Drawing.h"
#include "engine/Value.h"

namespace democontent {

namespace stdfs = std::filesystem;

namespace {

using drawing::writePlist;
using drawing::writeText;

engine::ValueMap perPlatform(const engine::Value& android) {
    engine::ValueMap m;
    m["android"] = android;
    return m;
}

// The studio's games as the pages list them: this game and three others, one not yet released.
struct Game {
    // Key of the game's entry in Games.plist and ViduradData.plist, and the last part of its store
    // links. The single-page application looks up a tile's name as "WEB_GAME_" plus the id it was
    // sent and falls back to the bare id, so a new game also needs a row in kPageTexts to show a
    // proper name.
    const char* id;
    const char* scheme;
    // Ends up as the release state in both lists. The single-page application doesn't look at it:
    // its tiles come from the store links the game sends.
    bool released;
};
// The first entry is this game itself. It is listed like the others, and the pages leave it out
// when they draw, by comparing each id with the current game's id they were sent. The id "bugband"
// is also spelled out in writeWebContent, in the test for store links and as the key of its own
// links, so a change here must be made there too.
const Game kGames[] = {
    {"bugband", "bugband://", true},
    {"bugpaint", "bugpaint://", true},
    {"bugstory", "bugstory://", true},
    {"bugmath", "bugmath://", false},
};

// The single-page application of the in-app pages: the for-parents page and the more-games page.
// It calls the game through the page bridge ("tovo://" page calls, posted to the message handler
// where the web view has one, else navigated to) and shows what the game sends it through
// window.device.sendData: the view, the texts, the language, the games and their store links.
const char* const kReactPage = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Bug Band</title>
<style>
html, body { margin: 0; height: 100%; overflow: hidden; }
body { font-family: "DejaVu Sans", sans-serif; color: #3a3a3a; background: #fff7e6; }
header { position: relative; height: 96px; background: rgb(0, 167, 181); color: #fff; }
header h1 { margin: 0; padding: 0 0 0 40px; font-size: 40px; line-height: 96px; }
#close { position: absolute; right: 24px; top: 14px; width: 68px; height: 68px; border-radius: 34px;
  background: #fff; color: rgb(0, 167, 181); font-size: 40px; line-height: 68px; text-align: center; }
section { display: none; padding: 28px 40px; }
section.shown { display: block; }
h2 { margin: 0 0 18px; font-size: 36px; }
#for-parents { background: #fff7e6; height: 100%; }
#for-parents p { margin: 0 0 16px; font-size: 24px; line-height: 34px; max-width: 1100px; }
.buttons { margin-top: 28px; }
.button { display: inline-block; margin-right: 24px; padding: 0 32px; height: 72px; border-radius: 36px;
  background: rgb(240, 120, 40); color: #fff; font-size: 26px; line-height: 72px; }
#facts { position: absolute; left: 40px; bottom: 24px; font-size: 18px; color: #8a8a8a; }
#more-games { background: rgb(230, 242, 255); height: 100%; }
#games { white-space: nowrap; }
.game { display: inline-block; vertical-align: top; width: 260px; height: 330px; margin: 0 28px 0 0;
  border-radius: 24px; background: #fff; border: 8px solid #fff; text-align: center; }
.game.selected { border-color: rgb(240, 120, 40); }
.icon { width: 200px; height: 200px; margin: 24px auto 12px; border-radius: 32px; overflow: hidden; }
.bug { position: relative; width: 120px; height: 120px; margin: 48px auto 0; border-radius: 60px;
  background: rgba(255, 255, 255, 0.85); }
.bug i { position: absolute; top: 38px; width: 24px; height: 24px; border-radius: 12px; background: #333; }
.bug .left { left: 28px; } .bug .right { right: 28px; }
.name { font-size: 26px; font-weight: bold; }
.state { font-size: 20px; color: #8a8a8a; margin-top: 6px; }
#links-off { margin-top: 24px; font-size: 20px; color: #8a8a8a; }
</style>
</head>
<body>
<header><h1 id="title">Bug Band</h1><div id="close">&#x2715;</div></header>
<section id="for-parents">
  <h2 id="parents-title">For parents</h2>
  <p id="parents-text-1"></p><p id="parents-text-2"></p><p id="parents-text-3"></p>
  <div class="buttons"><span class="button" id="music">Music off</span><span class="button" id="contact">Contact</span></div>
  <div id="facts"></div>
</section>
<section id="more-games">
  <h2 id="games-title">More games</h2>
  <div id="games"></div>
  <div id="links-off"></div>
</section>
<script>
var state = { app: {}, debug: {} };
var musicPaused = false;
var colours = ["rgb(230, 70, 70)", "rgb(70, 160, 90)", "rgb(90, 110, 220)", "rgb(240, 190, 40)", "rgb(170, 90, 200)"];

// The game decodes "%20", "%25", "%3F" and "%26" in the values of a page call.
function encode(text) {
  return String(text).replace(/%/g, "%25").replace(/ /g, "%20").replace(/\?/g, "%3F").replace(/&/g, "%26");
}
function call(command, params) {
  var query = [];
  for (var k in params || {}) query.push(encode(k) + "=" + encode(params[k]));
  var url = "tovo://" + command + (query.length ? "?" + query.join("&") : "");
  var handlers = window.webkit && window.webkit.messageHandlers;
  if (handlers && handlers.tovo) handlers.tovo.postMessage(url);
  else window.location.href = url;
}
function merge(into, from) {
  for (var k in from) {
    if (from[k] && typeof from[k] === "object" && !Array.isArray(from[k])) {
      if (!into[k] || typeof into[k] !== "object") into[k] = {};
      merge(into[k], from[k]);
    } else {
      into[k] = from[k];
    }
  }
}
function text(key, fallback) {
  var texts = state.app.texts || {};
  return typeof texts[key] === "string" && texts[key] ? texts[key] : fallback;
}
function show(id, value) { document.getElementById(id).textContent = value; }
function on(value) { return value === true || value === "true"; }

function renderParents() {
  show("parents-title", text("WEB_PARENTS_TITLE", "For parents"));
  show("parents-text-1", text("WEB_PARENTS_TEXT_1", ""));
  show("parents-text-2", text("WEB_PARENTS_TEXT_2", ""));
  show("parents-text-3", text("WEB_PARENTS_TEXT_3", ""));
  show("music", musicPaused ? text("WEB_MUSIC_ON", "Music on") : text("WEB_MUSIC_OFF", "Music off"));
  show("contact", text("WEB_CONTACT", "Contact"));
  show("facts", [state.app.currentGame || "", state.app.language || "", state.app.platform || ""].join(" \u00b7 "));
}
function renderGames() {
  show("games-title", text("WEB_GAMES_TITLE", "More games"));
  var list = document.getElementById("games");
  list.textContent = "";
  var links = state.app.storeLinks || {};
  var installed = state.app.installedGames || [];
  var selected = (state.app.moreGames || {}).selectedGame;
  var n = 0;
  for (var id in links) {
    if (id === state.app.currentGame) continue;
    var tile = document.createElement("div");
    tile.className = "game" + (id === selected ? " selected" : "");
    tile.id = "game-" + id;
    var icon = document.createElement("div");
    icon.className = "icon";
    icon.style.background = colours[n++ % colours.length];
    var bug = document.createElement("div");
    bug.className = "bug";
    bug.innerHTML = "<i class=\"left\"></i><i class=\"right\"></i>";
    icon.appendChild(bug);
    var name = document.createElement("div");
    name.className = "name";
    name.textContent = text("WEB_GAME_" + id, id);
    var has = installed.indexOf(id) >= 0;
    var line = document.createElement("div");
    line.className = "state";
    line.textContent = has ? text("WEB_GAME_INSTALLED", "Installed") : text("WEB_GAME_IN_STORE", "In the store");
    tile.appendChild(icon);
    tile.appendChild(name);
    tile.appendChild(line);
    tile.onclick = (function (game, link, isInstalled) {
      return function () {
        call("sendAnalytics", { section: "selected-game", game: game });
        call("openUrl", { url: link, type: isInstalled ? "game" : "store" });
      };
    })(id, links[id], has);
    list.appendChild(tile);
  }
  show("links-off", on(state.app.disableLinks) ? text("WEB_LINKS_OFF", "Links are turned off") : "");
}
function render() {
  show("title", text("WEB_TITLE", "Bug Band"));
  var view = state.app.currentView || "for-parents";
  document.getElementById("for-parents").className = view === "for-parents" ? "shown" : "";
  document.getElementById("more-games").className = view === "more-games" ? "shown" : "";
  renderParents();
  renderGames();
}

window.device = { sendData: function (data) { merge(state, data); render(); } };
document.getElementById("close").onclick = function () { call("close"); };
document.getElementById("music").onclick = function () {
  musicPaused = !musicPaused;
  call(musicPaused ? "pauseMusic" : "resumeMusic");
  render();
};
document.getElementById("contact").onclick = function () {
  call("sendAnalytics", { section: "contact" });
  call("openUrl", { url: "mailto:parents@bugband.example", type: "website" });
};
window.onload = function () { render(); call("isReady"); call("getViewId"); };
</script>
</body>
</html>
)html";

// The texts of the in-app pages (sent to them with the whole translation table).
const drawing::LineText kPageTexts[] = {
    {"WEB_TITLE", "Bug Band", "Bug Band", "Bug Band"},
    {"WEB_PARENTS_TITLE", "For parents", "F\xC3\xBCr Eltern", "Para padres"},
    {"WEB_PARENTS_TEXT_1", "In Bug Band your child plays music with a band of bugs: every level has a run and a concert.",
     "In Bug Band macht Ihr Kind Musik mit einer Band aus K\xC3\xA4" "fern: jedes Level hat einen Lauf und ein Konzert.",
     "En Bug Band su hijo hace m\xC3\xBAsica con una banda de bichos: cada nivel tiene una carrera y un concierto."},
    {"WEB_PARENTS_TEXT_2", "Rhythm, listening and timing grow with each level. No reading is needed.",
     "Rhythmus, Zuh\xC3\xB6ren und Timing wachsen mit jedem Level. Lesen ist nicht n\xC3\xB6tig.",
     "El ritmo, la escucha y la coordinaci\xC3\xB3n crecen con cada nivel. No hace falta leer."},
    {"WEB_PARENTS_TEXT_3", "Set a daily play time in the settings; they are behind a parental gate.",
     "Legen Sie in den Einstellungen eine t\xC3\xA4gliche Spielzeit fest; sie sind gesch\xC3\xBCtzt.",
     "Fije un tiempo de juego diario en los ajustes; est\xC3\xA1n protegidos."},
    {"WEB_MUSIC_OFF", "Music off", "Musik aus", "Sin m\xC3\xBAsica"},
    {"WEB_MUSIC_ON", "Music on", "Musik an", "Con m\xC3\xBAsica"},
    {"WEB_CONTACT", "Contact", "Kontakt", "Contacto"},
    {"WEB_GAMES_TITLE", "More games", "Weitere Spiele", "M\xC3\xA1s juegos"},
    {"WEB_GAME_bugpaint", "Bug Paint", "Bug Paint", "Bug Paint"},
    {"WEB_GAME_bugstory", "Bug Story", "Bug Story", "Bug Story"},
    {"WEB_GAME_bugmath", "Bug Math", "Bug Math", "Bug Math"},
    {"WEB_GAME_INSTALLED", "Installed", "Installiert", "Instalado"},
    {"WEB_GAME_IN_STORE", "In the store", "Im Store", "En la tienda"},
    {"WEB_LINKS_OFF", "Links to the store are turned off in this game.", "Links zum Store sind in diesem Spiel aus.",
     "Los enlaces a la tienda est\xC3\xA1n desactivados en este juego."},
};

// The legacy pages: they ask for their data ("getData/"), show what the game sends to their
// functions di, installedApps, releasedGames and translations, open the other games ("openApp/")
// and close their scene ("closeScene/").
std::string legacyPage(const std::string& title, bool games) {
    // The flag `games` picks one of two pages from the same template. With true, the list shows
    // the ids of the released games, and a click opens the game; with false, it shows the
    // translated texts and has no click handler. Both skip the entry whose key is the current
    // game's id and stop after six items. Each data function redraws on its own, and the maps
    // start out empty, so the game may send its data in any order. The title goes into the HTML
    // unescaped, so it must be plain text without markup characters. The conditional parts need
    // their parentheses, since + binds tighter than ?:.
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
           "</title>\n<style>body { margin: 0; font-family: \"DejaVu Sans\", sans-serif; background: " +
           (games ? "rgb(230, 242, 255)" : "#fff7e6") +
           "; }\nheader { height: 80px; background: rgb(0, 167, 181); color: #fff; font-size: 34px; line-height: 80px;"
           " padding-left: 32px; }\n#close { float: right; margin-right: 24px; }\n"
           "ul { font-size: 24px; } li { margin: 12px 0; }</style></head>\n"
           "<body><header>" + title +
           " <a id=\"close\" href=\"tovo://closeScene/\" style=\"color: #fff\">&#x2715;</a></header>\n"
           "<p id=\"game\"></p><ul id=\"list\"></ul>\n<script>\n"
           "var data = {}, installed = {}, released = {}, texts = {};\n"
           "function render() {\n"
           "  document.getElementById('game').textContent = (data.gameName || '') + (data.isTablet === 'true' ? ' (tablet)' : '');\n"
           "  var list = document.getElementById('list'); list.textContent = '';\n"
           "  for (var id in " + std::string(games ? "released" : "texts") + ") {\n"
           "    if (id === data.gameId) continue;\n"
           "    var item = document.createElement('li');\n"
           "    item.textContent = " + std::string(games ? "id" : "texts[id]") + ";\n" +
           (games ? "    item.onclick = (function (g) { return function () { window.location.href = 'tovo://openApp/?id=' + g + '://'; }; })(id);\n"
                  : "") +
           "    list.appendChild(item);\n"
           "    if (list.children.length >= 6) break;\n"
           "  }\n"
           "}\n"
           "function di(map) { data = map; render(); }\n"
           "function installedApps(map) { installed = map; render(); }\n"
           "function releasedGames(map) { released = map; render(); }\n"
           "function translations(map) { texts = map; render(); }\n"
           "window.onload = function () { window.location.href = 'tovo://getData/'; };\n"
           "</script>\n</body></html>\n";
}

}  // namespace

// Builds all the lists in memory first and only then starts writing, so a failed write never
// leaves a half-filled map behind in a later file. Returns true only when every write succeeded.
bool writeWebContent(const std::string& rootText, std::string& error) {
    const stdfs::path root(rootText);
    // Filled side by side in the loop below, both keyed by game id: `games` becomes Games.plist,
    // and `vidurad` becomes this writer's share of the legacy data file.
    engine::ValueMap games;
    engine::ValueMap vidurad;
    for (const Game& g : kGames) {
        engine::ValueMap entry;
        entry["urlscheme"] = g.scheme;
        // For bugmath this gives {android: false}. Its store link is written all the same, so a
        // reader has to go by the release state and not by whether a link exists.
        entry["release_state"] = perPlatform(engine::Value(g.released));
        entry["store_link"] = perPlatform(engine::Value(std::string("https://store.example.com/apps/") + g.id));
        games[g.id] = engine::Value(entry);

        // The same game in the legacy layout: the scheme keeps its key, the release state covers
        // two platforms, and the store links are flat keys, one per store, instead of a map per
        // platform.
        engine::ValueMap legacy;
        legacy["urlscheme"] = g.scheme;
        engine::ValueMap release;
        // Both platforms take the one flag from the table, so a game can't be released on one and
        // not on the other: bugmath gets false twice.
        release["android"] = g.released;
        release["amazon"] = g.released;
        legacy["release_state"] = engine::Value(release);
        // This game's own store links belong to the update notice's writer.
        if (std::string(g.id) != "bugband") {
            // Reached by the three other games, bugmath included although it isn't released. The
            // ids are character pointers, so the test above goes through std::string to compare
            // the text and not the addresses.
            legacy["and_store"] = std::string("https://store.example.com/apps/") + g.id;
            legacy["amz_store"] = std::string("https://amazon-store.example.com/apps/") + g.id;
        }
        vidurad[g.id] = engine::Value(legacy);
    }
    // This game links one game to a page of its own.
    engine::ValueMap ownLinks;
    // Nested by linking game, then linked game, then platform: bugband, bugpaint, android. The
    // address is the general bugpaint link from Games.plist with "?from=bugband" added, so the
    // base part has to be kept in step with the one built in the loop.
    ownLinks["bugpaint"] = perPlatform(engine::Value(std::string("https://store.example.com/apps/bugpaint?from=bugband")));
    engine::ValueMap storeLinks;
    storeLinks["bugband"] = engine::Value(ownLinks);

    // The chain stops at the first write that fails, and `error` then belongs to that write; files
    // written before it stay, and those after it aren't touched. std::size takes the row count
    // from the array itself, so a text added to kPageTexts needs no change here. The two legacy
    // pages differ in title and flag: fp.html lists texts, mg.html lists games. The last step
    // merges instead of writing a whole file, because replacing it would drop the other writers'
    // entries.
    return writeText(root / "vqHTML/react/index.html", kReactPage, error) &&
           drawing::appendLineTexts(root, "In-app pages", kPageTexts, std::size(kPageTexts), error) &&
           writeText(root / "vqHTML/fp.html", legacyPage("For parents", false), error) &&
           writeText(root / "vqHTML/mg.html", legacyPage("More games", true), error) &&
           writePlist(root / "vqlists/Games.plist", games, error) &&
           writePlist(root / "vqlists/StoreLinks.plist", storeLinks, error) &&
           // The legacy pages' data file is shared with other writers (the certificate, the store
           // links): keys already written stay.
           drawing::mergePlistEntries(root / "vqlists/ViduradData.plist", vidurad, error);
}

}  // namespace democontent
