// Picture decoding and encoding: PNG (RGBA, RGB, grey, grey+alpha, palette, 16-bit), JPEG, WebP,
// and the save round trip. No GL needed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Ref.h"

using namespace engine;

namespace {

// Encodes a picture in memory with libpng's simplified interface. The colormap and its entry count
// matter for the palette formats alone; for the others they stay null and 0.
std::vector<unsigned char> writePNG(int w, int h, png_uint_32 format, const void* pixels, const void* colormap = nullptr,
                                    int colormapEntries = 0) {
    png_image image;
    // libpng requires the structure to be zeroed and its version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = format;
    image.colormap_entries = static_cast<png_uint_32>(colormapEntries);
    png_alloc_size_t size = 0;
    // With no buffer this call just reports the size needed. The 0 after the size keeps linear
    // input at 16 bits in the file, which the 16-bit case depends on, and the later 0 means
    // tightly packed rows.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, colormap));
    std::vector<unsigned char> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, colormap));
    // The second call stores the number of bytes written in size, so the vector is cut to match.
    out.resize(size);
    return out;
}

// Builds a one-channel JPEG directly with libjpeg, every pixel the same grey, to test how the
// decoder widens a single channel.
std::vector<unsigned char> writeGreyJPEG(int w, int h, unsigned char value) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The error handler must be in place before the compressor is created, because creation itself
    // may report errors.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // Given a null buffer and size 0, libjpeg allocates the memory itself, and the caller has to
    // free it.
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    // The defaults are derived from the input colour space, so that has to be set first.
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(w), value);
    // jpeg_write_scanlines advances next_scanline, which ends the loop. The same row is written
    // each time.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The buffer and its size are final once compression has finished. The bytes are copied out
    // before the memory is freed.
    std::vector<unsigned char> out(mem, mem + size);
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return out;
}

// Rows are stored from the top without padding, at 4 bytes a pixel with alpha and 3 without. In a
// 1 x 2 RGB picture, pixel (0, 1) starts at byte (1 * 1 + 0) * 3 = 3.
const unsigned char* px(const Image& img, int x, int y) {
    return img.getData() + (static_cast<size_t>(y) * img.getWidth() + x) * (img.hasAlpha() ? 4 : 3);
}

class ImageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folders.
        dir = std::filesystem::temp_directory_path() / ("vq-image-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a failed clean-up does not fail the
        // test.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
};

TEST_F(ImageTest, PngForms) {
    // 2 x 1 pictures in each stored form; decoded as 8-bit RGB(A), top row first.
    const unsigned char rgba[] = {255, 0, 0, 128, 0, 0, 255, 255};
    const unsigned char rgb[] = {10, 20, 30, 200, 210, 220};
    const unsigned char grey[] = {0, 200};
    const unsigned char greyAlpha[] = {100, 50, 200, 255};
    const unsigned char palette[] = {0, 1};
    const unsigned char colormapRGB[] = {255, 255, 0, 0, 128, 255};
    const unsigned char colormapRGBA[] = {255, 255, 0, 255, 0, 128, 255, 0};
    // Linear 16-bit samples are converted to a curve on the way to 8 bits. The extremes avoid that
    // question: 65535 becomes 255 and 0 stays 0.
    const png_uint_16 linear[] = {65535, 65535, 65535, 0, 0, 0};
    // The expected bytes also show that colours are not multiplied by alpha: red 255 at alpha 128
    // stays 255, where a premultiplied picture would hold 128.
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        bool alpha;
        std::vector<unsigned char> expected;  // both pixels
    };
    const Case cases[] = {
        {"rgba", writePNG(2, 1, PNG_FORMAT_RGBA, rgba), true, {255, 0, 0, 128, 0, 0, 255, 255}},
        {"rgb", writePNG(2, 1, PNG_FORMAT_RGB, rgb), false, {10, 20, 30, 200, 210, 220}},
        {"grey", writePNG(2, 1, PNG_FORMAT_GRAY, grey), false, {0, 0, 0, 200, 200, 200}},
        {"grey+alpha", writePNG(2, 1, PNG_FORMAT_GA, greyAlpha), true, {100, 100, 100, 50, 200, 200, 200, 255}},
        {"palette", writePNG(2, 1, PNG_FORMAT_RGB_COLORMAP, palette, colormapRGB, 2), false, {255, 255, 0, 0, 128, 255}},
        {"palette+tRNS", writePNG(2, 1, PNG_FORMAT_RGBA_COLORMAP, palette, colormapRGBA, 2), true,
         {255, 255, 0, 255, 0, 128, 255, 0}},
        {"16-bit", writePNG(2, 1, PNG_FORMAT_LINEAR_RGB, linear), false, {255, 255, 255, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image img;
        ASSERT_TRUE(img.initWithImageData(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(img.getFileType(), Image::Format::PNG);
        EXPECT_EQ(img.getWidth(), 2);
        EXPECT_EQ(img.getHeight(), 1);
        EXPECT_EQ(img.hasAlpha(), c.alpha);
        // Grey and palette pictures are widened, so a decoded picture has 24 or 32 bits a pixel
        // whatever form it was stored in.
        EXPECT_EQ(img.getBitPerPixel(), c.alpha ? 32 : 24);
        ASSERT_EQ(img.getDataLen(), c.expected.size());
        EXPECT_EQ(std::vector<unsigned char>(img.getData(), img.getData() + img.getDataLen()), c.expected);
    }
}

TEST_F(ImageTest, RowsRunTopToBottom) {
    const unsigned char rgb[] = {255, 0, 0, 0, 255, 0};  // 1 x 2: red above green
    auto bytes = writePNG(1, 2, PNG_FORMAT_RGB, rgb);
    Image img;
    ASSERT_TRUE(img.initWithImageData(bytes.data(), bytes.size()));
    EXPECT_EQ(px(img, 0, 0)[0], 255);
    EXPECT_EQ(px(img, 0, 1)[1], 255);
}

TEST_F(ImageTest, PngSaveRoundTrip) {
    // 4 x 3 pixels of 4 bytes, 48 in all. The values step by 7 and wrap at 256, so the alpha bytes
    // vary too and a swapped channel or row would show.
    std::vector<unsigned char> rgba(4 * 3 * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<unsigned char>(i * 7);
    Image img;
    ASSERT_TRUE(img.initWithRawData(rgba.data(), rgba.size(), 4, 3, true));
    std::string path = (dir / "a.png").string();
    ASSERT_TRUE(img.saveToFile(path));
    Image back;
    ASSERT_TRUE(back.initWithImageFile(path));
    EXPECT_TRUE(back.hasAlpha());
    EXPECT_EQ(std::vector<unsigned char>(back.getData(), back.getData() + back.getDataLen()), rgba);

    // As RGB: alpha dropped, colours kept.
    std::string rgbPath = (dir / "b.png").string();
    ASSERT_TRUE(img.saveToFile(rgbPath, true));
    Image rgb;
    ASSERT_TRUE(rgb.initWithImageFile(rgbPath));
    EXPECT_FALSE(rgb.hasAlpha());
    // 12 pixels at 3 bytes each make 36.
    EXPECT_EQ(rgb.getDataLen(), 4u * 3 * 3);
    // The same pixel sits at different offsets: (2 * 4 + 1) * 3 = 27 in the RGB picture and 36 in
    // the RGBA one. Both blue bytes are 38 * 7 - 256 = 10.
    EXPECT_EQ(px(rgb, 1, 2)[2], px(img, 1, 2)[2]);
}

TEST_F(ImageTest, JpegColourAndGrey) {
    // JPEG is lossy, so the picture is one flat colour and the checks below allow a difference of
    // 4.
    std::vector<unsigned char> rgb(16 * 16 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = 200;
        rgb[i + 1] = 40;
        rgb[i + 2] = 90;
    }
    Image img;
    ASSERT_TRUE(img.initWithRawData(rgb.data(), rgb.size(), 16, 16, false));
    std::string path = (dir / "c.jpg").string();
    ASSERT_TRUE(img.saveToFile(path));
    Image back;
    ASSERT_TRUE(back.initWithImageFile(path));
    EXPECT_EQ(back.getFileType(), Image::Format::JPG);
    EXPECT_FALSE(back.hasAlpha());
    EXPECT_EQ(back.getWidth(), 16);
    EXPECT_NEAR(px(back, 8, 8)[0], 200, 4);
    EXPECT_NEAR(px(back, 8, 8)[1], 40, 4);
    EXPECT_NEAR(px(back, 8, 8)[2], 90, 4);

    auto grey = writeGreyJPEG(8, 8, 77);
    Image g;
    ASSERT_TRUE(g.initWithImageData(grey.data(), grey.size()));
    EXPECT_EQ(g.getBitPerPixel(), 24);
    EXPECT_NEAR(px(g, 3, 3)[0], 77, 2);
    // The level may shift slightly in coding, but red and blue are copies of one grey sample and
    // must be exactly equal.
    EXPECT_EQ(px(g, 3, 3)[0], px(g, 3, 3)[2]);
}

TEST_F(ImageTest, WebpWithAlpha) {
    const unsigned char rgba[] = {255, 0, 0, 255, 0, 255, 0, 100, 0, 0, 255, 0, 9, 9, 9, 255};
    uint8_t* out = nullptr;
    // The 8 is the row stride, 2 pixels of 4 bytes. The lossless encoder permits exact comparisons
    // below; it returns 0 on failure, and its buffer has to go back through WebPFree.
    size_t size = WebPEncodeLosslessRGBA(rgba, 2, 2, 8, &out);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> bytes(out, out + size);
    WebPFree(out);
    Image img;
    ASSERT_TRUE(img.initWithImageData(bytes.data(), bytes.size()));
    EXPECT_EQ(img.getFileType(), Image::Format::WEBP);
    EXPECT_TRUE(img.hasAlpha());
    EXPECT_EQ(px(img, 1, 0)[1], 255);
    // Green stays 255 beside alpha 100, so colours are not premultiplied here either. The fully
    // transparent pixel is not compared, because the encoder may alter colours that cannot be
    // seen.
    EXPECT_EQ(px(img, 1, 0)[3], 100);
}

TEST_F(ImageTest, BadInputFailsWithALogLine) {
    auto good = writePNG(2, 1, PNG_FORMAT_GRAY, "\x01\x02");
    // Half of a valid file still has the PNG signature, so it gets past format detection and fails
    // in the decoder.
    std::vector<unsigned char> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    // This has the JPEG start bytes and the WebP one below has its RIFF header, but neither has
    // picture data behind it. The plain text matches no format at all.
    std::vector<unsigned char> jpegHeaderOnly = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'};
    std::vector<unsigned char> riff = {'R', 'I', 'F', 'F', 1, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' '};
    std::vector<unsigned char> text = {'h', 'e', 'l', 'l', 'o'};
    const std::vector<unsigned char>* cases[] = {&truncated, &jpegHeaderOnly, &riff, &text};
    for (auto* bytes : cases) {
        // A new capture and a new image for each input mean that every failure has to log a line
        // of its own.
        LogCapture capture;
        Image img;
        EXPECT_FALSE(img.initWithImageData(bytes->data(), bytes->size()));
        // A failed load leaves the image empty, with no partly decoded pixels.
        EXPECT_EQ(img.getDataLen(), 0u);
        EXPECT_FALSE(capture.lines().empty());
    }
    LogCapture capture;
    Image img;
    EXPECT_FALSE(img.initWithImageData(nullptr, 0));
    EXPECT_FALSE(img.initWithImageFile((dir / "missing.png").string()));
    EXPECT_TRUE(capture.contains("missing.png"));
    // 2 x 2 pixels with alpha need 16 bytes and the text has 5, so the raw data is refused.
    EXPECT_FALSE(img.initWithRawData(text.data(), text.size(), 2, 2, true));
}

TEST_F(ImageTest, SavingAnEmptyImageOrIntoAMissingFolderFails) {
    LogCapture capture;
    Image empty;
    EXPECT_FALSE(empty.saveToFile((dir / "e.png").string()));
    const unsigned char rgb[] = {1, 2, 3};
    Image img;
    // This image is valid, one pixel of 3 bytes, so the failure below comes from the missing
    // folder and not from the picture.
    ASSERT_TRUE(img.initWithRawData(rgb, 3, 1, 1, false));
    EXPECT_FALSE(img.saveToFile((dir / "no" / "such" / "f.png").string()));
}

}  // namespace
