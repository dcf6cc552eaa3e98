/*
 * Makes textures from raw pixels and offers small colour, angle, callback, network and file
 * helpers. The texture makers first prepare a four-byte RGBA buffer, then hand it to one shared
 * function that yields a new texture or null; engine images loaded on the way are released once
 * their pixels have been used. The only changing state is the network probe, which is swapped and
 * copied under a mutex but called outside it.
 */
#include "Utils.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <new>
#include <system_error>

#include "Shared.h"
#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/SceneRunner.h"
#include "engine/Texture2D.h"
#include "sha1.h"

namespace stdfs = std::filesystem;

// Both callbacks are checked before either runs, so a missing second one cannot leave the first
// one's effects behind.
void chain_functor::operator()() const {
    if (!first || !second) throw std::bad_function_call();
    first();
    second();
}

// Nothing is caught here: an exception thrown by the task reaches the caller.
void runBackgroundTask(const std::function<void()>& task) {
    if (!task) throw std::bad_function_call();
    task();
}

namespace vq {

namespace {
const char* const kTag = "Utils";
constexpr double kPi = 3.14159265358979323846;

// Fractions are cut off, not rounded, so 254.9 gives 254. The bounds are tested before the cast
// because converting an out-of-range float to an 8-bit integer is undefined.
uint8_t clampChannel(float v) {
    if (!(v > 0)) return 0;  // also NaN
    if (v >= 255) return 255;
    return static_cast<uint8_t>(v);
}

// The new texture's reference passes to the caller; when initialisation fails it is released here,
// so null leaves nothing to free.
engine::Texture2D* textureFromRgba(const unsigned char* pixels, int width, int height) {
    if (!pixels || width <= 0 || height <= 0) return nullptr;
    auto* texture = new engine::Texture2D();
    // Widened before multiplying, so that large dimensions do not overflow int.
    const size_t len = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (!texture->initWithData(pixels, len, engine::Texture2D::PixelFormat::RGBA8888, width, height,
                               engine::Size(static_cast<float>(width), static_cast<float>(height)))) {
        texture->release();
        return nullptr;
    }
    return texture;
}
}  // namespace

// Dividing by 0 relies on float arithmetic: 200 / 0 is infinity and clamps to 255, while 0 / 0 is
// NaN and clamps to 0.
engine::Color4B operator/(const engine::Color4B& c, float factor) {
    return {clampChannel(c.r / factor), clampChannel(c.g / factor), clampChannel(c.b / factor),
            clampChannel(c.a / factor)};
}

engine::Color4B operator*(const engine::Color4B& c, float factor) {
    return {clampChannel(c.r * factor), clampChannel(c.g * factor), clampChannel(c.b * factor),
            clampChannel(c.a * factor)};
}

bool sameSize(const engine::Rect& a, const engine::Rect& b) { return a.size == b.size; }

engine::Vec2 scaled(float x, float y) {
    // A content scale factor of 0 or less counts as 1, which avoids a division by zero. With
    // retina on and a factor of 4, k is 0.5 and (10, 20) becomes (5, 10).
    const float csf = engine::SceneRunner::getInstance()->getContentScaleFactor();
    const float k = (Shared::isRetina() ? 2.0f : 1.0f) / (csf > 0 ? csf : 1.0f);
    return {x * k, y * k};
}

// The x difference is the first argument of atan2, so the angle is measured from the vertical
// axis, not the horizontal one. Results lie between -180 and 180, and equal points give 0.
float getAngle(const engine::Vec2& a, const engine::Vec2& b) {
    return static_cast<float>(std::atan2(a.x - b.x, a.y - b.y) * 180.0 / kPi);
}

// Angle 0 becomes 270 degrees, the direction (0, -1), and angle 90 becomes 180 degrees, the
// direction (-1, 0). Starting at a with getAngle(a, b) and the distance between them therefore
// leads to b: from (1, 0) with angle 90 and distance 1 the result is (0, 0).
engine::Vec2 getPointByAngleAndDistance(const engine::Vec2& p, float angle, float distance) {
    const double r = (270.0 - angle) * kPi / 180.0;
    return {static_cast<float>(p.x + std::cos(r) * distance), static_cast<float>(p.y + std::sin(r) * distance)};
}

// Red sits in the lowest byte, so a hexadecimal value reads blue, green, red: 0x332211 gives red
// 0x11, green 0x22, blue 0x33.
engine::Color3B uint32colorToCCC3(uint32_t color) {
    return {static_cast<uint8_t>(color & 0xFF), static_cast<uint8_t>((color >> 8) & 0xFF),
            static_cast<uint8_t>((color >> 16) & 0xFF)};
}

uint32_t color3B_DWORD(const engine::Color3B& color) {
    return static_cast<uint32_t>(color.r) | (static_cast<uint32_t>(color.g) << 8) |
           (static_cast<uint32_t>(color.b) << 16);
}

void tintPixels(unsigned char* pixels, int width, int height, const engine::Color3B& color) {
    if (!pixels || width <= 0 || height <= 0) return;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < n; ++i) {
        unsigned char* p = pixels + i * 4;
        // The sum is computed as int, so up to 510 fits before halving: 200 tinted with 100 gives
        // 150. Tinting the same buffer again moves it further towards the colour.
        p[0] = static_cast<unsigned char>((p[0] + color.r) / 2);
        p[1] = static_cast<unsigned char>((p[1] + color.g) / 2);
        p[2] = static_cast<unsigned char>((p[2] + color.b) / 2);
    }
}

// The tint stays in the caller's buffer even when no texture results, so a retry with the same
// buffer tints it twice.
engine::Texture2D* getColoredTexture(unsigned char* pixels, int width, int height, const engine::Color3B& color) {
    tintPixels(pixels, width, height, color);
    engine::Texture2D* texture = textureFromRgba(pixels, width, height);
    if (!texture) engine::logPrint(engine::LOG_ERROR, kTag, "getColoredTexture: no texture of %dx%d", width, height);
    return texture;
}

// Each pixel's distance t from the centre is compared with two circles. Against the inner one it
// decides between picture and ring; against the outer one it decides how opaque the ring is.
std::vector<unsigned char> makeRoundPixels(const engine::Image& image, int borderWidth,
                                           const engine::Color3B& borderColor) {
    const int w = image.getWidth(), h = image.getHeight();
    const int bpp = image.getBitPerPixel() / 8;
    std::vector<unsigned char> out(static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)) * 4);
    const unsigned char* src = image.getData();
    // An image with no area, or with less data than its size demands, gives the zero-filled
    // buffer, which is fully transparent, instead of a read past its pixels.
    if (w <= 0 || h <= 0 || image.getDataLen() < out.size() / 4 * static_cast<size_t>(bpp)) return out;
    const size_t stride = static_cast<size_t>(w) * static_cast<size_t>(bpp);

    if (w == 1 || h == 1) {  // too small for a circle: an opaque copy
        for (size_t i = 0; i < out.size() / 4; ++i) {
            for (int c = 0; c < 3; ++c) out[i * 4 + c] = src[i * bpp + c];
            out[i * 4 + 3] = 255;
        }
        return out;
    }

    const double side = std::min(w, h);
    const double radius = side * 0.5;
    // The soft edge as a share of the radius: 4 / side equals 2 / radius, so at the outer rim it
    // is two pixels wide. For a side of 100 the band is 0.04 and the fade runs from distance 48 to
    // 50.
    const double band = 4.0 / side;
    const double inner = radius - std::max(borderWidth, 0);  // <= 0: all ring
    const double cx = (w - 1) * 0.5, cy = (h - 1) * 0.5;
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < w; ++j) {
            const unsigned char* s = src + static_cast<size_t>(i) * stride + static_cast<size_t>(j) * bpp;
            unsigned char* d = out.data() + (static_cast<size_t>(i) * static_cast<size_t>(w) + j) * 4;
            // The cast cuts offsets to whole pixels, which puts both middle columns of an even
            // width at distance 0: for a width of 4, cx is 1.5 and the columns give 1, 0, 0, 1.
            const double dy = static_cast<int>(std::fabs(i - cy));
            const double dx = static_cast<int>(std::fabs(j - cx));
            const double t = std::sqrt(dx * dx + dy * dy);
            // With no inner circle left, 2.0 sends every pixel to the ring branch and avoids
            // dividing by zero or a negative number.
            const double v = inner > 0 ? t / inner : 2.0;
            if (v > 1) {
                d[0] = borderColor.r;
                d[1] = borderColor.g;
                d[2] = borderColor.b;
                // The ring's alpha falls linearly across the band: with radius 50 and band 0.04,
                // distance 49 gives u = 0.98 and alpha 127. Pixels outside keep the border colour
                // with alpha 0.
                const double u = t / radius;
                if (u > 1)
                    d[3] = 0;
                else if (1 - band > u)
                    d[3] = 255;
                else
                    d[3] = clampChannel(static_cast<float>((1 - u) / band * 255));
            } else {
                // The source's own alpha is not used, so a transparent picture pixel inside the
                // circle comes out opaque.
                d[3] = 255;
                if (v > 1 - band) {
                    // k is the picture's share of the mix: v = 0.99 with band 0.04 gives a quarter
                    // picture and three quarters border. This blend also happens with a border
                    // width of 0, so the picture's rim still takes on the border colour.
                    const double k = (1 - v) / band;
                    const uint8_t bc[3] = {borderColor.r, borderColor.g, borderColor.b};
                    for (int c = 0; c < 3; ++c)
                        d[c] = clampChannel(static_cast<float>(s[c] * k + bc[c] * (1 - k)));
                } else {
                    for (int c = 0; c < 3; ++c) d[c] = s[c];
                }
            }
        }
    }
    return out;
}

// Unlike the other texture makers here, this one reports failure by throwing, so callers need a
// handler and not a null check. Both failures throw the same type; only the log tells them apart.
engine::Texture2D* getRoundTexture(const std::string& file, int borderWidth, const engine::Color3B& borderColor) {
    auto* image = new engine::Image();
    if (!image->initWithImageFile(file)) {
        image->release();
        engine::logPrint(engine::LOG_ERROR, kTag, "getRoundTexture: cannot load \"%s\"", file.c_str());
        throw std::bad_alloc();
    }
    std::vector<unsigned char> pixels = makeRoundPixels(*image, borderWidth, borderColor);
    // The size is read before the release, after which the image must not be touched.
    const int w = image->getWidth(), h = image->getHeight();
    image->release();
    engine::Texture2D* texture = textureFromRgba(pixels.data(), w, h);
    if (!texture) {
        engine::logPrint(engine::LOG_ERROR, kTag, "getRoundTexture: no texture of %dx%d", w, h);
        throw std::bad_alloc();
    }
    return texture;
}

unsigned char* getIntersectedImageData(unsigned char* pixels, int width, int height, const std::string& maskFile) {
    if (!pixels || width <= 0 || height <= 0) return pixels;
    auto* mask = new engine::Image();
    const bool loaded = mask->initWithImageFile(maskFile);
    if (!loaded) engine::logPrint(engine::LOG_ERROR, kTag, "mask image \"%s\" not loaded", maskFile.c_str());
    const int mw = loaded ? mask->getWidth() : 0, mh = loaded ? mask->getHeight() : 0;
    const int mbpp = mask->getBitPerPixel() / 8;  // 3 or 4: the mask's own layout
    const unsigned char* m = mask->getData();
    // A mask with too little data is treated like one that did not load, so every alpha becomes 0.
    // The mask is not scaled: a 10x10 mask on a 20x20 picture can leave only the first ten columns
    // of the first ten rows visible.
    const bool complete = loaded && mask->getDataLen() >= static_cast<size_t>(mw) * mh * mbpp;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* a = pixels + (static_cast<size_t>(y) * width + x) * 4 + 3;
            unsigned char maskAlpha = 0;
            if (complete && x < mw && y < mh)
                maskAlpha = mbpp == 4 ? m[(static_cast<size_t>(y) * mw + x) * 4 + 3] : 255;
            *a = std::min(*a, maskAlpha);
        }
    }
    mask->release();
    return pixels;
}

// Masking changes the caller's buffer, and that change remains even when no texture can be made.
engine::Texture2D* getIntersectedTexture(unsigned char* pixels, int width, int height, const std::string& maskFile) {
    getIntersectedImageData(pixels, width, height, maskFile);
    engine::Texture2D* texture = textureFromRgba(pixels, width, height);
    if (!texture) engine::logPrint(engine::LOG_ERROR, kTag, "getIntersectedTexture: no texture of %dx%d", width, height);
    return texture;
}

engine::Texture2D* getIntersectedTexture(const std::string& imageFile, const std::string& maskFile) {
    auto* image = new engine::Image();
    if (!image->initWithImageFile(imageFile)) {
        image->release();
        engine::logPrint(engine::LOG_ERROR, kTag, "getIntersectedTexture: cannot load \"%s\"", imageFile.c_str());
        return nullptr;
    }
    const int w = image->getWidth(), h = image->getHeight();
    const int bpp = image->getBitPerPixel() / 8;
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
    const unsigned char* src = image->getData();
    if (image->getDataLen() < static_cast<size_t>(w) * h * bpp) {
        image->release();
        return nullptr;
    }
    // Masking works on four bytes per pixel, so three-byte pixels are widened here and start out
    // opaque.
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
        for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = src[i * bpp + c];
        rgba[i * 4 + 3] = bpp == 4 ? src[i * 4 + 3] : 255;
    }
    image->release();
    return getIntersectedTexture(rgba.data(), w, h, maskFile);
}

// The loop variable is unsigned so that c >> 4 stays within 0 to 15 as an index; byte 0xE9 becomes
// "%E9". A literal "+" becomes "%2B", which keeps it distinct from an escaped space.
std::string urlEscape(const std::string& text) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

namespace {

// For IPv4 any address whose first byte is 127 counts; ntohl brings that byte to the top on every
// host. Any other family is read as IPv6, so callers must filter families first, as
// hasNetworkInterface does.
bool isLoopback(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr) != 0;
}

std::mutex g_probeMutex;
NetworkProbe g_probe;  // empty: the desktop's own answer

}  // namespace

bool hasNetworkInterface(const ifaddrs* interfaces) {
    for (const ifaddrs* i = interfaces; i; i = i->ifa_next) {
        // An entry may carry no address at all, so the pointer is tested before its family is
        // read.
        if (!i->ifa_addr || (i->ifa_addr->sa_family != AF_INET && i->ifa_addr->sa_family != AF_INET6)) continue;
        const unsigned flags = i->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_RUNNING) || (flags & IFF_LOOPBACK)) continue;
        if (!isLoopback(i->ifa_addr)) return true;
    }
    return false;
}

bool desktopNetworkAvailable() {
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0) {
        engine::logPrint(engine::LOG_WARN, "Utils", "network interfaces unreadable: %s", std::strerror(errno));
        return false;
    }
    const bool available = hasNetworkInterface(interfaces);
    ::freeifaddrs(interfaces);
    return available;
}

NetworkProbe setNetworkProbe(NetworkProbe probe) {
    std::lock_guard<std::mutex> lock(g_probeMutex);
    // After the swap the parameter holds the previous probe, which is what gets returned.
    std::swap(g_probe, probe);
    return probe;
}

bool connectedToNetwork() {
    // The probe is copied under the lock and called after it is freed, so a slow probe does not
    // block setNetworkProbe and a probe may call it without deadlock. A replaced probe can
    // therefore still be running after the replacement has returned.
    NetworkProbe probe;
    {
        std::lock_guard<std::mutex> lock(g_probeMutex);
        probe = g_probe;
    }
    return probe ? probe() : desktopNetworkAvailable();
}

// Empty callbacks are not rejected here. The result is itself non-empty, and the exception comes
// only when it is called.
std::function<void()> chain(std::function<void()> first, std::function<void()> second) {
    return chain_functor{std::move(first), std::move(second)};
}

std::string getSha1Hash(const std::string& fileName) {
    std::vector<unsigned char> data;
    if (!engine::FileUtils::getInstance()->readFile(fileName, data)) {
        engine::logPrint(engine::LOG_ERROR, kTag, "SHA1: cannot read \"%s\"", fileName.c_str());
        return "";
    }
    unsigned char digest[20];
    sha1::calc(data.data(), data.size(), digest);
    // Twenty digest bytes give forty digits, plus one place for the terminating zero.
    char hex[41];
    sha1::toHexString(digest, hex);
    engine::logPrint(engine::LOG_DEBUG, kTag, "SHA1 %s", hex);
    return hex;
}

namespace fs {

bool deleteFile(const std::string& path) {
    engine::logPrint(engine::LOG_DEBUG, kTag, "TRY DELETE %s", path.c_str());
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling link still counts as existing and
    // gets removed.
    if (!stdfs::exists(stdfs::symlink_status(path, ec))) return true;
    engine::logPrint(engine::LOG_DEBUG, kTag, "DO DELETE %s", path.c_str());
    // Removes a single entry, not a tree: a folder that still has contents makes this return
    // false.
    return stdfs::remove(path, ec) && !ec;
}

bool copyDir(const std::string& source, const std::string& destination) {
    try {
        if (!stdfs::exists(source) || !stdfs::is_directory(source)) {
            std::cerr << "Source directory " << source << " does not exist or is not a directory." << std::endl;
            return false;
        }
        if (stdfs::exists(destination)) {
            std::cerr << "Destination directory " << destination << " already exists." << std::endl;
            return false;
        }
        // Creates one level only, so the parent of the destination must already exist.
        if (!stdfs::create_directory(destination)) {
            std::cerr << "Unable to create destination directory" << destination << std::endl;
            return false;
        }
    } catch (const stdfs::filesystem_error& e) {
        engine::logPrint(engine::LOG_ERROR, kTag, "COPY ERROR %s", e.what());
        std::cerr << e.what() << std::endl;
        return false;
    }
    std::error_code ec;
    stdfs::directory_iterator it(source, ec), end;
    if (ec) {
        std::cerr << ec.message() << std::endl;
        return false;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) {
            std::cerr << ec.message() << std::endl;
            break;
        }
        // Caught per entry, so one unreadable file does not end the copy. A failed sub-folder does
        // end it, and whatever was copied before stays in place.
        try {
            const stdfs::path target = stdfs::path(destination) / it->path().filename();
            // Links are not followed, so a link to an ancestor cannot make the copy endless.
            if (it->is_directory() && !it->is_symlink()) {
                if (!copyDir(it->path().string(), target.string())) return false;
            } else {
                // A link to a file is copied as that file's contents; a link to a folder makes
                // this throw and is reported and skipped.
                stdfs::copy_file(it->path(), target, stdfs::copy_options::none);
            }
        } catch (const stdfs::filesystem_error& e) {
            std::cerr << e.what() << std::endl;
        }
    }
    return true;
}

}  // namespace fs

}  // namespace vq
