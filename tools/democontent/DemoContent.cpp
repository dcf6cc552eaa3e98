/*
 * Produces the general demo content of the game: the info files, a button sheet, the focus ring,
 * the texts of three languages and the label shaders, followed by the dialog pictures, animations
 * and sounds of the sibling modules. writeAll is the entry point; it makes the root folder and
 * runs the writers in turn until one fails, leaving its reason in `error`. The texts, languages
 * and button frames live in constant tables that feed both the writers and the public lists.
 * Positions in those tables carry meaning, so their order matters as much as their content.
 */
#include "DemoContent.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "Sounds.h"
#include "Animations.h"
#include "DialogPictures.h"
#include "Drawing.h"
#include "engine/Value.h"
#include "ui/TextureLabelShaders.h"

namespace democontent {

namespace stdfs = std::filesystem;

namespace {

// Key -> texts in the order of languages().
struct Entry {
    // The pointers refer to string literals, so entries own nothing and stay valid for the whole
    // run. The rows below are filled by position, so the fields must keep this order.
    const char* key;
    const char* en;
    const char* de;
    const char* esMX;
};

// Each row goes into the .res, .ini and .json forms. The first two are written without escaping,
// one row per line, so keys here have no blanks and texts have no line breaks. The animal and
// section texts are worded to fit the placeholders of PARENTALLOCK_INSTRUCTION: German animals
// carry their article in the accusative, giving "Halte den Bären gedrückt, um weiterzumachen.",
// while the English article stands in the instruction itself.
const Entry kTexts[] = {
    {"PARENTALLOCK_SECTION_GATEWAY", "to go on", "um weiterzumachen", "para continuar"},
    {"PARENTALLOCK_SECTION_SHARE", "to share", "zum Teilen", "para compartir"},
    {"PARENTALLOCK_SECTION_SETTINGS", "to open the settings", "um die Einstellungen zu öffnen",
     "para abrir la configuración"},
    {"PARENTALLOCK_SECTION_GOOGLEPLAY", "to visit the store", "um den Store zu besuchen", "para visitar la tienda"},
    {"PARENTALLOCK_SECTION_FORPARENTS", "to open the parents' corner", "um die Elternecke zu öffnen",
     "para abrir el rincón de los padres"},
    {"PARENTALLOCK_INSTRUCTION", "Press and hold the {animal} {section}.", "Halte {animal} gedrückt, {section}.",
     "Mantén presionado: {animal}, {section}."},
    {"PARENTALLOCK_INSTRUCTION_GENERIC", "Press and hold the {animal}.", "Halte {animal} gedrückt.",
     "Mantén presionado: {animal}."},
    {"LABEL_PARENTAL_LOCK_TITLE", "For grown-ups", "Für Erwachsene", "Para adultos"},
    {"LABEL_PARENTAL_LOCK_ANIMAL_BEAR", "bear", "den Bären", "el oso"},
    {"LABEL_PARENTAL_LOCK_ANIMAL_BIRD", "bird", "den Vogel", "el pájaro"},
    {"LABEL_PARENTAL_LOCK_ANIMAL_CAT", "cat", "die Katze", "el gato"},
    {"LABEL_PARENTAL_LOCK_ANIMAL_DOG", "dog", "den Hund", "el perro"},
    {"LABEL_PARENTAL_LOCK_ANIMAL_DOLPHINE", "dolphin", "den Delfin", "el delfín"},
    {"LABEL_PARENTAL_LOCK_ANIMAL_ELEPHANT", "elephant", "den Elefanten", "el elefante"},
    {"LABEL_PARENTAL_LOCK_ANIMAL_FROG", "frog", "den Frosch", "la rana"},
    {"LABEL_PARENTAL_LOCK_ANIMAL_HORSE", "horse", "das Pferd", "el caballo"},
    {"LABEL_PHOTODIALOG_TEXT", "Your picture is in the gallery now.", "Dein Bild ist jetzt in der Galerie.",
     "Tu foto ya está en la galería."},
    {"LABEL_PHOTODIALOG_OK", "OK", "OK", "Aceptar"},
    {"LABEL_PHOTODIALOG_ERROR_TITLE", "Oops", "Hoppla", "Ups"},
    {"LABEL_PHOTODIALOG_ERROR_TEXT", "The picture could not be saved.", "Das Bild konnte nicht gespeichert werden.",
     "No se pudo guardar la foto."},
    {"LABEL_PHOTODIALOG_ERROR_OK", "Close", "Schließen", "Cerrar"},
    {"LABEL_LOGOUT_YES", "Yes", "Ja", "Sí"},
    {"LABEL_LOGOUT_NO", "No", "Nein", "No"},
    {"LABEL_DIALOG_EXIT", "Leave", "Verlassen", "Salir"},
    {"LABEL_SETTINGS_TITLE", "Settings", "Einstellungen", "Configuración"},
    {"LABEL_SETTINGS_MUSIC_2", "Music", "Musik", "Música"},
    {"LABEL_SETTINGS_SOUNDS_2", "Sounds", "Geräusche", "Sonidos"},
    {"LABEL_SETTINGS_CLEARALLLEVELS", "Reset progress", "Fortschritt löschen", "Borrar progreso"},
    {"LABEL_SETTINGS_LANGUAGES", "Languages", "Sprachen", "Idiomas"},
    {"LABEL_SETTINGS_LANGUAGES_OPTIONS", "Languages", "Sprachen", "Idiomas"},
    {"LABEL_DIALOG_RESET", "Start all levels again?", "Alle Level neu beginnen?", "¿Empezar todos los niveles de nuevo?"},
    {"LABEL_LOGOUT_TITLE", "Log out?", "Abmelden?", "¿Cerrar sesión?"},
    {"FP2_LOGIN", "Log in", "Anmelden", "Iniciar sesión"},
    {"FP2_LOGOUT", "Log out", "Abmelden", "Cerrar sesión"},
    {"CHECK_SURE", "Are you sure?", "Bist du sicher?", "¿Estás seguro?"},
    {"CHANGE_LANGUAGE", "Change language", "Sprache ändern", "Cambiar idioma"},
    {"LABEL_TIMER", "Play time", "Spielzeit", "Tiempo de juego"},
    {"LABEL_DIALOG_CONTINUE", "Keep playing", "Weiterspielen", "Seguir jugando"},
    {"LABEL_BUTTON_FOR_PARENTS", "Parents", "Eltern", "Padres"},
    {"LABEL_ATTENTION", "Heads up!", "Achtung!", "¡Atención!"},
    {"MUTE_DIALOG", "The sound is off. Switch it on in the settings.",
     "Der Ton ist aus. Schalte ihn in den Einstellungen ein.", "El sonido está apagado. Actívalo en la configuración."},
    {"VIDURAD_LABEL_CONGRATULATIONS", "Well done!", "Gut gemacht!", "¡Bien hecho!"},
    {"VIDURAD_LABEL_GAME_PREFIX", "Game:", "Spiel:", "Juego:"},
    {"VIDURAD_LABEL_GAME_TEXT", "played every level of", "hat jedes Level gespielt von", "jugó todos los niveles de"},
    {"VIDURAD_LABEL_SKILL_PREFIX", "Practises:", "Übt:", "Practica:"},
    {"VIDURAD_LABEL_YEARS", "years", "Jahre", "años"},
    {"FP2_TEACHES_VALUE", "rhythm and listening", "Rhythmus und Zuhören", "ritmo y escucha"},
    // The content updater's dialogs.
    {"LABEL_DOWNLOADS", "Downloads", "Downloads", "Descargas"},
    {"UPDATER_ASK_DOWNLOAD", "New content for your language is ready. Download it now?",
     "Neue Inhalte für deine Sprache sind bereit. Jetzt laden?", "Hay contenido nuevo para tu idioma. ¿Descargarlo ahora?"},
    {"UPDATER_ASK_UPDATE", "An update is ready. Download it now?", "Ein Update ist bereit. Jetzt laden?",
     "Hay una actualización. ¿Descargarla ahora?"},
    {"UPDATER_DOWNLOAD", "Download", "Laden", "Descargar"},
    {"UPDATER_DOWNLOADING", "Downloading the new content", "Die neuen Inhalte werden geladen",
     "Descargando el contenido nuevo"},
    {"UPDATER_COMPLETED_PROGRESS", "done", "geschafft", "listo"},
    {"UPDATER_DOWNLOADED", "The new content is ready.", "Die neuen Inhalte sind da.", "El contenido nuevo está listo."},
    {"UPDATER_COMPLETED", "Done", "Fertig", "Listo"},
    {"UPDATER_ERROR_CONNECTION", "No connection to the internet.", "Keine Verbindung zum Internet.",
     "No hay conexión a internet."},
    {"UPDATER_ERROR_SERVER", "The server cannot be reached. Please try again later.",
     "Der Server ist nicht erreichbar. Bitte versuche es später noch einmal.",
     "No se puede acceder al servidor. Inténtalo más tarde."},
    {"UPDATER_INPREPARATION", "New content is on its way. Please look again later.",
     "Neue Inhalte sind unterwegs. Schau später noch einmal vorbei.",
     "Hay contenido nuevo en camino. Vuelve a mirar más tarde."},
    {"UPDATER_NEED_INTERNET_CONNECTION", "Connect to the internet to download the new content.",
     "Verbinde dich mit dem Internet, um die neuen Inhalte zu laden.",
     "Conéctate a internet para descargar el contenido nuevo."},
    {"DLC_INFO", "More content is ready to download.", "Weitere Inhalte stehen zum Laden bereit.",
     "Hay más contenido listo para descargar."},
    {"DLC_DOWNLOADING", "Downloading more content", "Weitere Inhalte werden geladen", "Descargando más contenido"},
    {"DLC_COMPLETE", "The new content is ready.", "Die neuen Inhalte sind da.", "El contenido nuevo está listo."},
    {"DLC_NO_INTERNET", "Connect to the internet to get more content.",
     "Verbinde dich mit dem Internet, um weitere Inhalte zu laden.", "Conéctate a internet para obtener más contenido."},
    // The family account's login and forgotten-password dialogs.
    {"LABEL_ACCOUNTS_CONNECT_TITLE", "Family account", "Familienkonto", "Cuenta familiar"},
    {"LABEL_ACCOUNTS_TITLE_LOGIN", "Log in with your family account", "Melde dich mit deinem Familienkonto an",
     "Inicia sesión con tu cuenta familiar"},
    {"LABEL_ACCOUNTS_PLACEHOLDER_EMAILADRESS", "E-mail address", "E-Mail-Adresse", "Correo electrónico"},
    {"LABEL_ACCOUNTS_PLACEHOLDER_PASSWORD", "Password", "Passwort", "Contraseña"},
    {"LABEL_ACCOUNTS_BUTTON_FORGOT_PASSWORD", "Forgot your password?", "Passwort vergessen?", "¿Olvidaste tu contraseña?"},
    {"LABEL_ACCOUNTS_BUTTON_GOTO_GATEWAY", "Open the parent app", "Eltern-App öffnen", "Abrir la app para padres"},
    {"LABEL_REGISTER_TO_CONNECT", "No account yet? Make one in the parent app.",
     "Noch kein Konto? Lege eines in der Eltern-App an.", "¿Aún no tienes cuenta? Créala en la app para padres."},
    {"LABEL_ACCOUNTS_CONNECTING", "Connecting", "Verbinden", "Conectando"},
    {"LABEL_ACCOUNTS_ERROR_WRONGLOGIN", "Wrong e-mail address or password.", "E-Mail-Adresse oder Passwort falsch.",
     "Correo o contraseña incorrectos."},
    {"LABEL_ACCOUNTS_ERROR_NOINTERNET", "No connection to the internet.", "Keine Verbindung zum Internet.",
     "No hay conexión a internet."},
    {"LABEL_ACCOUNTS_ERROR_UNDEFINED", "Something went wrong. Please try again.",
     "Etwas ist schiefgegangen. Bitte versuche es noch einmal.", "Algo salió mal. Inténtalo de nuevo."},
    {"LABEL_ACCOUNTS_ERROR_EMAILNOTFOUND", "E-mail address not found.", "E-Mail-Adresse nicht gefunden.",
     "No se encontró el correo electrónico."},
    {"LABEL_DIALOG_TITLE_FORGOT_PASSWORD", "New password", "Neues Passwort", "Nueva contraseña"},
    {"LABEL_ACCOUNTS_TITLE_FORGOT_PASSWORD", "We will send you an e-mail to set a new password.",
     "Wir schicken dir eine E-Mail, mit der du ein neues Passwort setzt.",
     "Te enviaremos un correo para crear una contraseña nueva."},
    {"LABEL_ACCOUNTS_BUTTON_SEND", "Send", "Senden", "Enviar"},
    {"LABEL_ACCOUNTS_CHECK_YOUR_EMAIL", "Please look in your mailbox.", "Bitte schau in dein Postfach.",
     "Revisa tu correo, por favor."},
    {"BUTTON_BACK", "Back", "Zurück", "Volver"},
};
// Keys with a blank, which only the JSON form can carry.
const Entry kJsonOnlyTexts[] = {
    {"final reward", "Your reward", "Deine Belohnung", "Tu premio"},
};

// `lang` is an index into languages(): 0 is English, 1 German, and any other value gives the
// Mexican Spanish text. A further language therefore needs a field in Entry and a branch here as
// well as its code in the list.
const char* textFor(const Entry& e, size_t lang) { return lang == 0 ? e.en : lang == 1 ? e.de : e.esMX; }

using drawing::savePng;
using drawing::writePlist;
using drawing::writeText;

// Puts a backslash before quotes and backslashes and copies the other bytes unchanged, so the
// UTF-8 of the accented letters passes through whole. Control characters are copied as they are
// too, so the tables must not contain line breaks or tabs.
std::string jsonQuoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// ---- pictures -------------------------------------------------------------------------------

struct Rgb {
    // Plain ints leave room for sums above 255, such as the hover mix in drawButton, before the
    // result is narrowed to a byte.
    int r, g, b;
};

// A round button of diameter `size` in `colour` with a white ring, into `pixels` (stride `w`) at (x0, y0).
void drawButton(std::vector<unsigned char>& pixels, int w, int x0, int y0, int size, Rgb colour, bool hover) {
    // The centre lies between pixels when the size is even: size 96 gives c = 47.5 and radius =
    // 47. The caller must supply a buffer that holds the whole square at (x0, y0), as nothing is
    // clipped here.
    const double c = (size - 1) * 0.5, radius = size * 0.5 - 1;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x - c, y - c);
            unsigned char* p = &pixels[((y0 + y) * static_cast<size_t>(w) + (x0 + x)) * 4];
            // Coverage goes from 1 to 0 across one pixel around the radius. With radius 47 a pixel
            // at distance 46.5 is opaque, one at 47 gets alpha 128 and one at 47.5 or beyond gets
            // 0.
            const double edge = std::clamp(radius - d + 0.5, 0.0, 1.0);  // anti-aliased rim
            // The outer 4 pixels become the ring. Pixels beyond the rim also get white, with alpha
            // 0, so smoothing the picture when it is scaled does not pull a dark fringe into the
            // edge.
            Rgb k = d > radius - 4 ? Rgb{255, 255, 255} : colour;
            // Moves each channel halfway to white: 230 becomes 242 and 80 becomes 167. The ring is
            // white already and stays so.
            if (hover) k = {(k.r + 255) / 2, (k.g + 255) / 2, (k.b + 255) / 2};
            p[0] = static_cast<unsigned char>(k.r);
            p[1] = static_cast<unsigned char>(k.g);
            p[2] = static_cast<unsigned char>(k.b);
            p[3] = static_cast<unsigned char>(std::lround(edge * 255));
        }
    }
}

// Names come in pairs, the normal picture at an even index and its hover picture right after it.
// writeSheet takes the hover look from the parity and the colour from the pair number, so
// inserting a single name would shift both for everything behind it.
const char* const kFrames[] = {
    "buttons/mute.png",     "buttons/mute-hover.png",     "buttons/mute-x.png",   "buttons/mute-x-hover.png",
    "buttons/help.png",     "buttons/help-hover.png",     "buttons/foto2.png",    "buttons/foto2-hover.png",
    "buttons/playNext.png", "buttons/playNext-hover.png", "buttons/restart.png",  "buttons/restart-hover.png",
    "buttons/btn_blue.png", "buttons/btn_blue_hover.png", "buttons/pause.png",    "buttons/pause_hover.png",
    "buttons/popup-no.png", "buttons/popup-no-hover.png", "buttons/reset.png",    "buttons/reset-hover.png",
};
constexpr int kFrameSize = 96;
constexpr int kCell = kFrameSize + 4;  // 2 pixels of padding on each side
constexpr int kColumns = 4;

bool writeSheet(const stdfs::path& root, std::string& error) {
    const int count = static_cast<int>(sizeof kFrames / sizeof kFrames[0]);
    // Rounds up so that a partly filled last row still gets its space. The 20 names in 4 columns
    // give 5 rows, a sheet of 400 by 500 pixels.
    const int rows = (count + kColumns - 1) / kColumns;
    const int w = kColumns * kCell, h = rows * kCell;
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4, 0);
    const Rgb palette[] = {{230, 80, 60}, {240, 170, 40}, {70, 170, 90}, {60, 130, 220},
                           {150, 90, 200}, {40, 180, 190}, {50, 100, 230}, {120, 120, 120}};
    engine::ValueMap frames;
    for (int i = 0; i < count; ++i) {
        // The 2 skips the padding on the left and top of the cell. Index 5,
        // "buttons/help-hover.png", lies in column 1 and row 1, so its frame starts at (102, 102).
        const int x = (i % kColumns) * kCell + 2, y = (i / kColumns) * kCell + 2;
        // Both pictures of a pair share a colour, and the eight colours start over after eight
        // pairs: the ninth, "popup-no", is red again like "mute". The blue button is pair 6 and
        // depends on that place for its colour.
        drawButton(pixels, w, x, y, kFrameSize, palette[(i / 2) % 8], i % 2 == 1);
        engine::ValueMap f;
        const std::string s = std::to_string(kFrameSize);
        f["frame"] = "{{" + std::to_string(x) + "," + std::to_string(y) + "},{" + s + "," + s + "}}";
        // The pictures are stored untrimmed and upright, so the offset is zero and the source
        // rectangle covers the full 96 by 96 pixels.
        f["offset"] = "{0,0}";
        f["rotated"] = false;
        f["sourceColorRect"] = "{{0,0},{" + s + "," + s + "}}";
        f["sourceSize"] = "{" + s + "," + s + "}";
        frames[kFrames[i]] = engine::Value(std::move(f));
    }
    engine::ValueMap meta;
    meta["format"] = 2;
    meta["realTextureFileName"] = "general1.png";
    meta["size"] = "{" + std::to_string(w) + "," + std::to_string(h) + "}";
    meta["textureFileName"] = "general1.png";
    engine::ValueMap sheet;
    sheet["frames"] = engine::Value(std::move(frames));
    sheet["metadata"] = engine::Value(std::move(meta));
    // The plist describes positions inside this very picture, so the two are written together; if
    // the picture fails, the plist is not attempted.
    return savePng(root / "images/general1.png", pixels, w, h, error) &&
           writePlist(root / "images/general1.plist", sheet, error);
}

// The key-input focus marker: a white ring.
bool writeFocus(const stdfs::path& root, std::string& error) {
    const int size = 64;
    std::vector<unsigned char> pixels(static_cast<size_t>(size) * size * 4, 0);
    const double c = (size - 1) * 0.5;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x - c, y - c);
            // The ring is centred on radius 28, fully opaque within 2 pixels of it and faded out
            // at 3. A distance of 30.5 gives 0.5, so alpha 128. Its outer reach of 31 stays inside
            // the 64-pixel square, whose centre is at 31.5.
            const double a = std::clamp(3.0 - std::fabs(d - 28.0), 0.0, 1.0);
            unsigned char* p = &pixels[(static_cast<size_t>(y) * size + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<unsigned char>(std::lround(a * 255));
        }
    }
    return savePng(root / "images/focus.png", pixels, size, size, error);
}

// ---- info and language files ----------------------------------------------------------------

bool writeInfo(const stdfs::path& root, std::string& error) {
    engine::ValueMap info;
    info["GameName"] = "Bug Band";
    info["GameId"] = "bugband";
    // Matches kLevels in BandLevelContent.cpp, which writes the folders and files of levels 1 to
    // 10; change the two numbers together.
    info["LevelsCount"] = 10;
    info["ExtraLevelsCount"] = 0;
    info["AutoUpdaterKey"] = "";
    engine::ValueVector langs;
    // Taken from languages() so that the info file names the same codes, in the same order, as the
    // language files written by writeLanguage.
    for (const std::string& l : languages()) langs.emplace_back(l);
    info["languages"] = engine::Value(std::move(langs));
    engine::ValueMap ab;
    ab["ShowIntro"] = false;
    // The promotion list: our own two made-up sister games.
    engine::ValueMap promo;
    const char* const games[2][2] = {{"beetlebeats", "images/promo/beetlebeats.png"},
                                     {"antorchestra", "images/promo/antorchestra.png"}};
    // Each game gets an entry under its name and a 64-pixel icon at the path stored in that entry.
    // The first is marked as `promo` and the second is not. The icons are saved inside the loop,
    // so the list is written after the pictures it refers to.
    for (int i = 0; i < 2; ++i) {
        engine::ValueMap g;
        g["promo"] = i == 0;
        g["icon"] = games[i][1];
        g["urlscheme"] = std::string(games[i][0]) + "://";
        promo[games[i][0]] = engine::Value(std::move(g));
        std::vector<unsigned char> icon(64 * 64 * 4, 0);
        drawButton(icon, 64, 0, 0, 64, i == 0 ? Rgb{90, 160, 60} : Rgb{200, 90, 40}, false);
        if (!savePng(root / games[i][1], icon, 64, 64, error)) return false;
    }
    if (!writePlist(root / "vqlists/Promo.plist", promo, error)) return false;
    return writePlist(root / "TovoInfo.plist", info, error) && writePlist(root / "ABTestingConfig.plist", ab, error) &&
           writeText(root / "vqother/versions.txt", "version: 1.0.0\nbuild: 100\ncontent: demo\n", error);
}

// "lang/<code>.res", ".cfg" and ".json" (the JSON form ends the search of its folder) and
// "vqlang/<code>.ini" (searched first, so the .ini form is read too).
bool writeLanguage(const stdfs::path& root, size_t index, std::string& error) {
    // `index` picks the file names here and the text column in textFor, so it must be below
    // languages().size(); writeAll's loop keeps it there.
    const std::string code = languages()[index];
    std::string res = "# Demo texts (" + code + ")\n";
    std::string ini = "; Demo texts (" + code + ")\n[texts]\n";
    std::string json = "{\n";
    bool first = true;
    const auto addJson = [&](const char* key, const char* text) {
        // The comma goes before an entry and not after it, and is left out for the first. That way
        // the two tables can be appended one after the other without a trailing comma, which JSON
        // does not allow.
        json += std::string(first ? "" : ",\n") + "  " + jsonQuoted(key) + ": " + jsonQuoted(text);
        first = false;
    };
    for (const Entry& e : kTexts) {
        // The same row takes three shapes. For FP2_LOGIN in German they are "FP2_LOGIN Anmelden",
        // "FP2_LOGIN = Anmelden" and "FP2_LOGIN": "Anmelden". The .res form separates key and text
        // by a blank alone, which is why a key containing one cannot go there.
        res += std::string(e.key) + " " + textFor(e, index) + "\n";
        ini += std::string(e.key) + " = " + textFor(e, index) + "\n";
        addJson(e.key, textFor(e, index));
    }
    for (const Entry& e : kJsonOnlyTexts) addJson(e.key, textFor(e, index));
    json += "\n}\n";
    // Label metadata: German texts run longer, so they are drawn a little smaller.
    const std::string scale = index == 1 ? "0.9" : "1";
    const std::string cfg = "{\n  \"labels\": {\n"
                            "    \"LABEL_PARENTAL_LOCK_TITLE\": {\"scale\": " + scale +
                            ", \"fontSize\": 45, \"offsetX\": 0, \"offsetY\": 0},\n"
                            "    \"MUTE_DIALOG\": {\"scale\": " + scale +
                            ", \"fontSize\": 32, \"offsetX\": 0, \"offsetY\": 4}\n  }\n}\n";
    return writeText(root / "lang" / (code + ".res"), res, error) &&
           writeText(root / "lang" / (code + ".cfg"), cfg, error) &&
           writeText(root / "lang" / (code + ".json"), json, error) &&
           writeText(root / "vqlang" / (code + ".ini"), ini, error);
}

}  // namespace

// The position of a code is its language index, used by textFor and writeLanguage. Reordering the
// codes without the branches in textFor would put texts into the wrong language's files.
const std::vector<std::string>& languages() {
    static const std::vector<std::string> codes = {"en", "de", "es_MX"};
    return codes;
}

// Collects the keys of both tables, so it also contains "final reward", which is found in the
// .json files but not in the .res or .ini ones.
const std::vector<std::string>& translationKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (const Entry& e : kTexts) k.emplace_back(e.key);
        for (const Entry& e : kJsonOnlyTexts) k.emplace_back(e.key);
        return k;
    }();
    return keys;
}

// Copied from the table that writeSheet draws from, so the names and their order match the frames
// of the sheet.
const std::vector<std::string>& sheetFrames() {
    static const std::vector<std::string> names(std::begin(kFrames), std::end(kFrames));
    return names;
}

const std::vector<std::string>& soundFiles() { return sounds::files(); }

bool writeAll(const std::string& rootText, std::string& error) {
    const stdfs::path root(rootText);
    std::error_code ec;
    stdfs::create_directories(root, ec);
    // The error code is tested and not the return value, because create_directories also returns
    // false when the folder already exists, and that is fine here: a repeated run simply goes on.
    if (ec) {
        error = "cannot create " + rootText + ": " + ec.message();
        return false;
    }
    // The || chain stops at the first writer that fails, so `error` keeps that writer's reason and
    // is not overwritten by a later one. Files written before the failure are not removed.
    if (!writeInfo(root, error) || !writeSheet(root, error) || !writeFocus(root, error)) return false;
    // The texture label's stroke and shade programs.
    if (!writeText(root / "vqother/stroke.fsh", vq::labelshaders::kStrokeFragment, error) ||
        !writeText(root / "vqother/shade.fsh", vq::labelshaders::kShadeFragment, error))
        return false;
    // The index, not the code, is passed on, because it also selects the column of texts. One
    // failed language ends the whole run.
    for (size_t i = 0; i < languages().size(); ++i)
        if (!writeLanguage(root, i, error)) return false;
    // These writers belong to sibling modules and take the root as text, unlike the local ones,
    // which take a path. The sounds come last, so their result is the result of the whole run.
    if (!writeDialogPictures(rootText, error) || !writeAnimations(rootText, error)) return false;
    return sounds::writeAll(rootText, error);
}

}  // namespace democontent
