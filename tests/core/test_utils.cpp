// The shared utilities: colour and geometry helpers, texture pixel makers, URL escaping, callback
// chaining, network reachability, files, timers, hashes, the UTF-8 codec and the random helpers.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <thread>
#include <type_traits>

#include "FileReader.h"
#include "MathUtils.h"
#include "SHA256.h"
#include "Shared.h"
#include "StopWatch.h"
#include "TimestampTimer.h"
#include "Utf8.h"
#include "Utils.h"
#include "VisibleRect.h"
#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/SceneRunner.h"
#include "engine/Texture2D.h"
#include "testing/TestDriver.h"
#include "md5.h"
#include "sha1.h"
#include "support_core.h"

namespace stdfs = std::filesystem;
using engine::Color3B;
using engine::Color4B;
using engine::Rect;
using engine::Vec2;

namespace {

// Creates the parent folders first, because an ofstream makes no folders and would simply fail to
// open. Binary mode keeps the bytes as given. The unnamed stream closes at the end of the
// statement, so the content is on disk before a test reads it back.
void writeFile(const std::string& path, const std::string& bytes) {
    stdfs::create_directories(stdfs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A picture of w x h in one colour (RGBA or RGB).
engine::Image* solidImage(int w, int h, bool alpha, Color4B c) {
    const int bpp = alpha ? 4 : 3;
    // One factor is cast to size_t before the multiplication, so the product is not computed in
    // int. A 40 x 40 picture takes 6400 bytes with alpha and 4800 without.
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * bpp);
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
        px[i * bpp] = c.r;
        px[i * bpp + 1] = c.g;
        px[i * bpp + 2] = c.b;
        if (alpha) px[i * bpp + 3] = c.a;
    }
    // The caller owns the returned image and has to release it once. EXPECT is used here since an
    // ASSERT macro returns without a value and does not compile in a function that returns a
    // pointer.
    auto* image = new engine::Image();
    EXPECT_TRUE(image->initWithRawData(px.data(), px.size(), w, h, alpha));
    return image;
}

// Points at the red byte of pixel (x, y) in a tightly packed RGBA buffer; index 3 from there is
// alpha. With w = 40, pixel (20, 2) starts at (2 * 40 + 20) * 4 = 400. Nothing checks the range,
// and the pointer holds only while the vector is neither resized nor destroyed.
const unsigned char* at(const std::vector<unsigned char>& px, int w, int x, int y) {
    return &px[(static_cast<size_t>(y) * w + x) * 4];
}

}  // namespace

// ---- colours and geometry ---------------------------------------------------------------------

TEST(ColourOperators, ClampInsteadOfWrapping) {
    // The channels are chosen so that doubling overflows two of them (200 and 255), fits one (100)
    // and leaves one at zero.
    const Color4B c(200, 100, 0, 255);
    // The operators are called by their qualified names, so the vq overloads are surely the ones
    // tested. Fractions are cut off: 255 / 2 = 127.5 gives 127. In floating point 200 / 0 is
    // infinity, which has to end at 255, while 0 / 0 is not a number and has to end at 0.
    struct Case {
        const char* name;
        Color4B got, want;
    } cases[] = {
        {"times 2 saturates", vq::operator*(c, 2.0f), Color4B(255, 200, 0, 255)},
        {"divided by 0.5 saturates", vq::operator/(c, 0.5f), Color4B(255, 200, 0, 255)},
        {"halved", vq::operator/(c, 2.0f), Color4B(100, 50, 0, 127)},
        {"negative factor gives 0", vq::operator*(c, -1.0f), Color4B(0, 0, 0, 0)},
        {"divided by 0: full where not 0", vq::operator/(c, 0.0f), Color4B(255, 255, 0, 255)},
    };
    for (const Case& k : cases) EXPECT_EQ(k.want, k.got) << k.name;
}

TEST(RectEquality, EqualityIsHonestAndSameSizeIgnoresTheOrigin) {
    // b differs from a in its origin alone and c in its height alone, so the checks tell the two
    // kinds of comparison apart.
    const Rect a(0, 0, 10, 20), b(5, 5, 10, 20), c(0, 0, 10, 21);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(vq::sameSize(a, b));
    EXPECT_FALSE(vq::sameSize(a, c));
    EXPECT_TRUE(a == Rect(0, 0, 10, 20));
}

TEST(Geometry, AnglesAndPoints) {
    // The measured point comes first and the centre second. Zero degrees is straight up with y
    // growing upwards, and the angle grows clockwise, so a point to the left gives -90 and not
    // 270.
    EXPECT_NEAR(0.0f, vq::getAngle(Vec2(0, 10), Vec2(0, 0)), 1e-4);   // straight above
    EXPECT_NEAR(90.0f, vq::getAngle(Vec2(10, 0), Vec2(0, 0)), 1e-4);  // to the right
    EXPECT_NEAR(-90.0f, vq::getAngle(Vec2(-10, 0), Vec2(0, 0)), 1e-4);
    // The direction is the reverse of getAngle: seen from the result, the starting point lies at
    // the given angle. Angle 0 therefore moves down to (0, -10), and angle 90 moves left from (1,
    // 1) to (-9, 1). Code that joins the two helpers must keep this sign in mind.
    const Vec2 p = vq::getPointByAngleAndDistance(Vec2(0, 0), 0, 10);
    EXPECT_NEAR(0.0f, p.x, 1e-4);
    EXPECT_NEAR(-10.0f, p.y, 1e-4);
    const Vec2 q = vq::getPointByAngleAndDistance(Vec2(1, 1), 90, 10);
    EXPECT_NEAR(-9.0f, q.x, 1e-4);
    EXPECT_NEAR(1.0f, q.y, 1e-4);
}

TEST(Geometry, ColourWords) {
    // Red is the lowest byte of the word, then green, then blue. The top byte 0xFF is dropped on
    // the way in, and the way back leaves it at 0, so a word with alpha does not survive the round
    // trip.
    EXPECT_EQ(Color3B(0x11, 0x22, 0x33), vq::uint32colorToCCC3(0xFF332211u));
    EXPECT_EQ(0x332211u, vq::color3B_DWORD(Color3B(0x11, 0x22, 0x33)));
    EXPECT_EQ(Color3B(1, 2, 3), vq::uint32colorToCCC3(vq::color3B_DWORD(Color3B(1, 2, 3))));
}

TEST(TexturePixels, TintAveragesAndKeepsAlpha) {
    unsigned char px[8] = {0, 100, 255, 7, 1, 2, 3, 9};
    // The buffer is changed in place. Each colour channel becomes the integer mean of itself and
    // the tint: (0 + 255) / 2 = 127, (255 + 100) / 2 = 177, (3 + 100) / 2 = 51. The alpha bytes 7
    // and 9 stay.
    vq::tintPixels(px, 2, 1, Color3B(255, 0, 100));
    const unsigned char want[8] = {127, 50, 177, 7, 128, 1, 51, 9};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(want[i], px[i]) << i;
}

// ---- round pictures ---------------------------------------------------------------------------

TEST(RoundPixels, SquarePictureInsideRingOutside) {
    engine::Image* image = solidImage(40, 40, true, Color4B(200, 0, 0, 255));
    // The radius is 20 and the ring 4 wide, so the picture shows up to about 16 from the middle.
    // Pixel (20, 2) is about 18 away and falls in the ring; the corner is about 28 away and falls
    // outside.
    const auto px = vq::makeRoundPixels(*image, 4, Color3B(0, 0, 255));
    // The pixels are read after the release, so the result must not refer to the image's memory.
    image->release();
    // This has to be an ASSERT: with a shorter buffer the reads below would run past its end.
    ASSERT_EQ(40u * 40 * 4, px.size());
    const unsigned char* centre = at(px, 40, 20, 20);
    EXPECT_EQ(200, centre[0]);
    EXPECT_EQ(255, centre[3]);
    EXPECT_EQ(0, at(px, 40, 0, 0)[3]);  // the corner is outside the circle
    const unsigned char* ring = at(px, 40, 20, 2);  // in the ring, near the top edge
    EXPECT_EQ(255, ring[2]);
    EXPECT_EQ(0, ring[0]);
    // The ring's exact alpha is left open; it just has to be visible.
    EXPECT_GT(ring[3], 0);
}

TEST(RoundPixels, WidePictureIsCentredOnItsOwnRows) {
    // 60 x 20: the circle (radius 10) sits in the middle, rows centred with the height.
    engine::Image* image = solidImage(60, 20, false, Color4B(0, 200, 0, 255));
    // The source has three bytes per pixel, yet the result is read with four, so the output is
    // RGBA whatever the input format. A border of 0 means no ring.
    const auto px = vq::makeRoundPixels(*image, 0, Color3B(0, 0, 0));
    image->release();
    EXPECT_EQ(255, at(px, 60, 30, 10)[3]);
    EXPECT_EQ(200, at(px, 60, 30, 10)[1]);
    // Rows 1 and 18 add up to 19, the last row index, so they mirror each other when the circle is
    // centred between rows 9 and 10. A centre that is off by one row would give them different
    // alphas.
    EXPECT_EQ(at(px, 60, 30, 1)[3], at(px, 60, 30, 18)[3]);  // top and bottom rows mirror
    // Columns 5 and 55 are about 25 from the middle column, well beyond the radius of 10.
    EXPECT_EQ(0, at(px, 60, 5, 10)[3]);                     // left of the circle
    EXPECT_EQ(0, at(px, 60, 55, 10)[3]);
}

TEST(RoundPixels, BorderAsWideAsTheRadiusGivesADiscOfTheBorderColour) {
    // The radius is 10, so these widths are exactly the radius, one more, and far more. A width
    // beyond the radius must behave like the radius itself and not turn the inner circle negative.
    for (int border : {10, 11, 1000}) {
        engine::Image* image = solidImage(20, 20, true, Color4B(200, 0, 0, 255));
        const auto px = vq::makeRoundPixels(*image, border, Color3B(0, 0, 255));
        image->release();
        const unsigned char* centre = at(px, 20, 10, 10);
        // The picture is pure red and the border pure blue, so no red at the centre proves that
        // the picture is fully covered.
        EXPECT_EQ(0, centre[0]) << border;
        EXPECT_EQ(255, centre[2]) << border;
        EXPECT_EQ(255, centre[3]) << border;
        EXPECT_EQ(0, at(px, 20, 0, 0)[3]) << border;
    }
}

TEST(RoundPixels, ThinPicturesAreCopiedOpaque) {
    engine::Image* image = solidImage(1, 5, true, Color4B(9, 8, 7, 10));
    // Half of a width of 1 leaves no usable radius, so no circle is cut. The colours come through,
    // alpha 10 is raised to 255 and the requested border is ignored.
    const auto px = vq::makeRoundPixels(*image, 2, Color3B(0, 0, 255));
    image->release();
    ASSERT_EQ(20u, px.size());
    for (int y = 0; y < 5; ++y) {
        EXPECT_EQ(9, at(px, 1, 0, y)[0]);
        EXPECT_EQ(255, at(px, 1, 0, y)[3]);
    }
}

// ---- file-based helpers -------------------------------------------------------------------------

class UtilsFiles : public coretest::CoreFixture {};

TEST_F(UtilsFiles, MaskWithoutAlphaIsReadAtThreeBytesPerPixel) {
    // A 4 x 2 RGB mask: inside it every alpha stays; outside it becomes 0.
    engine::Image* mask = solidImage(4, 2, false, Color4B(10, 20, 30, 255));
    ASSERT_TRUE(mask->saveToFile(assetRoot + "/mask_rgb.png", true));
    mask->release();
    // The picture is larger than the mask in both directions, so pixels right of it and below it
    // are tested. Each byte starts at 200, including alpha.
    std::vector<unsigned char> px(6 * 3 * 4, 200);
    // The mask is named relative to the asset root it was saved in, and px is changed in place. An
    // RGB mask row is 4 * 3 = 12 bytes; stepping by four would read the wrong pixels. The mask
    // colours are all below 200, so one taken for an alpha would show as a lowered value.
    vq::getIntersectedImageData(px.data(), 6, 3, "mask_rgb.png");
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ((x < 4 && y < 2) ? 200 : 0, at(px, 6, x, y)[3]) << x << "," << y;
    EXPECT_EQ(200, at(px, 6, 0, 0)[0]);  // colours untouched
}

TEST_F(UtilsFiles, MaskWithAlphaTakesTheSmallerAlpha) {
    engine::Image* mask = solidImage(3, 3, true, Color4B(0, 0, 0, 90));
    ASSERT_TRUE(mask->saveToFile(assetRoot + "/mask_rgba.png"));
    mask->release();
    std::vector<unsigned char> px(3 * 3 * 4, 200);
    // Byte 3 is the alpha of pixel (0, 0). The result is the smaller of the two alphas: min(40,
    // 90) = 40 here and min(200, 90) = 90 elsewhere.
    px[3] = 40;  // already below the mask
    vq::getIntersectedImageData(px.data(), 3, 3, "mask_rgba.png");
    EXPECT_EQ(40, at(px, 3, 0, 0)[3]);
    EXPECT_EQ(90, at(px, 3, 2, 2)[3]);
}

TEST_F(UtilsFiles, MissingMaskClearsAlphaAndRoundTextureThrows) {
    std::vector<unsigned char> px(4 * 4, 200);
    // A mask that cannot be loaded acts like a mask of no size: each pixel counts as outside and
    // becomes transparent, with no error reported.
    vq::getIntersectedImageData(px.data(), 2, 2, "no_such_mask.png");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(0, px[i * 4 + 3]);
    // The missing picture surfaces as std::bad_alloc, so a caller has to catch that type or its
    // base std::exception.
    EXPECT_THROW(vq::getRoundTexture("no_such_picture.png", 2, Color3B(0, 0, 0)), std::bad_alloc);
}

TEST_F(UtilsFiles, Sha1OfAFile) {
    writeFile(assetRoot + "/abc.txt", "abc");
    // The file holds exactly three bytes with no line end, so its digest equals the one for the
    // string "abc" in the Sha1 vectors.
    EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", vq::getSha1Hash("abc.txt"));
    // An unreadable file gives an empty string. That cannot be mistaken for an empty file, whose
    // digest still has 40 digits.
    EXPECT_EQ("", vq::getSha1Hash("missing.txt"));
}

TEST_F(UtilsFiles, DeleteFile) {
    const std::string path = assetRoot + "/gone.txt";
    // A missing file counts as success, since the wanted state is already reached. Deleting twice
    // is therefore fine.
    EXPECT_TRUE(vq::fs::deleteFile(path));  // nothing there
    writeFile(path, "x");
    EXPECT_TRUE(vq::fs::deleteFile(path));
    EXPECT_FALSE(stdfs::exists(path));
    stdfs::create_directories(assetRoot + "/full/dir");
    EXPECT_FALSE(vq::fs::deleteFile(assetRoot + "/full"));  // a folder with content is not removed
}

TEST_F(UtilsFiles, CopyDir) {
    const std::string src = assetRoot + "/src", dst = assetRoot + "/dst";
    // The tree has a file at the top, a file one level down and a folder without files, so a copy
    // that skips subfolders or empty folders is noticed.
    writeFile(src + "/a.txt", "A");
    writeFile(src + "/sub/b.txt", "B");
    stdfs::create_directories(src + "/empty");
    ASSERT_TRUE(vq::fs::copyDir(src, dst));
    std::ifstream b(dst + "/sub/b.txt");
    std::string text;
    b >> text;
    EXPECT_EQ("B", text);
    EXPECT_TRUE(stdfs::exists(dst + "/a.txt"));
    EXPECT_TRUE(stdfs::is_directory(dst + "/empty"));
    // An existing destination is refused and not merged into, so a caller that wants to replace a
    // folder has to remove it first.
    EXPECT_FALSE(vq::fs::copyDir(src, dst));                      // destination exists
    EXPECT_FALSE(vq::fs::copyDir(assetRoot + "/nothing", dst + "2"));  // no source
    EXPECT_FALSE(vq::fs::copyDir(src + "/a.txt", dst + "3"));         // not a folder
    // The refused copy must not leave an empty destination behind, as that would block a later
    // attempt under the same name.
    EXPECT_FALSE(stdfs::exists(dst + "2"));
}

TEST_F(UtilsFiles, FileReaderPlainFileAndAsset) {
    writeFile(assetRoot + "/data/bytes.bin", "0123456789");
    // The same steps run with an absolute path and with a path relative to the asset root, so both
    // ways of opening must give the same positions and results.
    for (const std::string& path : {assetRoot + "/data/bytes.bin", std::string("data/bytes.bin")}) {
        SCOPED_TRACE(path);
        vq::FileReader r(path);
        ASSERT_TRUE(r.isOpen());
        char buf[16] = {};
        EXPECT_EQ(4u, r.read(buf, 4));
        EXPECT_EQ("0123", std::string(buf, 4));
        EXPECT_EQ(4, r.tellg());
        // The second argument picks the base: 0 is the start, 1 the current position, 2 the end.
        // Here 4 + 2 = 6; below, -3 from the end of the ten bytes is position 7, which leaves
        // "789".
        r.seekg(2, 1);
        EXPECT_EQ(6, r.tellg());
        r.seekg(-3, 2);
        // A request for 16 bytes with 3 left is a short read and not an error. The returned count
        // is the number of valid bytes in buf, and the reader adds no terminator that could be
        // relied on.
        EXPECT_EQ(3u, r.read(buf, 16));
        EXPECT_EQ("789", std::string(buf, 3));
        EXPECT_EQ(0u, r.read(buf, 16));
        EXPECT_TRUE(r.eof());
        // Seeking must work again after the end was reached, so one reader can go over a file more
        // than once.
        r.seekg(1, 0);
        EXPECT_EQ(1, r.tellg());
        r.seekToEnd();
        EXPECT_EQ(10, r.tellg());
        r.close();
        EXPECT_FALSE(r.isOpen());
        // A closed reader may still be asked to read; it gives 0 bytes.
        EXPECT_EQ(0u, r.read(buf, 4));
    }
}

TEST_F(UtilsFiles, FileReaderMissingFileReportsByResults) {
    // The constructor does not throw, so callers have to look at isOpen or at the results. A
    // position of -1 marks the failure, and eof is true so that a loop reading until the end stops
    // at once.
    vq::FileReader r("no/such/file.bin");
    EXPECT_FALSE(r.isOpen());
    char buf[4];
    EXPECT_EQ(0u, r.read(buf, 4));
    EXPECT_EQ(-1, r.tellg());
    EXPECT_TRUE(r.eof());
    r.seekg(3, 0);  // harmless
}

TEST_F(UtilsFiles, VisibleRectFollowsTheView) {
    // The view's own rectangle is the reference, so the test holds for whatever size the driver
    // uses. Y grows upwards: the top points take getMaxY and the bottom ones getMinY.
    const Rect r = driver->view()->getVisibleRect();
    EXPECT_EQ(r, VisibleRect::getVisibleRect());
    EXPECT_EQ(Vec2(r.getMidX(), r.getMidY()), VisibleRect::center());
    EXPECT_EQ(Vec2(r.getMinX(), r.getMaxY()), VisibleRect::leftTop());
    EXPECT_EQ(Vec2(r.getMaxX(), r.getMinY()), VisibleRect::rightBottom());
    EXPECT_EQ(Vec2(r.getMidX(), r.getMaxY()), VisibleRect::top());
    EXPECT_EQ(Vec2(r.getMinX(), r.getMidY()), VisibleRect::left());
}

// ---- texts and callbacks ------------------------------------------------------------------------

TEST(UrlEscape, Table) {
    // Escaping works on single bytes with upper-case hex digits, and a space becomes a plus sign,
    // as in form data. The byte E9 can be negative as a plain char, so it has to be treated as
    // unsigned to give two digits. The zero byte needs the constructor with a length, because a
    // literal would end there.
    const std::pair<std::string, std::string> cases[] = {
        {"a b", "a+b"},
        {"&", "%26"},
        {"\xE9", "%E9"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"/?=", "%2F%3F%3D"},
        {std::string("\0", 1), "%00"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.second, vq::urlEscape(c.first)) << c.first;
}

TEST(Callbacks, ChainCallsInOrderAndRefusesEmptyParts) {
    std::string order;
    // The trailing parentheses run the function that chain returns; both parts have run when the
    // call comes back.
    vq::chain([&] { order += "1"; }, [&] { order += "2"; })();
    EXPECT_EQ("12", order);
    // The building and the calling sit in one expression, so the exception may come from either
    // step. An empty part is an error in both positions and is not skipped.
    EXPECT_THROW(vq::chain(nullptr, [] {})(), std::bad_function_call);
    EXPECT_THROW(vq::chain([] {}, nullptr)(), std::bad_function_call);
    std::thread::id ranOn;
    // The task runs on the calling thread and has finished on return, which is why ranOn can be
    // read right away without a lock.
    runBackgroundTask([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(std::this_thread::get_id(), ranOn);
    EXPECT_THROW(runBackgroundTask(nullptr), std::bad_function_call);
}

// ---- network reachability ---------------------------------------------------------------------

// One interface entry as getifaddrs lists it.
struct Interface {
    const char* name;
    unsigned flags;
    int family;  // AF_INET, AF_INET6, or 0 for an entry without an address
    const char* address;
};

// Builds the linked list that getifaddrs would give and hands it to hasNetworkInterface, so the
// decision is tested without the machine's real interfaces. Both vectors get their full size
// first, because the entries point into them and growth would move the elements. They own the
// memory, so freeifaddrs must not be called on this list.
bool decide(const std::vector<Interface>& list) {
    std::vector<ifaddrs> entries(list.size());
    std::vector<sockaddr_storage> addresses(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        ifaddrs& e = entries[i];
        // Clearing the entry leaves ifa_addr null, and family 0 keeps it so: that is the entry
        // without an address.
        e = ifaddrs();
        e.ifa_name = const_cast<char*>(list[i].name);
        e.ifa_flags = list[i].flags;
        // The last entry gets a null link, which ends the walk.
        e.ifa_next = i + 1 < list.size() ? &entries[i + 1] : nullptr;
        sockaddr_storage& storage = addresses[i];
        storage = sockaddr_storage();
        if (list[i].family == AF_INET) {
            auto* in = reinterpret_cast<sockaddr_in*>(&storage);
            in->sin_family = AF_INET;
            // inet_pton returns 1 for a well-formed address, so a typing error in the table fails
            // here and not as a puzzling result later. sockaddr_storage is large enough and
            // aligned for both address kinds.
            EXPECT_EQ(1, inet_pton(AF_INET, list[i].address, &in->sin_addr));
            e.ifa_addr = reinterpret_cast<sockaddr*>(&storage);
        } else if (list[i].family == AF_INET6) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
            in6->sin6_family = AF_INET6;
            EXPECT_EQ(1, inet_pton(AF_INET6, list[i].address, &in6->sin6_addr));
            e.ifa_addr = reinterpret_cast<sockaddr*>(&storage);
        }
    }
    // An empty vector has no first element to point at, so the empty list is passed as a null
    // pointer.
    return vq::hasNetworkInterface(entries.empty() ? nullptr : &entries[0]);
}

TEST(Network, AnInterfaceThatIsUpWithAnAddressBeyondLoopbackCounts) {
    // An interface has to be both enabled and running. The cable case without IFF_RUNNING and the
    // one with no flags at all must each fail.
    const unsigned up = IFF_UP | IFF_RUNNING;
    const Interface lo4{"lo", up | IFF_LOOPBACK, AF_INET, "127.0.0.1"};
    const Interface lo6{"lo", up | IFF_LOOPBACK, AF_INET6, "::1"};
    const struct {
        const char* name;
        std::vector<Interface> list;
        bool connected;
    } cases[] = {
        {"nothing", {}, false},
        {"loopback only", {lo4, lo6}, false},
        {"a cable with IPv4", {lo4, {"eth0", up, AF_INET, "192.0.2.2"}}, true},
        {"IPv6 only", {lo6, {"eth0", up, AF_INET6, "fd00::2"}}, true},
        {"administratively down", {lo4, {"eth0", 0, AF_INET, "192.0.2.2"}}, false},
        {"up without a carrier", {lo4, {"eth0", IFF_UP, AF_INET, "192.0.2.2"}}, false},
        {"up without an address", {lo4, {"eth0", up, 0, nullptr}}, false},
        {"a loopback address on another interface", {{"dummy0", up, AF_INET, "127.0.0.2"}}, false},
        {"the last of several", {lo4, {"eth0", 0, AF_INET, "192.0.2.2"}, {"wlan0", up, AF_INET, "10.1.2.3"}}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.connected, decide(c.list)) << c.name;
}

TEST(Network, TheProbeCanBeReplacedAndRestored) {
    // The real answer depends on the machine, so it is taken as the reference. The probe then
    // returns the opposite, which makes the replacement visible with or without a network.
    const bool desktop = vq::desktopNetworkAvailable();
    EXPECT_EQ(desktop, vq::connectedToNetwork());
    int asked = 0;
    // The result tells whether a probe was set before: false now, true at the second call. The
    // lambda holds a reference to the local counter, so it has to be removed before the test ends.
    EXPECT_FALSE(vq::setNetworkProbe([&] { return ++asked, !desktop; }));
    EXPECT_EQ(!desktop, vq::connectedToNetwork());
    EXPECT_EQ(1, asked);
    EXPECT_TRUE(vq::setNetworkProbe(nullptr));
    EXPECT_EQ(desktop, vq::connectedToNetwork());
    // The count is still 1, so the removed probe was not asked again.
    EXPECT_EQ(1, asked);
}

// ---- timers ---------------------------------------------------------------------------------------

TEST(TimestampTimerTest, NamedTimers) {
    // The map of timers is static and shared by the whole process, so leftovers from other code
    // are removed first.
    vq::TimestampTimer::timers.clear();
    EXPECT_EQ(0, vq::TimestampTimer::getTimer("none", false));
    // The start is written five seconds into the past, which spares the test a real wait.
    vq::TimestampTimer::timers["t"] = vq::TimestampTimer::getCurrentTimestamp() - 5;
    // Setting a running timer again must not restart it; otherwise the next reading would fall
    // from 5 to about 0.
    vq::TimestampTimer::setTimer("t");  // keeps its start
    const int seconds = vq::TimestampTimer::getTimer("t", false);
    EXPECT_GE(seconds, 5);
    // The margin of two seconds allows for a second boundary and a slow machine.
    EXPECT_LE(seconds, 7);
    EXPECT_GE(vq::TimestampTimer::getTimer("t", true), 5);  // read, then removed
    EXPECT_EQ(0, vq::TimestampTimer::getTimer("t", false));
    vq::TimestampTimer::setTimer("u");
    EXPECT_LE(vq::TimestampTimer::getTimer("u", true), 1);
    EXPECT_EQ(3, vq::TimestampTimer::getDiff(vq::TimestampTimer::getCurrentTimestamp() - 3));
}

TEST(StopWatchTest, MonotonicSixtyFourBitMilliseconds) {
    // decltype does not evaluate its operand, so no watch is made here. In signed 32 bits a count
    // of milliseconds would overflow after about 24.8 days.
    static_assert(std::is_same<decltype(vq::StopWatch().getTime()), int64_t>::value, "64-bit result");
    vq::StopWatch w;
    w.start();
    const int64_t first = w.getTime();
    EXPECT_GE(first, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int64_t second = w.getTime();
    // sleep_for waits at least the given time, so only a lower bound is certain; a busy machine
    // may take longer.
    EXPECT_GE(second, 20);
    EXPECT_GE(second, first);
    // A second start begins the measurement anew, so the reading may not exceed the earlier one.
    w.start();
    EXPECT_LT(w.getTime(), second + 1);
}

// ---- hashes ---------------------------------------------------------------------------------------

namespace {
// These are 56 bytes, or 448 bits. With the marker byte and the eight length bytes that makes 65,
// one more than a block holds, so the padding needs a second block.
const std::string k448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
std::string sha1Hex(const std::string& s) {
    unsigned char d[20];
    sha1::calc(s.data(), s.size(), d);
    // Forty digits and a terminator. The conversion to std::string stops at the zero, so
    // toHexString has to write it.
    char hex[41];
    sha1::toHexString(d, hex);
    return hex;
}
}  // namespace

TEST(Sha1, TestVectors) {
    // One million and 64 are both multiples of the 64-byte block, so no bytes are left over and
    // the padding gets a block of its own. The empty input is the same case with no full block
    // before it.
    const std::pair<std::string, const char*> cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {k448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {std::string(64, 'x'), "bb2fa3ee7afb9f54c6dfb5d021f14b1ffe40c163"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.second, sha1Hex(c.first)) << c.first.size() << " bytes";
}

TEST(Sha1, LengthFieldKeepsAllSixtyFourBits) {
    // 512 MiB is 2^32 bits: a 32-bit length field would hold 0.
    struct Case {
        uint64_t bytes;
        // The length in bits as eight bytes, highest first. For 0x123456783 bytes, times 8 is
        // 0x91A2B3C18, which gives 09 1A 2B 3C 18 after three zero bytes.
        unsigned char field[8];
    } cases[] = {
        {uint64_t(1) << 29, {0, 0, 0, 1, 0, 0, 0, 0}},
        {0x123456783ull, {0, 0, 0, 9, 0x1A, 0x2B, 0x3C, 0x18}},
        {3, {0, 0, 0, 0, 0, 0, 0, 24}},
    };
    for (const Case& c : cases) {
        unsigned char out[128];
        const unsigned char rest[3] = {'a', 'b', 'c'};
        // The bytes left over after the full blocks: 0, 3 and 3 in these cases. The ASSERT below
        // protects rest, which has just three.
        const size_t restLen = static_cast<size_t>(c.bytes % 64);
        ASSERT_LE(restLen, 3u);
        // Padding needs nothing but the leftover bytes and the total count, so huge lengths are
        // tested without hashing huge inputs.
        const size_t n = sha1::detail::finalBlocks(rest, restLen, c.bytes, out);
        ASSERT_EQ(64u, n);
        // The marker follows the leftover bytes directly, and the length fills the last eight
        // bytes of the block, from index 56.
        EXPECT_EQ(0x80, out[restLen]);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(c.field[i], out[56 + i]) << c.bytes << " byte " << i;
    }
    unsigned char out[128];
    // 56 leftover bytes no longer fit beside the marker and the length, so two blocks come back
    // and the length moves to bytes 120 to 127. The output buffer must therefore hold 128 bytes.
    EXPECT_EQ(128u, sha1::detail::finalBlocks(reinterpret_cast<const unsigned char*>(k448.data()), 56, 56, out));
    EXPECT_EQ(0x80, out[56]);
    EXPECT_EQ(0x01, out[126]);  // 448 bits = 0x1C0
    EXPECT_EQ(0xC0, out[127]);
}

TEST(Sha256Test, VectorsAndIncrementalUse) {
    SHA256 h;
    // Calling the object hashes one whole input from a fresh state, so the same object serves four
    // inputs in a row.
    EXPECT_EQ("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", h(""));
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", h("abc"));
    EXPECT_EQ("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1", h(k448));
    const std::string million(1000000, 'a');
    EXPECT_EQ("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0", h(million));

    // Fed in uneven pieces, with a digest read in the middle that must not disturb the state.
    h.reset();
    h.add("a", 1);
    EXPECT_EQ("ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb", h.getHash());
    h.add("bc", 2);
    // The digest of "abc" appears although a digest was taken after "a", so getHash must do its
    // padding on a copy or restore the state.
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", h.getHash());
    h.reset();
    // The 56 bytes go in as eight pieces of 7. The min keeps the last piece inside the string
    // should its length stop being a multiple of 7.
    for (size_t i = 0; i < k448.size(); i += 7) h.add(k448.data() + i, std::min<size_t>(7, k448.size() - i));
    unsigned char raw[32];
    // This overload writes the 32 raw bytes; the first and last match 24 and c1 in the hex digest
    // of k448 above.
    h.getHash(raw);
    EXPECT_EQ(0x24, raw[0]);
    EXPECT_EQ(0xc1, raw[31]);
}

TEST(Md5, Rfc1321Vectors) {
    // The last input has 80 characters and so goes beyond one 64-byte block; the others fit in
    // one.
    const std::pair<std::string, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.second, md5(c.first)) << c.first;
}

// ---- UTF-8 ----------------------------------------------------------------------------------------

TEST(Utf8, DecodesValidText) {
    // False asks for strict decoding. The bytes C3 A9 give (3 << 6) + 0x29 = 0xE9, one wide
    // character.
    EXPECT_EQ(std::wstring(L"a\u00e9\u20ac"), decode("a\xC3\xA9\xE2\x82\xAC", false));
    // One wchar_t takes the whole code point, so these tests need a 32-bit wchar_t, not surrogate
    // pairs.
    EXPECT_EQ(std::wstring(1, static_cast<wchar_t>(0x1F600)), decode("\xF0\x9F\x98\x80", false));
    EXPECT_EQ(std::wstring(1, static_cast<wchar_t>(0x10FFFF)), decode("\xF4\x8F\xBF\xBF", false));
    // U+FFFD written out properly in the input is ordinary text and must not be taken for a
    // decoding error.
    EXPECT_EQ(std::wstring(1, static_cast<wchar_t>(0xFFFD)), decode("\xEF\xBF\xBD", false));
}

TEST(Utf8, RefusesMalformedSequences) {
    struct Case {
        const char* name;
        // Some literals are split in two because a hex escape takes in the hex digits that follow:
        // "\xC3A" would be one escape.
        std::string bytes;
        // The question marks show where decoding resumes. C0, C1 and F5 cannot start a character,
        // so they and the bytes after them are refused singly. A sequence with a valid lead that
        // is overlong, a surrogate or too large gives one mark as a whole. A byte that breaks a
        // sequence is read again, so "A" after C3 survives.
        std::wstring lenient;
    } cases[] = {
        {"overlong two-byte", "\xC0\x80", L"??"},
        {"overlong slash", "\xC1\xAF", L"??"},
        {"overlong three-byte", "\xE0\x80\xAF", L"?"},
        {"overlong four-byte", "\xF0\x80\x80\xAF", L"?"},
        {"surrogate", "\xED\xA0\x80", L"?"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", L"?"},
        {"lead F5", "\xF5\x80\x80\x80", L"????"},
        {"bad continuation", "\xC3" "A", L"?A"},
        {"bad second continuation", "\xE2\x82" "x", L"?x"},
        {"stray continuation", "a\x80" "b", L"a?b"},
        {"cut off at the end", "ab\xC3", L"ab?"},
        {"cut off three-byte", "\xE2\x82", L"?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.lenient, decode(c.bytes, true)) << c.name;
        // A plain try block is used because the message is checked as well as the type.
        try {
            decode(c.bytes, false);
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ("Can't decode", e.what()) << c.name;
        }
    }
}

TEST(Utf8, EncodesEveryLength) {
    EXPECT_EQ("\xC3\xA9", encode(std::wstring(1, 233)));
    // Values around the length limits: 0x7FF is the last with two bytes, 0x800 the first with
    // three, and so on up to 31 bits in six bytes. The encoder thus takes values above 0x10FFFF
    // that decode refuses, so those do not make the round trip.
    const std::pair<uint32_t, size_t> cases[] = {{0x41, 1},      {0x7FF, 2},       {0x800, 3},        {0xFFFF, 3},
                                                 {0x10000, 4},   {0x1FFFFF, 4},    {0x200000, 5},     {0x3FFFFFF, 5},
                                                 {0x4000000, 6}, {0x7FFFFFFF, 6}};
    for (const auto& c : cases) EXPECT_EQ(c.second, encode(std::wstring(1, static_cast<wchar_t>(c.first))).size()) << c.first;
    // The text mixes characters of one, two, three and four bytes, so the round trip covers each
    // valid length.
    const std::wstring text = L"Gr\u00fc\u00dfe \u20ac \U0001F3B5";
    EXPECT_EQ(text, decode(encode(text), false));
}

// ---- random helpers -------------------------------------------------------------------------------

TEST(Random, RangesIncludeBothEndsAndEmptyRangesAreSafe) {
    // A fixed seed makes the draws repeatable.
    Math::Seed(7);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int v = Math::RandomRange(3, 6);
        ASSERT_GE(v, 3);
        ASSERT_LE(v, 6);
        seen.insert(v);
    }
    // Exactly four distinct values, 3 to 6, so both ends can be drawn. With 2000 draws, missing
    // one by chance is practically impossible.
    EXPECT_EQ(4u, seen.size());
    EXPECT_EQ(5, Math::RandomRange(5, 5));
    // Swapped bounds still give a value between them.
    const int r = Math::RandomRange(9, 2);
    EXPECT_GE(r, 2);
    EXPECT_LE(r, 9);
    std::set<bool> bools;
    for (int i = 0; i < 200; ++i) {
        const float f = Math::RandomRangeF(1.0f, 2.0f);
        ASSERT_GE(f, 1.0f);
        ASSERT_LE(f, 2.0f);
        EXPECT_NEAR(0.0f, std::fmod(std::round((f - 1.0f) * 100.0f), 1.0f), 1e-4);
        bools.insert(Math::RandomBool());
    }
    EXPECT_EQ(2u, bools.size());
    // Unlike RandomRange, the upper bound is left out here: rand(3, 5) gives 3 or 4. Equal bounds
    // are a special case and give that value.
    EXPECT_EQ(4, vq::Shared::rand(4, 4));
    for (int i = 0; i < 50; ++i) {
        const int v = vq::Shared::rand(3, 5);
        EXPECT_TRUE(v == 3 || v == 4) << v;
    }
}

TEST_F(UtilsFiles, ScaledFollowsTheContentScaleFactor) {
    EXPECT_EQ(Vec2(10, 20), vq::scaled(10, 20));
    // The lengths are divided by the factor: 10 / 2 = 5 and 20 / 2 = 10. It is set back to 1
    // afterwards so that the doubled scale does not stay on the runner.
    driver->runner()->setContentScaleFactor(2.0f);
    EXPECT_EQ(Vec2(5, 10), vq::scaled(10, 20));
    driver->runner()->setContentScaleFactor(1.0f);
}

// ---- textures (with a GL context) -----------------------------------------------------------------

TEST(UtilsTextures, MakersGiveTexturesOfThePictureSize) {
    engine::testing::TestDriver::Options o;
    o.gl = true;
    engine::testing::TestDriver driver(o);
    // Without a display there is no context to make textures in, so the test is skipped rather
    // than failed.
    if (!driver.hasGL()) GTEST_SKIP() << "no EGL display";
    // mkdtemp writes the final name over the X letters, so this must be a writable array and not a
    // pointer to a literal.
    char templ[] = "/tmp/vq-utils-tex-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(templ));
    const std::string root = templ;
    ASSERT_TRUE(engine::FileUtils::getInstance()->setAssetRoot(root));
    // Width and height differ, so swapping them would be noticed.
    engine::Image* picture = solidImage(32, 24, true, Color4B(10, 200, 30, 255));
    ASSERT_TRUE(picture->saveToFile(root + "/picture.png"));
    picture->release();
    engine::Image* mask = solidImage(16, 16, false, Color4B(0, 0, 0, 255));
    ASSERT_TRUE(mask->saveToFile(root + "/mask.png", true));
    mask->release();

    // The caller owns the returned texture and releases it while the driver, and with it the GL
    // context, still exists.
    engine::Texture2D* round = vq::getRoundTexture("picture.png", 3, Color3B(255, 255, 255));
    ASSERT_NE(nullptr, round);
    EXPECT_EQ(32, round->getPixelsWide());
    EXPECT_EQ(24, round->getPixelsHigh());
    round->release();

    engine::Texture2D* masked = vq::getIntersectedTexture("picture.png", "mask.png");
    ASSERT_NE(nullptr, masked);
    // The mask is just 16 wide, yet the result keeps the picture's width of 32.
    EXPECT_EQ(32, masked->getPixelsWide());
    masked->release();
    // A missing picture gives a null pointer here, whereas getRoundTexture throws.
    EXPECT_EQ(nullptr, vq::getIntersectedTexture("missing.png", "mask.png"));

    std::vector<unsigned char> px(4 * 4 * 4, 100);
    engine::Texture2D* coloured = vq::getColoredTexture(px.data(), 4, 4, Color3B(200, 0, 0));
    ASSERT_NE(nullptr, coloured);
    // The tint is applied to the caller's own buffer: (100 + 200) / 2 = 150. Code that needs the
    // original pixels afterwards must copy them first.
    EXPECT_EQ(150, px[0]);
    coloured->release();
    std::error_code ec;
    // The overload with an error code does not throw, so a failed clean-up does not fail the test.
    stdfs::remove_all(root, ec);
}
