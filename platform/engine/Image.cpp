/*
 * Turns PNG, JPEG and WebP bytes into tightly packed 8-bit pixels and writes such pixels back out
 * as PNG or JPEG. Loading from a file reads the bytes and passes them to `initWithImageData`,
 * which picks a decoder by the leading bytes. Each decoder checks the picture's size before
 * allocating, fills `_data`, and sets the width and height last. On failure the caller clears the
 * pixels and size, so a failed image is empty. Saving picks the encoder from the file name and
 * hands the finished bytes to an atomic file write.
 */
#include "engine/Image.h"

#include <cctype>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace engine {
namespace {

const char* kTag = "engine";
// Pictures larger than this (per side) are refused rather than allocated.
constexpr int kMaxSide = 16384;

// The length is tested first in these three checks, so short input is never read past its end.
bool isPNG(const unsigned char* d, size_t n) {
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return n >= 8 && std::memcmp(d, sig, 8) == 0;
}
bool isJPEG(const unsigned char* d, size_t n) {
    return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF;
}
// Bytes 4 to 7 hold the RIFF chunk size, which varies from file to file, so they are not compared.
bool isWEBP(const unsigned char* d, size_t n) {
    return n >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBP", 4) == 0;
}

// `mgr` must stay the first member: libjpeg only knows a pointer to it, and `jpegErrorExit` casts
// that pointer back to the whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that this handler does not return, and its default one ends the process. The
// text is saved first, then control jumps to the `setjmp` of the running decode or encode.
void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Drops libjpeg's warnings and trace messages. Damage that libjpeg can recover from therefore does
// not stop or log a decode.
void jpegQuiet(j_common_ptr, int) {}

// Only the end of `s` is lower-cased, so `suffix` must be given in lower case: "A.JPG" matches
// ".jpg".
bool hasSuffix(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    }
    return true;
}

}  // namespace

Image::Image() = default;
Image::~Image() = default;

bool Image::initWithImageFile(const std::string& path) {
    std::vector<unsigned char> bytes;
    std::string full;
    if (!FileUtils::getInstance()->readFile(path, bytes, &full) || bytes.empty()) {
        logPrint(LOG_ERROR, kTag, "Image: cannot read \"%s\"", path.c_str());
        return false;
    }
    // Set before decoding, so the path stays recorded even when the bytes turn out to be
    // undecodable.
    _filePath = full;
    if (!initWithImageData(bytes.data(), bytes.size())) {
        logPrint(LOG_ERROR, kTag, "Image: cannot decode \"%s\"", path.c_str());
        return false;
    }
    return true;
}

bool Image::initWithImageData(const unsigned char* data, size_t length) {
    // The earlier picture is dropped first, so reusing an image with bad data leaves it empty
    // rather than showing the old pixels.
    _data.clear();
    _width = _height = 0;
    _hasAlpha = false;
    if (!data || length == 0) {
        logPrint(LOG_ERROR, kTag, "Image: no data");
        return false;
    }
    bool ok = false;
    if (isPNG(data, length)) {
        _fileType = Format::PNG;
        ok = decodePNG(data, length);
    } else if (isJPEG(data, length)) {
        _fileType = Format::JPG;
        ok = decodeJPEG(data, length);
    } else if (isWEBP(data, length)) {
        _fileType = Format::WEBP;
        ok = decodeWEBP(data, length);
    } else {
        _fileType = Format::UNKNOWN;
        logPrint(LOG_ERROR, kTag, "Image: unknown picture format");
    }
    if (!ok) {
        // A decoder can fail after it has sized or partly filled `_data`. The recognised
        // `_fileType` is kept.
        _data.clear();
        _width = _height = 0;
    }
    return ok;
}

bool Image::initWithRawData(const unsigned char* data, size_t length, int width, int height, bool hasAlpha) {
    // Negative sides count as 0 here, because casting them to `size_t` would give huge values. For
    // 2 x 2 with alpha, `need` is 2 * 2 * 4 = 16. Longer input is accepted and the excess ignored;
    // refused input leaves the current picture untouched.
    size_t need = static_cast<size_t>(width > 0 ? width : 0) * static_cast<size_t>(height > 0 ? height : 0) *
                  (hasAlpha ? 4 : 3);
    if (!data || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || length < need) {
        logPrint(LOG_ERROR, kTag, "Image: raw data %d x %d (%zu bytes) refused", width, height, length);
        return false;
    }
    _data.assign(data, data + need);
    _width = width;
    _height = height;
    _hasAlpha = hasAlpha;
    _fileType = Format::RAW_DATA;
    return true;
}

// Uses libpng's simplified API, which reports errors through return values and `image.message`, so
// no `setjmp` is needed here.
bool Image::decodePNG(const unsigned char* data, size_t length) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, length)) {
        logPrint(LOG_ERROR, kTag, "Image: PNG: %s", image.message);
        return false;
    }
    // Only the header has been read so far, so an oversized picture is refused before its pixels
    // are allocated. Leaving before `png_image_finish_read` means the read state must be freed by
    // hand.
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
        logPrint(LOG_ERROR, kTag, "Image: PNG of %u x %u refused", image.width, image.height);
        png_image_free(&image);
        return false;
    }
    // Grey, palette and 16-bit forms expand to 8-bit RGB(A); tRNS counts as alpha.
    _hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // The output format must be set before `PNG_IMAGE_SIZE`, which computes the buffer size from
    // it.
    image.format = _hasAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    _data.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for packed rows, top row first.
    if (!png_image_finish_read(&image, nullptr, _data.data(), 0, nullptr)) {
        logPrint(LOG_ERROR, kTag, "Image: PNG: %s", image.message);
        png_image_free(&image);
        return false;
    }
    _width = static_cast<int>(image.width);
    _height = static_cast<int>(image.height);
    return true;
}

bool Image::decodeJPEG(const unsigned char* data, size_t length) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    // The overrides come after `jpeg_std_error`, which fills the whole table with defaults.
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegQuiet;
    err.message[0] = '\0';
    // Locals modified after setjmp must not live in registers.
    std::vector<unsigned char>* volatile out = &_data;
    // Declared before `setjmp`, so a jump back does not skip its destructor. Keep new objects with
    // destructors out of the code below that point.
    std::vector<unsigned char> row;
    if (setjmp(err.jump)) {
        logPrint(LOG_ERROR, kTag, "Image: JPEG: %s", err.message);
        jpeg_destroy_decompress(&cinfo);
        out->clear();
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(length));
    jpeg_read_header(&cinfo, TRUE);
    // libjpeg converts YCCK to CMYK but not CMYK to RGB, so four-channel pictures are read as CMYK
    // and converted in the loop below.
    bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const int w = static_cast<int>(cinfo.output_width), h = static_cast<int>(cinfo.output_height);
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
        logPrint(LOG_ERROR, kTag, "Image: JPEG of %d x %d refused", w, h);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const int comps = cinfo.output_components;
    row.resize(static_cast<size_t>(w) * comps);
    out->resize(static_cast<size_t>(w) * h * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row.data()};
        // Taken before the read, because `jpeg_read_scanlines` advances `output_scanline`.
        unsigned y = cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, rows, 1);
        unsigned char* dst = out->data() + static_cast<size_t>(y) * w * 3;
        if (comps == 3) {
            std::memcpy(dst, row.data(), row.size());
        } else if (comps == 4) {
            // Adobe CMYK JPEGs store inverted values.
            for (int x = 0; x < w; ++x) {
                unsigned k = row[x * 4 + 3];
                // With inverted values, each colour is simply scaled by the black channel: 200
                // with k = 128 gives 200 * 128 / 255 = 100.
                for (int c = 0; c < 3; ++c) dst[x * 3 + c] = static_cast<unsigned char>(row[x * 4 + c] * k / 255);
            }
        } else {
            for (int x = 0; x < w; ++x) dst[x * 3] = dst[x * 3 + 1] = dst[x * 3 + 2] = row[static_cast<size_t>(x) * comps];
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    _width = w;
    _height = h;
    _hasAlpha = false;
    return true;
}

bool Image::decodeWEBP(const unsigned char* data, size_t length) {
    WebPBitstreamFeatures features;
    // `WebPGetFeatures` parses only the header, so the limits hold before the buffer is allocated.
    if (WebPGetFeatures(data, length, &features) != VP8_STATUS_OK || features.width <= 0 || features.height <= 0 ||
        features.width > kMaxSide || features.height > kMaxSide) {
        logPrint(LOG_ERROR, kTag, "Image: WebP header invalid");
        return false;
    }
    _hasAlpha = features.has_alpha != 0;
    const int bpp = _hasAlpha ? 4 : 3;
    _data.resize(static_cast<size_t>(features.width) * features.height * bpp);
    // Rows are packed without padding: 10 pixels with alpha make a stride of 40 bytes.
    const int stride = features.width * bpp;
    uint8_t* ok = _hasAlpha ? WebPDecodeRGBAInto(data, length, _data.data(), _data.size(), stride)
                            : WebPDecodeRGBInto(data, length, _data.data(), _data.size(), stride);
    if (!ok) {
        logPrint(LOG_ERROR, kTag, "Image: WebP decoding failed");
        return false;
    }
    _width = features.width;
    _height = features.height;
    return true;
}

std::vector<unsigned char> Image::encodePNG(bool asRGB) const {
    std::vector<unsigned char> out;
    if (_data.empty() || _width <= 0 || _height <= 0) return out;
    // Drop alpha by copying when asked for RGB from RGBA.
    std::vector<unsigned char> rgb;
    const unsigned char* src = _data.data();
    bool alpha = _hasAlpha && !asRGB;
    if (_hasAlpha && asRGB) {
        rgb.resize(static_cast<size_t>(_width) * _height * 3);
        // Copies the first three of every four bytes. The colours are not blended with anything,
        // so transparent pixels keep their stored colour.
        for (size_t i = 0, n = static_cast<size_t>(_width) * _height; i < n; ++i) std::memcpy(&rgb[i * 3], &_data[i * 4], 3);
        src = rgb.data();
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(_width);
    image.height = static_cast<png_uint_32>(_height);
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only computes the size, and the second call below writes into a
    // buffer of that size.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, src, 0, nullptr) || size == 0) {
        logPrint(LOG_ERROR, kTag, "Image: PNG encoding failed: %s", image.message);
        return out;
    }
    out.resize(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, src, 0, nullptr)) {
        logPrint(LOG_ERROR, kTag, "Image: PNG encoding failed: %s", image.message);
        out.clear();
        return out;
    }
    // The second call stores the number of bytes it wrote in `size`, so the vector is fitted to
    // that.
    out.resize(size);
    return out;
}

// The name decides the format: anything other than ".jpg" or ".jpeg" becomes a PNG. `asRGB`
// matters only for PNG, since the JPEG branch always drops alpha.
bool Image::saveToFile(const std::string& path, bool asRGB) const {
    if (_data.empty()) {
        logPrint(LOG_ERROR, kTag, "Image::saveToFile: empty image");
        return false;
    }
    std::vector<unsigned char> bytes;
    if (hasSuffix(path, ".jpg") || hasSuffix(path, ".jpeg")) {
        jpeg_compress_struct cinfo;
        JpegError err;
        cinfo.err = jpeg_std_error(&err.mgr);
        err.mgr.error_exit = jpegErrorExit;
        err.message[0] = '\0';
        unsigned char* mem = nullptr;
        unsigned long memSize = 0;
        std::vector<unsigned char> row(static_cast<size_t>(_width) * 3);
        if (setjmp(err.jump)) {
            logPrint(LOG_ERROR, kTag, "Image: JPEG encoding failed: %s", err.message);
            jpeg_destroy_compress(&cinfo);
            std::free(mem);
            return false;
        }
        jpeg_create_compress(&cinfo);
        // libjpeg allocates the output buffer and may replace it with a larger one as it grows. It
        // belongs to the caller, hence the `free` on both ways out.
        jpeg_mem_dest(&cinfo, &mem, &memSize);
        cinfo.image_width = static_cast<JDIMENSION>(_width);
        cinfo.image_height = static_cast<JDIMENSION>(_height);
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 90, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        const int bpp = _hasAlpha ? 4 : 3;
        while (cinfo.next_scanline < cinfo.image_height) {
            const unsigned char* s = &_data[static_cast<size_t>(cinfo.next_scanline) * _width * bpp];
            // Takes three bytes per pixel and steps by `bpp`, so RGB and RGBA sources both give a
            // packed RGB row.
            for (int x = 0; x < _width; ++x) std::memcpy(&row[static_cast<size_t>(x) * 3], s + x * bpp, 3);
            JSAMPROW rows[1] = {row.data()};
            jpeg_write_scanlines(&cinfo, rows, 1);
        }
        jpeg_finish_compress(&cinfo);
        // `mem` and `memSize` are final only after `jpeg_finish_compress` has flushed the last
        // bytes, so the copy must come after it.
        bytes.assign(mem, mem + memSize);
        jpeg_destroy_compress(&cinfo);
        std::free(mem);
    } else {
        bytes = encodePNG(asRGB);
        if (bytes.empty()) return false;
    }
    std::string error;
    if (!FileUtils::writeFileAtomic(path, bytes.data(), bytes.size(), &error)) {
        logPrint(LOG_ERROR, kTag, "Image::saveToFile: \"%s\": %s", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

}  // namespace engine
