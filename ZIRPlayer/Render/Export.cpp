/*
 * Renders animation frames off screen and saves them as PNG, either one frame or a grid of frames.
 * Both commands parse their arguments first, then start a Session for the GL context and shader
 * files, open the core, apply the palette and visibility set, and hand frame numbers to drawFrame,
 * which leaves the pixels in a plain vector. Locals are declared in the order session, holder,
 * core, so an early return destroys the core before the sequence it points to and before the GL
 * context. Helpers print their own message and return false or null, which the commands turn into
 * an exit status.
 */
#include "ZIRPlayer/Render/Export.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "ZIRPlayer/Core.h"
#include "ZIRPlayer/Exception.h"
#include "ZIRPlayer/Render/GLP.h"
#include "ZIRPlayer/Render/GLP/Sources.h"
#include "ZIRPlayer/Render/GLState.h"
#include "ZIRPlayer/Render/Renderer.h"
#include "container/Exception.h"
#include "engine/FileUtils.h"
#include "engine/HeadlessGLView.h"
#include "engine/Image.h"
#include "engine/Ref.h"

namespace ZIR {

namespace {

// A GL context and an asset folder with the shader files, for the life of a command.
class Session {
  public:
    // Each step leaves a state the destructor can undo: m_root is filled as soon as the folder
    // exists and m_view stays null until a view is made, so a false return still gets the folder
    // removed.
    bool start() {
        // mkdtemp overwrites the X characters in place, so the template must be a writable array
        // rather than a pointer to a literal.
        char tmpl[] = "/tmp/zirtool-XXXXXX";
        if (!mkdtemp(tmpl)) return fail("cannot make a temporary folder");
        m_root = tmpl;
        std::string error;
        if (!GLP::writeAllGLP(m_root, &error)) return fail(error);
        m_view = engine::HeadlessGLView::create("zirtool", engine::Size(16, 16));
        if (!m_view) return fail("no headless GL ES 2 context (EGL) on this machine");
        // The pool will drop its own claim on the view, so this extra reference is the one the
        // destructor gives back.
        m_view->retain();
        engine::FileUtils::getInstance()->setAssetRoot(m_root);
        GL::get().forgot();
        return true;
    }
    // Cached shaders go first because their destructors call glDelete functions, which need the
    // context of the view released next. The pool member is destroyed after this body has run.
    ~Session() {
        GLP::ShaderCache::getInstance()->clear();
        if (m_view) m_view->release();
        if (!m_root.empty()) {
            // The error_code form reports a failure instead of throwing out of a destructor; the
            // exit status stays as it was.
            std::error_code ec;
            std::filesystem::remove_all(m_root, ec);
            if (ec) std::fprintf(stderr, "zirtool: cannot remove %s: %s\n", m_root.c_str(), ec.message().c_str());
        }
    }
    static bool fail(const std::string& why) {
        std::fprintf(stderr, "zirtool: %s\n", why.c_str());
        return false;
    }

  private:
    // Drains what the command autoreleases (the view among it) when the session ends.
    engine::AutoreleasePoolScope m_pool;
    std::string m_root;
    engine::HeadlessGLView* m_view = nullptr;
};

// The failure in one line: the exception's text, its code and the reader's reason.
std::string describe(const std::exception& e) {
    // Enough for 0x, the eight hex digits of a 32-bit value and the terminator, 11 characters in
    // all.
    char code[16];
    if (const auto* z = dynamic_cast<const Exception*>(&e)) {
        std::snprintf(code, sizeof code, "0x%04X", unsigned(z->getCode()));
        return std::string(e.what()) + " (" + code + ")" + (z->getDetail().empty() ? "" : ": " + z->getDetail());
    }
    if (const auto* k = dynamic_cast<const KDX::Exception*>(&e)) {
        std::snprintf(code, sizeof code, "0x%04X", unsigned(k->getCode()));
        return std::string(e.what()) + " (" + code + ")" + (k->getDetail().empty() ? "" : ": " + k->getDetail());
    }
    return e.what();
}

// Turns an exception from the core's constructor into a printed message and a null result, so
// callers test the pointer and need no try block.
std::unique_ptr<Core> openCore(const std::string& path, float scale) {
    try {
        return std::make_unique<Core>(path, scale, &GLRendererFactory::instance());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zirtool: %s: %s\n", path.c_str(), describe(e).c_str());
    }
    return nullptr;
}

// Draws file frame `frame` and returns its straight RGBA pixels, top row first.
// `holder` becomes the core's sequence and must outlive its use.
bool drawFrame(Core& core, AnimSet& holder, uint32_t frame, std::vector<uint8_t>& out, int* w, int* h) {
    // A range that begins and ends at `frame` makes a one-frame sequence. Drawing happens within
    // setAnimSet, since the pixels are read below with no further draw call, so drawing errors are
    // caught here too.
    try {
        holder.clear();
        holder.addPart(AnimRange{frame, frame});
        core.setAnimSet(&holder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zirtool: frame %u cannot be drawn: %s\n", frame, describe(e).c_str());
        return false;
    }
    auto* r = dynamic_cast<Renderer*>(core.getRenderer());
    RenderTexture* t = r ? r->getTexture() : nullptr;
    if (!t) return Session::fail("no render target");
    *w = int(t->getTexture().getWidth());
    *h = int(t->getTexture().getHeight());
    out.assign(size_t(*w) * size_t(*h) * 4, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(t->getFramebuffer()));
    // Rows must be packed without padding to fit the vector: with an alignment of 8, an odd width
    // would add 4 bytes per row and write past its end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Rows are stored in the order GL delivers them and are not flipped here, so the top-first
    // result depends on how the target holds the picture.
    glReadPixels(0, 0, *w, *h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GL::get().forgot();
    // The target holds premultiplied colour; PNG wants it straight.
    for (size_t i = 0; i + 3 < out.size(); i += 4) {
        const unsigned a = out[i + 3];
        // Adding a / 2 rounds to nearest: colour 64 at alpha 128 gives (16320 + 64) / 128 = 128. A
        // colour above its alpha would exceed 255 and is capped; alpha 0 has no colour to recover
        // and gives 0.
        for (size_t c = 0; c < 3; ++c) out[i + c] = a ? uint8_t(std::min(255u, (out[i + c] * 255u + a / 2) / a)) : 0;
    }
    return true;
}

bool writePNG(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h) {
    auto* image = new engine::Image();
    // Saving is tried after the image has accepted the pixels, and the release below runs
    // whichever step failed.
    bool ok = image->initWithRawData(rgba.data(), rgba.size(), w, h, true) && image->saveToFile(path);
    image->release();
    if (!ok) std::fprintf(stderr, "zirtool: cannot write %s\n", path.c_str());
    return ok;
}

// The options after a command's fixed arguments.
struct Options {
    float scale = 1.0f;
    // Presence is kept apart from the text because an empty name is a valid request, different
    // from leaving the option out.
    bool hasPalette = false, hasVisibility = false;
    std::string palette, visibility;
};

// Reads args[from..]; false (message printed) for an unknown option, a missing value or a bad scale.
bool parseOptions(const std::vector<std::string>& args, size_t from, bool allowScale, Options* o) {
    // Each accepted option takes the next argument as its value, even one that begins with dashes;
    // a repeated option keeps the last value.
    for (size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--scale" && allowScale && hasValue) {
            char* end = nullptr;
            o->scale = std::strtof(args[++i].c_str(), &end);
            // Rejects trailing text such as "2x", and zero, negative, NaN and infinite scales. The
            // negated comparison is what catches NaN; an empty value parses as 0 and fails the
            // same test.
            if (*end || !(o->scale > 0.0f) || !std::isfinite(o->scale)) {
                std::fprintf(stderr, "zirtool: bad scale \"%s\"\n", args[i].c_str());
                return false;
            }
        } else if (a == "--palette" && hasValue) {
            o->palette = args[++i];
            o->hasPalette = true;
        } else if (a == "--visibility" && hasValue) {
            o->visibility = args[++i];
            o->hasVisibility = true;
        } else {
            // Tells a recognised option at the end of the line from an unrecognised one. With
            // allowScale false, --scale counts as unknown.
            const bool known = a == "--palette" || a == "--visibility" || (allowScale && a == "--scale");
            std::fprintf(stderr, "zirtool: %s \"%s\"\n", known ? "no value for" : "unknown option", a.c_str());
            return false;
        }
    }
    return true;
}

// Applies the palette and visibility set the options name; false (message printed) when the file
// has no such one. An empty name is the file's own palette or everything shown.
bool applyOptions(Core& core, const Options& o, const std::string& path) {
    Dao* dao = core.getDaoHandler();
    if (o.hasPalette) {
        // Names are looked up before the core is given them, so a misspelt one ends the command
        // with a message.
        if (!o.palette.empty() && !dao->getColorPalettes().count(o.palette)) {
            std::fprintf(stderr, "zirtool: no palette \"%s\" in %s\n", o.palette.c_str(), path.c_str());
            return false;
        }
        core.setColorPalette(o.palette);
    }
    if (o.hasVisibility) {
        if (!o.visibility.empty() && !dao->getVisibilitySets().count(o.visibility)) {
            std::fprintf(stderr, "zirtool: no visibility set \"%s\" in %s (zirtool info lists them)\n",
                         o.visibility.c_str(), path.c_str());
            return false;
        }
        core.setVisibilitySet(o.visibility);
    }
    return true;
}

bool parseUnsigned(const std::string& s, uint32_t* out) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(s.c_str(), &end, 10);
    // strtoul accepts a minus sign and wraps the value, and it parses an empty string as 0, so
    // both are refused explicitly. "12a" fails because `end` stops at the letter.
    if (s.empty() || *end || s[0] == '-' || v > 0xFFFFFFFFul) return false;
    *out = uint32_t(v);
    return true;
}

}  // namespace

// Bad arguments return 2 before the session starts, so they cost neither a temporary folder nor a
// GL context.
int runRenderCommand(const std::vector<std::string>& args) {
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: zirtool render FILE FRAME OUT.png [--scale S] [--palette NAME] [--visibility NAME]\n");
        return 2;
    }
    uint32_t frame = 0;
    if (!parseUnsigned(args[1], &frame)) {
        std::fprintf(stderr, "zirtool: bad frame number \"%s\"\n", args[1].c_str());
        return 2;
    }
    Options options;
    if (!parseOptions(args, 3, true, &options)) return 2;
    Session session;
    if (!session.start()) return 1;
    AnimSet holder;
    std::unique_ptr<Core> core = openCore(args[0], options.scale);
    if (!core) return 1;
    const uint32_t frames = core->getDaoHandler()->getFramesCount();
    // Frame numbers start at 0: a file with 10 frames accepts 0 to 9, and drawFrame relies on this
    // check.
    if (frame >= frames) {
        std::fprintf(stderr, "zirtool: frame %u out of range (the file has %u)\n", frame, frames);
        return 1;
    }
    if (!applyOptions(*core, options, args[0])) return 1;
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!drawFrame(*core, holder, frame, rgba, &w, &h)) return 1;
    // The pixels are already copied into `rgba`, so the core can go before the file is encoded.
    core.reset();
    return writePNG(args[2], rgba, w, h) ? 0 : 1;
}

// Draws the frames one by one through the same core and holder; a single failed frame abandons the
// sheet and no file is written.
int runSheetCommand(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: zirtool sheet FILE OUT.png [--palette NAME] [--visibility NAME]\n");
        return 2;
    }
    Options options;
    if (!parseOptions(args, 2, false, &options)) return 2;
    Session session;
    if (!session.start()) return 1;
    AnimSet holder;
    std::unique_ptr<Core> core = openCore(args[0], 1.0f);
    if (!core) return 1;
    if (!applyOptions(*core, options, args[0])) return 1;
    const uint32_t frames = std::min<uint32_t>(core->getDaoHandler()->getFramesCount(), 256);
    // The grid is as near square as the count allows, with rows rounded up: 10 frames give
    // ceil(3.16) = 4 columns and (10 + 3) / 4 = 3 rows, leaving two cells transparent.
    const int columns = int(std::ceil(std::sqrt(double(frames))));
    const int rows = int((frames + uint32_t(columns) - 1) / uint32_t(columns));
    std::vector<uint8_t> sheet;
    int cw = 0, ch = 0;
    for (uint32_t f = 0; f < frames; ++f) {
        std::vector<uint8_t> cell;
        int w = 0, h = 0;
        if (!drawFrame(*core, holder, f, cell, &w, &h)) return 1;
        // The sheet is allocated once the first frame is drawn, because the cell size is known
        // from the render target.
        if (sheet.empty()) {
            cw = w;
            ch = h;
            // Limits the sheet to 2^28 pixels, which is 1 GiB at 4 bytes each; the size_t casts
            // keep the product from overflowing int.
            if (size_t(cw) * size_t(columns) * size_t(ch) * size_t(rows) > (size_t(1) << 28)) {
                std::fprintf(stderr, "zirtool: the sheet would be too large\n");
                return 1;
            }
            sheet.assign(size_t(cw) * size_t(columns) * size_t(ch) * size_t(rows) * 4, 0);
        }
        const int cx = int(f) % columns, cy = int(f) / columns;
        for (int y = 0; y < ch; ++y) {
            std::copy(cell.begin() + long(y) * cw * 4, cell.begin() + long(y + 1) * cw * 4,
                      sheet.begin() + ((long(cy) * ch + y) * long(cw) * columns + long(cx) * cw) * 4);
        }
    }
    core.reset();
    return writePNG(args[1], sheet, cw * columns, ch * rows) ? 0 : 1;
}

}  // namespace ZIR
