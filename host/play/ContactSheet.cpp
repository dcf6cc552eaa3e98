/*
 * Builds the HTML page of a playthrough as one string: a grid with a figure for each scene in the
 * order given, and a sound player above it when a sound file is named. Scene names and file names
 * pass through the escaper before they enter the page.
 */
#include "ContactSheet.h"

#include <sstream>

namespace play {

// Copies character by character into a new string, so the ampersands it adds are not escaped
// again. Both kinds of quote are replaced, which makes the result fit for attribute values too.
// Other bytes pass unchanged, so UTF-8 text stays intact.
std::string htmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string contactSheet(const std::vector<ScenePassed>& scenes, const std::string& wav) {
    std::ostringstream page;
    page << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         << "<title>Bug band: the whole game</title>\n<style>\n"
         << "body { font-family: sans-serif; background: #222; color: #eee; margin: 1em; }\n"
         << "main { display: grid; grid-template-columns: repeat(auto-fill, minmax(320px, 1fr)); gap: 1em; }\n"
         << "figure { margin: 0; background: #333; padding: 0.5em; border-radius: 4px; }\n"
         << "img { width: 100%; display: block; }\n"
         << "figcaption { margin-top: 0.3em; font-size: 0.9em; }\n"
         << ".missing { height: 180px; display: flex; align-items: center; justify-content: center; }\n"
         << "</style>\n</head>\n<body>\n<h1>The whole game, scene by scene</h1>\n";
    if (!wav.empty()) page << "<p>The sound of the whole play: <audio controls src=\"" << htmlEscape(wav) << "\"></audio></p>\n";
    page << "<main>\n";
    for (const ScenePassed& s : scenes) {
        page << "<figure id=\"scene-" << s.index << "\">";
        // A scene without a saved picture still gets its figure, with a placeholder, so the
        // sequence on the page has no gap.
        if (s.shot.empty())
            page << "<div class=\"missing\">no screenshot</div>";
        else
            page << "<a href=\"" << htmlEscape(s.shot) << "\"><img src=\"" << htmlEscape(s.shot) << "\" alt=\""
                 << htmlEscape(s.name) << "\"></a>";
        page << "<figcaption>" << s.index << ". " << htmlEscape(s.name) << " <small>(frame " << s.frame << ", "
             << s.finishedHalves << " of 20 halves finished)</small></figcaption></figure>\n";
    }
    page << "</main>\n</body>\n</html>\n";
    return page.str();
}

}  // namespace play
