/*
 * Makes the pictures, texts, store links and video page for the intro and the update notices.
 * Small builders return a finished Picture for a size and colours, and writeIntroContent saves
 * them one after another, then writes the page, merges the links and appends the texts. Pictures
 * and page replace what was there, the links only fill gaps, and the texts are added to the end of
 * the language files. Those files should therefore be written afresh before each run, or the texts
 * appear twice.
 */
#include "IntroContent.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <vector>

#include "DemoContent.h"
#include "Drawing.h"
#include "engine/Value.h"

namespace democontent {

namespace stdfs = std::filesystem;

namespace {

using drawing::Picture;
using drawing::Rgb;

using drawing::writeText;

// A flat pill button of one colour.
Picture pill(int w, int h, Rgb c) {
    // With a radius of almost half the height the ends become half circles. A height of 60 gives
    // 29, so the corner centres sit at rows 29 and 30 and the curve touches the top and bottom
    // rows.
    Picture p(w, h);
    p.roundedFill(h / 2.f - 1, c);
    return p;
}

// A store badge: a dark rounded plate with a coloured play triangle.
Picture badge(Rgb plate, Rgb mark) {
    Picture p(200, 60);
    p.roundedFill(10, plate);
    for (int y = 12; y < 48; ++y) {
        // The triangle is drawn as one-pixel rows from a straight left edge at x = 20. Its reach
        // is 0 at y = 12, 18 at y = 30, where the tip is 36 px out, and 1 at y = 47, so it points
        // right.
        const int reach = 18 - std::abs(y - 30);
        p.rect(20, y, 20 + reach * 2, y + 1, mark);
    }
    // Two light bars stand in for the badge's lettering, so no font is needed.
    p.rect(70, 22, 180, 26, {240, 240, 240});
    p.rect(70, 34, 150, 38, {200, 200, 200});
    return p;
}

// A slide picture: a sky and a ground with a family of bugs (discs).
Picture scene(int w, int h, Rgb sky, Rgb ground) {
    Picture p(w, h);
    p.roundedFill(16, sky);
    // The ground covers the full width and fills the lower corners that the rounded sky left
    // transparent, so only the upper corners stay round. With a height of 260 it starts at row
    // 173.
    for (int y = h * 2 / 3; y < h; ++y) p.rect(0, y, w, y + 1, ground);
    // The discs are placed and sized by fractions of the picture, so one layout serves each slide
    // size. At 300 x 260 this one is centred near (105, 161) with a radius of about 31. They come
    // after the ground because they overlap it.
    p.disc(w * 0.35f, h * 0.62f, h * 0.12f, {200, 60, 60});
    p.disc(w * 0.55f, h * 0.66f, h * 0.09f, {60, 90, 200});
    p.disc(w * 0.7f, h * 0.68f, h * 0.07f, {240, 190, 40});
    p.disc(w * 0.8f, h * 0.2f, h * 0.08f, {255, 240, 160});
    return p;
}

Picture dot(bool active) {
    Picture p(14, 14);
    // The middle of 14 pixels numbered 0 to 13 is 6.5, so the dot sits evenly with a thin
    // transparent rim.
    p.disc(6.5f, 6.5f, 6, active ? Rgb{0, 167, 181} : Rgb{200, 200, 200});
    return p;
}

using Text = drawing::LineText;

// Each row holds a key, then the English, German and Mexican Spanish wording, in the field order
// of LineText. A row becomes one "key text" line in a file, so a key must not contain a space and
// a wording must not contain a line break. Placeholders such as {gameName} are written out
// unchanged. The text offset is a number, but it travels through the same table and can so differ
// by language.
const Text kTexts[] = {
    {"LABEL_INTRO_PAGE1_TITLE", "Welcome to Bug Band", "Willkommen bei Bug Band", "Bienvenidos a Bug Band"},
    {"LABEL_INTRO_PAGE1_PARAGRAPH1", "Your child plays music with a band of bugs.",
     "Ihr Kind macht Musik mit einer Band aus Käfern.", "Su hijo hace música con una banda de bichos."},
    {"LABEL_INTRO_PAGE1_PARAGRAPH2", "Every level has a run and a concert.", "Jedes Level hat einen Lauf und ein Konzert.",
     "Cada nivel tiene una carrera y un concierto."},
    {"LABEL_INTRO_PAGE1_PARAGRAPH3", "No reading needed.", "Lesen ist nicht nötig.", "No hace falta leer."},
    {"LABEL_INTRO_PAGE2_TITLE", "Learning through play", "Lernen beim Spielen", "Aprender jugando"},
    {"LABEL_INTRO_PAGE2_PARAGRAPH1", "Rhythm and timing grow with each run.", "Rhythmus und Timing wachsen mit jedem Lauf.",
     "El ritmo crece con cada carrera."},
    {"LABEL_INTRO_PAGE2_PARAGRAPH2", "Each instrument brings its own loop.", "Jedes Instrument bringt seine eigene Schleife.",
     "Cada instrumento trae su propio ritmo."},
    {"LABEL_INTRO_PAGE2_PARAGRAPH3", "Surprises hide in every scene.", "In jeder Szene verstecken sich Überraschungen.",
     "Hay sorpresas en cada escena."},
    {"LABEL_INTRO_PAGE3_TITLE", "For parents", "Für Eltern", "Para padres"},
    {"LABEL_INTRO_PAGE3_PARAGRAPH1", "Follow your child's progress in the parent app.",
     "Verfolgen Sie die Fortschritte Ihres Kindes in der Eltern-App.", "Siga el progreso de su hijo en la app para padres."},
    {"LABEL_INTRO_PAGE3_PARAGRAPH2", "Set a daily play time.", "Legen Sie eine tägliche Spielzeit fest.",
     "Fije un tiempo de juego diario."},
    {"LABEL_INTRO_PAGE3_PARAGRAPH3", "Settings are behind a parental gate.", "Die Einstellungen sind geschützt.",
     "Los ajustes están protegidos."},
    {"intro_page_2_text_offset", "0", "0", "0"},
    {"LABEL_ACCOUNTS_BUTTON_GOTO_GATEWAY", "Open the parent app", "Eltern-App öffnen", "Abrir la app para padres"},
    {"LABEL_ACCOUNTS_BUTTON_GOTO_GAME", "Go to the game", "Zum Spiel", "Ir al juego"},
    {"GAME_UPDATED_DIALOG", "A new version of the game is ready.", "Eine neue Version des Spiels ist da.",
     "Hay una nueva versión del juego."},
    {"GAME_UPDATED_DOWNLOAD", "Download", "Laden", "Descargar"},
    {"LABEL_RELEASE_TITLE", "What's new", "Was ist neu", "Novedades"},
    {"LABEL_RELEASE_PARENTS", "Dear parents,", "Liebe Eltern,", "Queridos padres:"},
    {"LABEL_RELEASE_UPDATE", "{gameName} has new levels and fixes.", "{gameName} hat neue Level und Korrekturen.",
     "{gameName} tiene niveles nuevos y correcciones."},
    {"LABEL_RELEASE_APPSTORE", "Update {gameName} {storeName}.", "Aktualisieren Sie {gameName} {storeName}.",
     "Actualice {gameName} {storeName}."},
    {"LABEL_RELEASE_LOVE", "With love, the Bug Band team", "Herzlich, das Bug-Band-Team", "Con cariño, el equipo de Bug Band"},
    {"BUTTON_UPDATE", "Update", "Aktualisieren", "Actualizar"},
};

// Adds the texts to each language's line file (read whatever other forms exist).
bool appendTexts(const stdfs::path& root, std::string& error) {
    // std::size takes the count from the table, so a new row is written without another change.
    return drawing::appendLineTexts(root, "First-run intro and update notices", kTexts, std::size(kTexts), error);
}

// The game's own store links in its entry of the certificate data (written before this step).
bool addStoreLinks(const stdfs::path& root, std::string& error) {
    // The links form the inner map and the game's name is the key of the outer one, because
    // mergePlistEntries compares keys inside each named entry. A repeated run finds both links
    // present and adds nothing. If the property list cannot be read, the merge writes one with
    // just this entry.
    engine::ValueMap links;
    links["and_store"] = "market://details?id=example.bugband";
    links["amz_store"] = "amzn://apps/android?p=example.bugband";
    engine::ValueMap entries;
    entries["bugband"] = engine::Value(std::move(links));
    // Links another writer gave the entry stay.
    return drawing::mergePlistEntries(root / "vqlists/ViduradData.plist", entries, error);
}

// The video page: it asks the game for the video ("tovo://getData", answered with
// "vq.di = { videoId: ... }"), and a tap on its play button asks to play ("tovo://playVideo",
// answered with "playVideo();" while the page is shown, else "resetVideo();"). No video service
// is reached from here: the screen shows which video would play.
const char* const kVideoPage = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>video</title>
<style>
html, body { margin: 0; height: 100%; overflow: hidden; background: #000; color: #fff;
  font-family: "DejaVu Sans", sans-serif; }
#screen { position: absolute; left: 160px; top: 90px; width: 960px; height: 540px; border-radius: 16px;
  background: rgb(30, 30, 30); }
#screen.playing { background: rgb(20, 60, 120); }
#play { position: absolute; left: 400px; top: 190px; width: 160px; height: 160px; border-radius: 80px;
  background: rgb(230, 50, 50); }
#play:after { content: ""; position: absolute; left: 62px; top: 45px; border-style: solid;
  border-width: 35px 0 35px 56px; border-color: transparent transparent transparent #fff; }
#screen.playing #play { display: none; }
#label { position: absolute; left: 0; right: 0; bottom: 40px; text-align: center; font-size: 28px; }
</style></head>
<body>
<div id="screen"><div id="play"></div><div id="label"></div></div>
<script>
var vq = window.vq || {};
window.vq = vq;
function call(name) {
  var url = "tovo://" + name;
  var handlers = window.webkit && window.webkit.messageHandlers;
  if (handlers && handlers.tovo) handlers.tovo.postMessage(url);
  else window.location.href = url;
}
function videoId() { return (vq.di || {}).videoId || ""; }
function showState(playing) {
  document.getElementById("screen").className = playing ? "playing" : "";
  document.getElementById("label").textContent = (playing ? "\u25b6 " : "") + videoId();
}
function autoplayVideo() { call("getData"); }
function playVideo() { showState(true); }
function resetVideo() { showState(false); }
document.getElementById("play").onclick = function () { call("playVideo"); };
window.onload = function () { call("getData"); call("playVideo"); };
</script>
</body></html>
)html";

}  // namespace

// Picture sizes and colours are fixed in the calls below. The video page is written exactly as it
// stands in its string. Its script reads vq.di at the moment playVideo or resetVideo runs, so the
// game has to set vq.di first for the label to show the video's id. On load the page therefore
// asks for the data before it asks to play.
bool writeIntroContent(const std::string& rootText, std::string& error) {
    const stdfs::path root(rootText);
    // dot repeats these numbers for its active state, so a change of the colour has to be made in
    // both places.
    const Rgb teal{0, 167, 181};
    // The && chain stops at the first failure, which leaves that step's message in the error.
    // Appending the texts comes last on purpose of order: it is the one step that adds to a file
    // on each call, so a failure in an earlier step leaves the language files without these lines
    // and a retry does not double them.
    return pill(160, 60, teal).save(root / "images/gw_ui/button.png", error) &&
           pill(160, 60, {0, 120, 130}).save(root / "images/gw_ui/button-hover.png", error) &&
           pill(821, 76, {0, 150, 165}).save(root / "images/gw_ui/nav.png", error) &&
           dot(false).save(root / "images/gw_ui/list.png", error) &&
           dot(true).save(root / "images/gw_ui/list-active.png", error) &&
           badge({30, 30, 30}, {60, 200, 120}).save(root / "images/store/btn_playstore_normal.png", error) &&
           badge({70, 70, 70}, {60, 200, 120}).save(root / "images/store/btn_playstore_hover.png", error) &&
           badge({30, 30, 30}, {250, 160, 30}).save(root / "images/store/btn_amazonstore_normal.png", error) &&
           badge({70, 70, 70}, {250, 160, 30}).save(root / "images/store/btn_amazonstore_hover.png", error) &&
           scene(300, 260, {170, 215, 240}, {110, 180, 70}).save(root / "images/intro/img-2.png", error) &&
           scene(220, 150, {250, 220, 170}, {200, 140, 80}).save(root / "images/intro/img-1.png", error) &&
           scene(280, 220, {210, 190, 240}, {120, 170, 90}).save(root / "intro/art.png", error) &&
           scene(360, 300, {170, 215, 240}, {110, 180, 70}).save(root / "images/dialogs/release-notes/illustration-phone.png", error) &&
           scene(300, 240, {170, 215, 240}, {110, 180, 70}).save(root / "images/dialogs/release-notes/illustration.png", error) &&
           writeText(root / "vqHTML/webviewvideoplayer/youtube.html", kVideoPage, error) && addStoreLinks(root, error) &&
           appendTexts(root, error);
}

}  // namespace democontent
