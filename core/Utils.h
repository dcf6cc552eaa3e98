#pragma once
// Small shared tools: colour and geometry helpers, pixel-level texture makers, URL escaping,
// callback chaining, file deletion and folder copying, and the SHA-1 of a file.

#include <ifaddrs.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Color.h"
#include "engine/Geometry.h"

namespace engine {
class Image;
class Texture2D;
}  // namespace engine

// Two callbacks called one after the other.
struct chain_functor {
    std::function<void()> first;
    std::function<void()> second;
    // Calls first, then second; an empty one throws std::bad_function_call.
    void operator()() const;
};

// Runs `task` at once on the caller's thread and returns when it ends. An empty task throws
// std::bad_function_call.
void runBackgroundTask(const std::function<void()>& task);

namespace vq {

// Points add and subtract componentwise with the engine's own `+=` / `-=`; colours compare with
// the engine's `==` / `!=` (all four channels).

// Each channel divided (or multiplied) by `factor`, clamped to 0..255. A factor of 0 for `/`
// gives white-saturated channels (255) except those that are 0, which stay 0.
engine::Color4B operator/(const engine::Color4B& c, float factor);
engine::Color4B operator*(const engine::Color4B& c, float factor);

// True when both rectangles have the same width and height, wherever they are. Rectangles
// compare with the engine's `==`, which also compares the origins.
bool sameSize(const engine::Rect& a, const engine::Rect& b);

// (x, y) divided by the content scale factor, times 2 when the retina mode is on.
engine::Vec2 scaled(float x, float y);

// Degrees: atan2(a.x - b.x, a.y - b.y) * 180 / pi; 0 when a is straight above b, 90 when to its right.
float getAngle(const engine::Vec2& a, const engine::Vec2& b);
// p moved by `distance` towards `angle` degrees measured as `getAngle` measures them.
engine::Vec2 getPointByAngleAndDistance(const engine::Vec2& p, float angle, float distance);

// Red from bits 0..7, green 8..15, blue 16..23; the top byte is ignored.
engine::Color3B uint32colorToCCC3(uint32_t color);
// The inverse packing: red in bits 0..7, green 8..15, blue 16..23, top byte 0.
uint32_t color3B_DWORD(const engine::Color3B& color);

// In place: every pixel's red, green and blue become (channel + colour channel) / 2; alpha stays.
// `pixels` holds width * height RGBA pixels.
void tintPixels(unsigned char* pixels, int width, int height, const engine::Color3B& color);
// Tints the pixels (in place) and makes an RGBA8888 texture of them; the caller releases it.
// Null (logged) when the texture cannot be made.
engine::Texture2D* getColoredTexture(unsigned char* pixels, int width, int height, const engine::Color3B& color);

// The RGBA pixels (width * height * 4, top row first) of `image` cut to a circle whose centre is
// the image's centre and whose radius is half the smaller side, with a ring of `borderWidth`
// pixels in `borderColor` and a soft outer edge; outside is transparent. A border at least as
// wide as the radius gives a full disc of the border colour. Images of width or height 1 are
// copied opaque.
std::vector<unsigned char> makeRoundPixels(const engine::Image& image, int borderWidth, const engine::Color3B& borderColor);
// A new texture (RGBA8888) of `makeRoundPixels` for the image file; the caller releases it.
// Throws std::bad_alloc when the image cannot be loaded or the texture cannot be made.
engine::Texture2D* getRoundTexture(const std::string& file, int borderWidth, const engine::Color3B& borderColor);

// In place: each pixel's alpha becomes the smaller of its alpha and the mask image's alpha at the
// same column and row (0 outside the mask; 255 for a mask without alpha). Returns `pixels`; a
// mask that cannot be loaded (logged) leaves every alpha 0.
unsigned char* getIntersectedImageData(unsigned char* pixels, int width, int height, const std::string& maskFile);
// A texture (RGBA8888) of the masked pixels; the caller releases it; null (logged) on failure.
engine::Texture2D* getIntersectedTexture(unsigned char* pixels, int width, int height, const std::string& maskFile);
engine::Texture2D* getIntersectedTexture(const std::string& imageFile, const std::string& maskFile);

// Letters, digits and "-._~" stay; a space becomes "+"; every other byte "%XX" (upper case).
std::string urlEscape(const std::string& text);

// Network reachability: the answer of the network probe, by default `desktopNetworkAvailable`.
bool connectedToNetwork();
// Whether an interface that is up and running has an address (IPv4 or IPv6) that is not a
// loopback one; false (logged) when the interfaces cannot be read.
bool desktopNetworkAvailable();
// The same decision over a list of interfaces as getifaddrs gives it.
bool hasNetworkInterface(const ifaddrs* interfaces);
// Replaces the probe behind `connectedToNetwork` (tests); an empty one restores the desktop's
// answer. Returns the previous probe. Any thread.
using NetworkProbe = std::function<bool()>;
NetworkProbe setNetworkProbe(NetworkProbe probe);

// A callback that calls `first` then `second`; calling it with either empty throws
// std::bad_function_call.
std::function<void()> chain(std::function<void()> first, std::function<void()> second);

// The SHA-1 of the whole file (read through the engine's file utilities) as 40 lower-case
// hexadecimal digits, logged as "SHA1 %s"; empty (logged) when the file cannot be read.
std::string getSha1Hash(const std::string& fileName);

namespace fs {
// Logs "TRY DELETE %s"; true when the path does not exist; otherwise logs "DO DELETE %s" and
// returns whether the removal succeeded.
bool deleteFile(const std::string& path);
// Recursive copy of `source` into the new folder `destination` (which must not exist). Errors go
// to standard error; a failure of one file is reported and the copy goes on; false when the
// source is not a folder, the destination exists or cannot be made, or a sub-folder copy failed.
bool copyDir(const std::string& source, const std::string& destination);
}  // namespace fs

}  // namespace vq
