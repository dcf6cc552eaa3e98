/*
 * Draws the login screens' pictures in code and adds their texts to the language files. The small
 * functions paint an RGBA pixel buffer back to front and return it by value, and its save method
 * hands the pixels to the shared PNG writer. The one function outside the unnamed namespace runs
 * these steps as a single chain, ending with the avatars and the texts, and stops at the first
 * failure. No state is kept between pictures, so a picture can be changed or added on its own.
 */
#include "LoginContent.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <vector>

#include "DemoContent.h"
#include "Drawing.h"

namespace democontent {

namespace stdfs = std::filesystem;

namespace {

struct Rgb {
    unsigned char r, g, b;
};

// A transparent w x h picture, rows from the top.
struct Canvas {
    // Size in pixels; px holds w * h * 4 bytes, so changing either field after construction would
    // break the indexing in put.
    int w, h;
    std::vector<unsigned char> px;
    // The zero fill gives alpha 0, so whatever a shape does not touch stays transparent.
    Canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width * height) * 4, 0) {}
    // Overwrites the pixel, alpha included, without blending, so the order of drawing decides what
    // shows. Points outside the picture are ignored, which lets shapes overhang the edges.
    void put(int x, int y, Rgb c, unsigned char a = 255) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        // Four bytes per pixel, row after row: in a picture 300 wide, pixel (2, 1) starts at byte
        // (300 + 2) * 4 = 1208.
        unsigned char* p = &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = a;
    }
    // The far bounds x1 and y1 are excluded, so the box is x1 - x0 wide; an empty or reversed
    // range draws nothing.
    void rect(int x0, int y0, int x1, int y1, Rgb c, unsigned char a = 255) {
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w, x1); ++x) put(x, y, c, a);
    }
    // A disc, or a ring of `thickness` when it is above 0.
    void disc(float cx, float cy, float r, Rgb c, float thickness = 0) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Distance is measured from the pixel's middle, hence the 0.5; a centre of size /
                // 2 is then exactly symmetric for even and odd sizes.
                const float d2 = (x + 0.5f - cx) * (x + 0.5f - cx) + (y + 0.5f - cy) * (y + 0.5f - cy);
                // A negative inner radius means a full disc. A ring thicker than its radius ends
                // up there too, because r - thickness falls below 0.
                const float inner = thickness > 0 ? r - thickness : -1;
                if (d2 <= r * r && (inner < 0 || d2 >= inner * inner)) put(x, y, c);
            }
    }
    // A rounded box with a border; `fillAlpha` 0 leaves the inside clear.
    void roundedBox(Rgb fill, Rgb border, int radius, unsigned char fillAlpha = 255) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // dx and dy are 0 between the corner centres and grow towards the edges. With w 40
                // and radius 4, x = 0 gives 4, x = 4 to 35 give 0 and x = 39 gives 4. Only in the
                // corners are both above 0, so only there can d2 exceed the squared radius and cut
                // the pixel away.
                const int dx = std::max({radius - x, x - (w - 1 - radius), 0});
                const int dy = std::max({radius - y, y - (h - 1 - radius), 0});
                const int d2 = dx * dx + dy * dy;
                if (d2 > radius * radius) continue;
                // The border is one pixel wide: the outermost rows and columns on the straight
                // sides, and the band between radius - 1 and radius in the corners. With radius 4,
                // offsets (2, 3) give 13, which is above 9 and within 16, so that pixel is border.
                const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1 || d2 > (radius - 1) * (radius - 1);
                if (edge)
                    put(x, y, border);
                else if (fillAlpha > 0)
                    put(x, y, fill, fillAlpha);
            }
    }
    bool save(const stdfs::path& path, std::string& error) const { return drawing::savePng(path, px, w, h, error); }
};

const Rgb kTeal{0, 167, 181};
const Rgb kWhite{255, 255, 255};
const Rgb kGrey{200, 200, 200};

// The connect picture: two dots joined by a dashed line.
Canvas connectIcon(int w, int h) {
    Canvas c(w, h);
    // Dashes 7 pixels long start every 12 pixels, leaving gaps of 5; the line is 4 pixels high
    // around the middle.
    for (int x = 0; x < w; x += 12) c.rect(x, h / 2 - 2, x + 7, h / 2 + 2, kTeal);
    // The dots come after the dashes and cover their ends. At 300 x 100 the centres are at x = 25
    // and 275 with radius 20, which leaves 5 pixels free at either side.
    c.disc(h / 4.0f, h / 2.0f, h / 5.0f, kTeal);
    c.disc(w - h / 4.0f, h / 2.0f, h / 5.0f, kTeal);
    return c;
}

// The companion app's picture: a rounded teal tile with a white globe.
Canvas gatewayIcon(int size) {
    Canvas c(size, size);
    c.roundedBox(kTeal, kTeal, size / 5);
    // At size 150 the ring has radius 50 around 75, so it spans 25 to 125, the same range that the
    // two bars of the cross below run through.
    c.disc(size / 2.0f, size / 2.0f, size / 3.0f, kWhite, size / 14.0f);
    c.rect(size / 2 - 1, size / 6, size / 2 + 2, size - size / 6, kWhite);
    c.rect(size / 6, size / 2 - 1, size - size / 6, size / 2 + 2, kWhite);
    return c;
}

// An outline button (the gateway button's picture): a white frame, clear inside, so that the
// button's tint colours only the frame.
Canvas outlineButton(int w, int h, int radius) {
    Canvas c(w, h);
    // Fill alpha 0 skips the inside instead of painting it, so only the one-pixel border is drawn
    // here; the lines below thicken it.
    c.roundedBox(kWhite, kWhite, radius, 0);
    for (int y = 1; y < h - 1; ++y) {  // a frame two points wide
        c.put(1, y, kWhite);
        c.put(w - 2, y, kWhite);
    }
    // As the far bounds are excluded, these two calls fill just row 1 and row h - 2, between the
    // corners.
    c.rect(radius, 1, w - radius, 2, kWhite);
    c.rect(radius, h - 2, w - radius, h - 1, kWhite);
    return c;
}

// The round pieces of a profile bubble.
Canvas solid(int size) {
    Canvas c(size, size);
    // The radius is half a pixel short of the edge, so the circle stays within the picture.
    c.disc(size / 2.0f, size / 2.0f, size / 2.0f - 0.5f, kWhite);
    return c;
}
Canvas ring(int size, float thickness) {
    Canvas c(size, size);
    // The thickness must be above 0, since disc would draw a solid disc otherwise.
    c.disc(size / 2.0f, size / 2.0f, size / 2.0f - 0.5f, kWhite, thickness);
    return c;
}

// A face on a coloured disc (the built-in avatars).
Canvas avatar(int size, Rgb colour) {
    Canvas c(size, size);
    c.disc(size / 2.0f, size / 2.0f, size / 2.0f - 0.5f, colour);
    c.disc(size * 0.35f, size * 0.4f, size / 14.0f, kWhite);
    c.disc(size * 0.65f, size * 0.4f, size / 14.0f, kWhite);
    // The mouth. Multiplying before dividing matters in whole numbers, as 3 / 10 alone is 0; at
    // size 128 the bar runs from x 38 to 89 and y 83 to 89.
    c.rect(size * 3 / 10, size * 13 / 20, size * 7 / 10, size * 7 / 10, kWhite);
    return c;
}

// A leaf: a small tilted oval.
Canvas leaf(int size) {
    Canvas c(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Turns the axes by 45 degrees around the middle: v runs from top left to bottom
            // right, u across it. At size 24 the oval's half axes are 6 along u and about 11.3
            // along v.
            const float u = (x - y) / 1.4142f, v = (x + y - size) / 1.4142f;
            if (u * u / (size * size / 16.0f) + v * v / (size * size / 4.5f) <= 1) c.put(x, y, kWhite);
        }
    return c;
}

// The "add an account" button: a teal disc with a white plus.
Canvas addAccount(int size, Rgb colour) {
    Canvas c(size, size);
    c.disc(size / 2.0f, size / 2.0f, size / 2.0f - 0.5f, colour);
    // The bars are 10 pixels thick whatever the size, while their length is half of it: at 120
    // they run from 30 to 90.
    c.rect(size / 2 - 5, size / 4, size / 2 + 5, size * 3 / 4, kWhite);
    c.rect(size / 4, size / 2 - 5, size * 3 / 4, size / 2 + 5, kWhite);
    return c;
}

using Text = drawing::LineText;

// A row is the key followed by the English, German and Spanish text. The fields are matched by
// position, so their order must be kept.
const Text kTexts[] = {
    {"LABEL_ACCOUNTS_CONNECT_TITLE", "Family account", "Familienkonto", "Cuenta familiar"},
    {"LABEL_ACCOUNTS_TITLE_LOGIN", "Log in with your family account", "Mit dem Familienkonto anmelden",
     "Inicia sesión con tu cuenta familiar"},
    {"LABEL_ACCOUNTS_PLACEHOLDER_EMAILADRESS", "E-mail address", "E-Mail-Adresse", "Correo electrónico"},
    {"LABEL_ACCOUNTS_PLACEHOLDER_PASSWORD", "Password", "Passwort", "Contraseña"},
    {"LABEL_ACCOUNTS_BUTTON_FORGOT_PASSWORD", "Forgot password?", "Passwort vergessen?", "¿Olvidaste la contraseña?"},
    {"LABEL_REGISTER_TO_CONNECT", "No account yet?", "Noch kein Konto?", "¿Sin cuenta?"},
    {"LABEL_ACCOUNTS_CONNECTING", "Connecting", "Verbinde", "Conectando"},
    {"LABEL_ACCOUNTS_ERROR_NOINTERNET", "No internet connection.", "Keine Internetverbindung.",
     "Sin conexión a internet."},
    {"LABEL_ACCOUNTS_ERROR_WRONGLOGIN", "E-mail or password is wrong.", "E-Mail oder Passwort ist falsch.",
     "El correo o la contraseña no son correctos."},
    {"LABEL_ACCOUNTS_ERROR_UNDEFINED", "Something went wrong. Please try again.",
     "Etwas ist schiefgelaufen. Bitte erneut versuchen.", "Algo salió mal. Inténtalo de nuevo."},
    {"LABEL_ACCOUNTS_ERROR_EMAILNOTFOUND", "This e-mail address is not known.", "Diese E-Mail-Adresse ist unbekannt.",
     "Este correo no está registrado."},
    {"LABEL_DIALOG_TITLE_FORGOT_PASSWORD", "Forgot password", "Passwort vergessen", "Contraseña olvidada"},
    {"LABEL_ACCOUNTS_TITLE_FORGOT_PASSWORD", "We will mail you a link to set a new password.",
     "Wir senden Ihnen einen Link für ein neues Passwort.", "Te enviaremos un enlace para una nueva contraseña."},
    {"LABEL_ACCOUNTS_BUTTON_SEND", "Send", "Senden", "Enviar"},
    {"LABEL_ACCOUNTS_CHECK_YOUR_EMAIL", "Please check your mailbox.", "Bitte sehen Sie in Ihr Postfach.",
     "Revisa tu correo."},
    {"BUTTON_BACK", "Back", "Zurück", "Volver"},
};

// Adds the account texts to each language's line file.
bool appendTexts(const stdfs::path& root, std::string& error) {
    // The row count comes from the array itself, so new rows need no change here.
    return drawing::appendLineTexts(root, "Family account", kTexts, std::size(kTexts), error);
}

bool writeAvatars(const stdfs::path& root, std::string& error) {
    const Rgb colours[] = {{239, 66, 111}, {255, 128, 0}, {80, 180, 60}, {60, 120, 220}, {150, 90, 200},
                           {250, 200, 40}, {0, 167, 181}};
    // The upper bound is included, giving 21 pictures named 0.png to 20.png.
    for (int i = 0; i <= 20; ++i) {
        // Seven colours repeat over the numbers, so 0, 7 and 14 look alike. The 7 must match the
        // length of the array above.
        const Rgb c = colours[i % 7];
        if (!avatar(128, c).save(root / ("accounts/avatars/" + std::to_string(i) + ".png"), error)) return false;
    }
    // The grey picture carries no number and lies beside the avatars folder, not in it.
    return avatar(128, kGrey).save(root / "accounts/avatar.png", error);
}

}  // namespace

bool writeLoginContent(const std::string& rootText, std::string& error) {
    const stdfs::path root(rootText);
    // Prepared ahead of the chain because roundedBox returns nothing and so cannot be part of the
    // expression below.
    Canvas textBox(40, 20);
    textBox.roundedBox(kWhite, kGrey, 4);
    // Evaluated left to right, and the first false ends it: later files are not written, earlier
    // ones stay on disk, and the error text is left by the step that failed.
    return connectIcon(300, 100).save(root / "accounts/connect_icon_mobile.png", error) &&
           connectIcon(228, 76).save(root / "accounts/connect_icon_tablet.png", error) &&
           gatewayIcon(150).save(root / "accounts/tovo-world-phone.png", error) &&
           gatewayIcon(114).save(root / "accounts/tovo-world.png", error) &&
           textBox.save(root / "images/settings/text_box_gray.png", error) &&
           outlineButton(80, 60, 20).save(root / "images/settings/button2_phone.png", error) &&
           outlineButton(50, 40, 12).save(root / "images/settings/button2_tablet.png", error) &&
           solid(180).save(root / "accounts/red_solid_big.png", error) &&
           solid(120).save(root / "accounts/red_solid.png", error) &&
           ring(150, 6).save(root / "accounts/outline_white_big.png", error) &&
           ring(100, 4).save(root / "accounts/outline_white.png", error) &&
           ring(140, 8).save(root / "accounts/red_circle_big.png", error) &&
           ring(94, 6).save(root / "accounts/red_circle.png", error) &&
           solid(160).save(root / "accounts/ghost_account.png", error) &&
           addAccount(120, kTeal).save(root / "accounts/creat_new_account.png", error) &&
           addAccount(120, Rgb{0, 120, 130}).save(root / "accounts/creat_new_account_hover.png", error) &&
           leaf(24).save(root / "accounts/white_leaf.png", error) && writeAvatars(root, error) &&
           appendTexts(root, error);
}

}  // namespace democontent
