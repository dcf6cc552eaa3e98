/*
 * Paints the play-time limit's pictures and adds its texts to the language files. Each drawing
 * function builds a shared Picture from back to front and returns it, and the entry point at the
 * end saves the results below the given root. The texts come last, so they are added only once the
 * six pictures have been written. Nothing is shared between the drawing functions.
 */
#include "PlaytimeContent.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <vector>

#include "DemoContent.h"
#include "Drawing.h"

namespace democontent {

namespace stdfs = std::filesystem;

namespace {

using drawing::Picture;
using drawing::Rgb;

// The run-out illustration: a sleepy moon over green hills on a night-blue ground.
Picture illustration(int w, int h) {
    Picture p(w, h);
    p.roundedFill(18, {40, 60, 120});
    for (int x = 0; x < w; ++x) {
        // The hill's top edge is a wave, with y counted downwards. At height 260 it swings about
        // 21 pixels around row 187, and the loop below fills from there to the bottom.
        const float hill = h * 0.72f + std::sin(x * 0.025f) * h * 0.08f;
        for (int y = static_cast<int>(hill); y < h; ++y) p.set(x, y, {90, 160, 60});
    }
    p.disc(w * 0.7f, h * 0.3f, h * 0.16f, {250, 230, 140});
    // This disc must use the ground's colour and come after the moon: it covers the moon's upper
    // right part and leaves the crescent. Changing the night blue above means changing it here
    // too.
    p.disc(w * 0.7f + h * 0.07f, h * 0.27f, h * 0.14f, {40, 60, 120});  // the crescent's shade
    // Seven stars, 8% of the width apart from 10% to 58%, with their heights cycling through 12%,
    // 17% and 22%.
    for (int i = 0; i < 7; ++i) p.disc(w * (0.1f + 0.08f * i), h * (0.12f + 0.05f * (i % 3)), 2.5f, {255, 255, 255});
    return p;
}

// The play-time switch: a pill with its knob on the right (on, green) or the left (off, grey).
Picture toggle(bool on) {
    Picture p(90, 44);
    // The type is spelled out because a bare brace list cannot be an operand of the conditional
    // operator.
    p.roundedFill(21, on ? Rgb{100, 167, 11} : Rgb{153, 153, 153});
    // The two knob centres mirror each other: 22 from the first column, and 89 - 67 = 22 from the
    // last.
    p.disc(on ? 67 : 22, 21.5f, 17, {255, 255, 255});
    return p;
}

// The help bubble: white, with a 15 px rim of light grey, stretchable in its middle.
Picture bubble() {
    Picture p(182, 182);
    p.roundedFill(15, {225, 225, 225});
    // The white area starts 3 pixels in and ends 3 before the far edge, so that much of the grey
    // below stays visible as a border.
    for (int y = 3; y < 179; ++y)
        for (int x = 3; x < 179; ++x) {
            const float r = 13;
            // Positions are counted from the white area's corner, 0 to 175. dx is above 0 only
            // within 13 pixels of a side: x = 3 gives 13, x = 16 gives 0. In the very corner 169 +
            // 169 exceeds 169, so the pixel stays grey.
            const float dx = std::max(0.f, std::max(r - (x - 3), (x - 3) - (175 - r)));
            const float dy = std::max(0.f, std::max(r - (y - 3), (y - 3) - (175 - r)));
            if (dx * dx + dy * dy <= r * r) p.set(x, y, {255, 255, 255});
        }
    return p;
}

// The bubble's arrow: a white triangle pointing down (anchored at its tip's base).
Picture arrow() {
    Picture p(30, 20);
    for (int y = 0; y < 20; ++y) {
        // Half the row's width shrinks from 15 at the top to 1 in the last row, where 19 * 15 / 20
        // is 14, so the tip is 2 pixels wide. Dividing y by 20 first would give 0 throughout.
        const int half = 15 - y * 15 / 20;
        p.rect(15 - half, y, 15 + half, y + 1, {255, 255, 255});
    }
    return p;
}

using Text = drawing::LineText;

// Key, English, German, Spanish, matched by position. Long texts are split into neighbouring
// literals that the compiler joins, so a comma lost between two languages would silently merge
// them and shift the rest.
const Text kTexts[] = {
    {"LABEL_TIMER_OVER", "Time is up", "Die Zeit ist um", "Se acabó el tiempo"},
    {"LABEL_TIMER_REST", "Time for a break!", "Zeit für eine Pause!", "¡Hora de descansar!"},
    {"LABEL_TIMER_SCREENTIME", "Today's play time is used up.", "Die Spielzeit für heute ist aufgebraucht.",
     "El tiempo de juego de hoy se terminó."},
    {"LABEL_TIMER_POSTPONE", "A grown-up can add 15 more minutes.", "Ein Erwachsener kann 15 Minuten dazugeben.",
     "Un adulto puede añadir 15 minutos más."},
    {"LABEL_TIMER_15", "15 more minutes", "15 Minuten mehr", "15 minutos más"},
    {"LABEL_TIMER_LIMIT", "Play time", "Spielzeit", "Tiempo de juego"},
    {"LABEL_TIMER_SHORT_DESC", "Choose how long your child may play each day.",
     "Wählen Sie, wie lange Ihr Kind täglich spielen darf.", "Elija cuánto tiempo puede jugar su hijo cada día."},
    {"LABEL_TIMER_LONG_DESC",
     "Only time in the levels counts. When it is used up, the game pauses until tomorrow or until you add "
     "15 more minutes.",
     "Es zählt nur die Zeit in den Levels. Ist sie aufgebraucht, pausiert das Spiel bis morgen oder bis Sie "
     "15 Minuten dazugeben.",
     "Solo cuenta el tiempo en los niveles. Cuando se acaba, el juego se pausa hasta mañana o hasta que añada "
     "15 minutos más."},
    {"LABEL_MINUTES", "minutes", "Minuten", "minutos"},
    {"BUTTON_START", "Start", "Start", "Iniciar"},
};

// Adds the play-time texts to each language's line file (read whatever other forms exist).
bool appendTexts(const stdfs::path& root, std::string& error) {
    return drawing::appendLineTexts(root, "Play-time limit", kTexts, std::size(kTexts), error);
}

}  // namespace

bool writePlaytimeContent(const std::string& rootText, std::string& error) {
    const stdfs::path root(rootText);
    // The first failing step ends the chain with its reason in error; pictures already saved are
    // not removed. The two illustrations differ in shape as well as size, which works because the
    // drawing is laid out in fractions of width and height.
    return illustration(300, 260).save(root / "images/dialogs/timeout/illustration_mobile.png", error) &&
           illustration(420, 170).save(root / "images/dialogs/timeout/illustration_tablet.png", error) &&
           toggle(true).save(root / "images/settings/switch_timer_on.png", error) &&
           toggle(false).save(root / "images/settings/switch_timer_off.png", error) &&
           bubble().save(root / "images/settings/bubble_text.png", error) &&
           arrow().save(root / "images/settings/bubble_arrow.png", error) && appendTexts(root, error);
}

}  // namespace democontent
