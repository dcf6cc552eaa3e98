#include "PlaytimeContent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "DemoContent.h"
#include "engine/Image.h"

namespace democontent {

namespace stdfs = std::filesystem;

namespace {

struct Rgb {
    unsigned char r, g, b;
};

// RGBA rows, top row first.
class Picture {
  public:
    Picture(int w, int h) : _w(w), _h(h), _px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0) {}
    void set(int x, int y, Rgb c, unsigned char a = 255) {
        if (x < 0 || y < 0 || x >= _w || y >= _h) return;
        unsigned char* p = &_px[(static_cast<size_t>(y) * static_cast<size_t>(_w) + static_cast<size_t>(x)) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = a;
    }
    void disc(float cx, float cy, float r, Rgb c) {
        for (int y = static_cast<int>(cy - r); y <= static_cast<int>(cy + r); ++y)
            for (int x = static_cast<int>(cx - r); x <= static_cast<int>(cx + r); ++x)
                if (std::hypot(x - cx, y - cy) <= r) set(x, y, c);
    }
    void rect(int x0, int y0, int x1, int y1, Rgb c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) set(x, y, c);
    }
    // A rounded rectangle filling the picture, `radius` px corners.
    void roundedFill(float radius, Rgb c) {
        for (int y = 0; y < _h; ++y)
            for (int x = 0; x < _w; ++x) {
                const float dx = std::max(0.f, std::max(radius - x, x - (_w - 1 - radius)));
                const float dy = std::max(0.f, std::max(radius - y, y - (_h - 1 - radius)));
                if (dx * dx + dy * dy <= radius * radius) set(x, y, c);
            }
    }
    bool save(const stdfs::path& path, std::string& error) const {
        std::error_code ec;
        stdfs::create_directories(path.parent_path(), ec);
        engine::Image image;
        if (!image.initWithRawData(_px.data(), _px.size(), _w, _h, true)) {
            error = "cannot make the picture " + path.string();
            return false;
        }
        const std::vector<unsigned char> png = image.encodePNG();
        FILE* f = png.empty() ? nullptr : std::fopen(path.string().c_str(), "wb");
        if (!f) {
            error = "cannot write " + path.string();
            return false;
        }
        const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
        if (std::fclose(f) != 0 || !ok) {
            error = "cannot write " + path.string();
            return false;
        }
        return true;
    }
    int width() const { return _w; }
    int height() const { return _h; }

  private:
    int _w, _h;
    std::vector<unsigned char> _px;
};

// The run-out illustration: a sleepy moon over green hills on a night-blue ground.
Picture illustration(int w, int h) {
    Picture p(w, h);
    p.roundedFill(18, {40, 60, 120});
    for (int x = 0; x < w; ++x) {
        const float hill = h * 0.72f + std::sin(x * 0.025f) * h * 0.08f;
        for (int y = static_cast<int>(hill); y < h; ++y) p.set(x, y, {90, 160, 60});
    }
    p.disc(w * 0.7f, h * 0.3f, h * 0.16f, {250, 230, 140});
    p.disc(w * 0.7f + h * 0.07f, h * 0.27f, h * 0.14f, {40, 60, 120});  // the crescent's shade
    for (int i = 0; i < 7; ++i) p.disc(w * (0.1f + 0.08f * i), h * (0.12f + 0.05f * (i % 3)), 2.5f, {255, 255, 255});
    return p;
}

// The play-time switch: a pill with its knob on the right (on, green) or the left (off, grey).
Picture toggle(bool on) {
    Picture p(90, 44);
    p.roundedFill(21, on ? Rgb{100, 167, 11} : Rgb{153, 153, 153});
    p.disc(on ? 67 : 22, 21.5f, 17, {255, 255, 255});
    return p;
}

// The help bubble: white, with a 15 px rim of light grey, stretchable in its middle.
Picture bubble() {
    Picture p(182, 182);
    p.roundedFill(15, {225, 225, 225});
    for (int y = 3; y < 179; ++y)
        for (int x = 3; x < 179; ++x) {
            const float r = 13;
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
        const int half = 15 - y * 15 / 20;
        p.rect(15 - half, y, 15 + half, y + 1, {255, 255, 255});
    }
    return p;
}

struct Text {
    const char* key;
    const char* en;
    const char* de;
    const char* esMX;
};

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

const char* textFor(const Text& t, const std::string& code) {
    if (code == "de") return t.de;
    if (code == "es_MX") return t.esMX;
    return t.en;
}

// Adds the play-time texts to each language's line file (read whatever other forms exist).
bool appendTexts(const stdfs::path& root, std::string& error) {
    for (const std::string& code : languages()) {
        const stdfs::path file = root / "lang" / (code + ".res");
        std::error_code ec;
        stdfs::create_directories(file.parent_path(), ec);
        std::ofstream out(file, std::ios::app | std::ios::binary);
        if (!out) {
            error = "cannot write " + file.string();
            return false;
        }
        out << "# Play-time limit\n";
        for (const Text& t : kTexts) out << t.key << " " << textFor(t, code) << "\n";
        if (!out.flush()) {
            error = "cannot write " + file.string();
            return false;
        }
    }
    return true;
}

}  // namespace

bool writePlaytimeContent(const std::string& rootText, std::string& error) {
    const stdfs::path root(rootText);
    return illustration(300, 260).save(root / "images/dialogs/timeout/illustration_mobile.png", error) &&
           illustration(420, 170).save(root / "images/dialogs/timeout/illustration_tablet.png", error) &&
           toggle(true).save(root / "images/settings/switch_timer_on.png", error) &&
           toggle(false).save(root / "images/settings/switch_timer_off.png", error) &&
           bubble().save(root / "images/settings/bubble_text.png", error) &&
           arrow().save(root / "images/settings/bubble_arrow.png", error) && appendTexts(root, error);
}

}  // namespace democontent
