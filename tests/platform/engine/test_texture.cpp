// Textures (upload, premultiplication, parameters, wrapped names) and the texture cache (hits,
// failures, removal, async loads called back on the main thread in a later frame, reload).
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/GLView.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/ProgramCache.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"
#include "support_gl.h"

using namespace engine;

namespace {

// Fixture for tests that check what reached GL as well as what the objects report. Pictures are
// written as real files so the cache goes through its normal loading path, and texels are read
// back from the texture itself.
class TextureTest : public gltest::RenderTest {
  protected:
    // The texture's texel (x, y), read through a framebuffer (rows as uploaded).
    static Color4B texel(GLuint name, int x, int y) {
        // The binding is saved because the frame may be drawn into a framebuffer other than 0, and
        // a test that goes on to render needs it back.
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        // Zeroed so that an incomplete framebuffer yields (0, 0, 0, 0), not stack garbage, and the
        // comparison fails in a repeatable way.
        unsigned char p[4] = {};
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
            glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        // Restored before the delete, because deleting the bound framebuffer would make GL fall
        // back to binding 0.
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
        glDeleteFramebuffers(1, &fbo);
        return Color4B(p[0], p[1], p[2], p[3]);
    }
    // A PNG in the writable folder; returns its full path.
    std::string writePicture(const std::string& name, const std::vector<unsigned char>& rgba, int w, int h) {
        Image img;
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_TRUE(img.initWithRawData(rgba.data(), rgba.size(), w, h, true));
        std::string path = FileUtils::getInstance()->getWritablePath() + name;
        EXPECT_TRUE(img.saveToFile(path));
        return path;
    }
    TextureCache* cache() const { return runner()->getTextureCache(); }
};

TEST_F(TextureTest, PicturesWithAlphaArePremultipliedAtUpload) {
    const unsigned char rgba[] = {200, 100, 50, 128, 255, 255, 255, 255};
    Image img;
    ASSERT_TRUE(img.initWithRawData(rgba, sizeof rgba, 2, 1, true));
    // adopt takes over the reference that new created and does not add another, so the texture
    // dies with the RefPtr.
    RefPtr<Texture2D> t = RefPtr<Texture2D>::adopt(new Texture2D());
    ASSERT_TRUE(t->initWithImage(&img));
    EXPECT_TRUE(t->hasPremultipliedAlpha());
    EXPECT_EQ(t->getPixelFormat(), Texture2D::PixelFormat::RGBA8888);
    // Colour is multiplied by alpha / 255: 200 * 128 / 255 is about 100.4, 100 gives 50.2 and 50
    // gives 25.1. The tolerance of 1 leaves the rounding open.
    EXPECT_PIXEL_NEAR(texel(t->getName(), 0, 0), Color4B(100, 50, 25, 128), 1);
    // At full alpha the multiplication changes nothing, so this one must match exactly.
    EXPECT_PIXEL_NEAR(texel(t->getName(), 1, 0), Color4B(255, 255, 255, 255), 0);
    EXPECT_EQ(t->getContentSize(), Size(2, 1));
    // A maximum of 1 on both axes means the picture fills the whole texture, with no padding even
    // at a size like 2 x 1.
    EXPECT_EQ(t->getMaxS(), 1.0f);
    EXPECT_EQ(t->getMaxT(), 1.0f);
}

TEST_F(TextureTest, OpaquePicturesAndRawDataUploadAsGiven) {
    const unsigned char rgb[] = {10, 20, 30, 40, 50, 60, 70, 80, 90};  // 3 x 1: rows of 9 bytes
    Image img;
    ASSERT_TRUE(img.initWithRawData(rgb, sizeof rgb, 3, 1, false));
    RefPtr<Texture2D> t = RefPtr<Texture2D>::adopt(new Texture2D());
    ASSERT_TRUE(t->initWithImage(&img));
    EXPECT_FALSE(t->hasPremultipliedAlpha());
    EXPECT_EQ(t->getPixelFormat(), Texture2D::PixelFormat::RGB888);
    // The last texel of the row is the one a wrong pixel stride would shift. The format stores no
    // alpha, which GL reads back as 255.
    EXPECT_PIXEL_NEAR(texel(t->getName(), 2, 0), Color4B(70, 80, 90, 255), 0);

    const unsigned char raw[] = {200, 100, 50, 128};
    RefPtr<Texture2D> r = RefPtr<Texture2D>::adopt(new Texture2D());
    // Same values as the first pixel of the premultiplication test, but passed as raw data. They
    // must arrive unchanged, since the texture cannot assume raw bytes are a picture with straight
    // alpha.
    ASSERT_TRUE(r->initWithData(raw, sizeof raw, Texture2D::PixelFormat::RGBA8888, 1, 1, Size(1, 1)));
    EXPECT_FALSE(r->hasPremultipliedAlpha());
    EXPECT_PIXEL_NEAR(texel(r->getName(), 0, 0), Color4B(200, 100, 50, 128), 0);
}

TEST_F(TextureTest, BadDataIsRefused) {
    // Captures the log so the refusals can be counted at the end.
    LogCapture capture;
    const unsigned char few[] = {1, 2, 3};
    RefPtr<Texture2D> t = RefPtr<Texture2D>::adopt(new Texture2D());
    // Four RGBA pixels need 16 bytes and 3 are given; uploading anyway would read past the array.
    EXPECT_FALSE(t->initWithData(few, sizeof few, Texture2D::PixelFormat::RGBA8888, 2, 2, Size(2, 2)));
    EXPECT_FALSE(t->initWithData(nullptr, 0, Texture2D::PixelFormat::RGBA8888, 2, 2, Size(2, 2)));
    // A zero width is refused by itself, whatever the data length.
    EXPECT_FALSE(t->initWithData(few, sizeof few, Texture2D::PixelFormat::A8, 0, 3, Size(2, 2)));
    Image empty;
    EXPECT_FALSE(t->initWithImage(&empty));
    EXPECT_FALSE(t->initWithImage(nullptr));
    // None of the refused calls may leave a GL name behind on the texture.
    EXPECT_EQ(t->getName(), 0u);
    // Five calls were refused, and at least as many lines must have been logged.
    EXPECT_GE(capture.lines().size(), 5u);
}

TEST_F(TextureTest, DefaultParametersAndSetters) {
    // Twelve bytes make 2 x 2 pixels of three bytes, in rows of 6 bytes.
    const unsigned char raw[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    RefPtr<Texture2D> t = RefPtr<Texture2D>::adopt(new Texture2D());
    ASSERT_TRUE(t->initWithData(raw, sizeof raw, Texture2D::PixelFormat::RGB888, 2, 2, Size(2, 2)));
    // Asks GL itself for the parameter, so the checks cover the real texture state and not a copy
    // kept by the object.
    auto param = [&](GLenum p) {
        glBindTexture(GL_TEXTURE_2D, t->getName());
        GLint v = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, p, &v);
        // The raw bind above went past the state cache. Without this, the cache could believe
        // another texture is still bound, skip a bind and let the next setter change the wrong
        // one.
        GLStateCache::getInstance()->invalidate();
        return v;
    };
    EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(param(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(param(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(param(GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    t->setAliasTexParameters();
    EXPECT_EQ(param(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    t->setAntiAliasTexParameters();
    EXPECT_EQ(param(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    // REPEAT on a non-power-of-two size is accepted here.
    RefPtr<Texture2D> npot = RefPtr<Texture2D>::adopt(new Texture2D());
    std::vector<unsigned char> px(3 * 5 * 4, 255);
    ASSERT_TRUE(npot->initWithData(px.data(), px.size(), Texture2D::PixelFormat::RGBA8888, 3, 5, Size(3, 5)));
    npot->setTexParameters({GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT});
    // An unsupported combination would show up as a GL error and not as a return value, so the
    // error flag is read here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    npot->generateMipmap();
    EXPECT_TRUE(npot->hasMipmaps());
    EXPECT_NE(t->getDefaultProgram(), nullptr);
    EXPECT_EQ(t->getDefaultProgram(), ProgramCache::getInstance()->getProgram("pos_tex"));
}

TEST_F(TextureTest, WrappedNamesAreNotDeleted) {
    GLuint name = 0;
    glGenTextures(1, &name);
    // glGenTextures merely reserves the name; the first bind creates the object. Without it
    // glIsTexture would be false at the end whatever the wrapper did.
    glBindTexture(GL_TEXTURE_2D, name);
    // The bind was made with a raw GL call, so the state cache has to forget what it thinks is
    // bound.
    GLStateCache::getInstance()->invalidate();
    {
        RefPtr<Texture2D> t = RefPtr<Texture2D>::adopt(new Texture2D());
        // A wrapped name still belongs to whoever made it. The wrapper goes away at the end of
        // this scope and the name must outlive it.
        ASSERT_TRUE(t->initWithName(name, 4, 4));
        EXPECT_EQ(t->getName(), name);
        EXPECT_EQ(t->getPixelsWide(), 4);
    }
    EXPECT_TRUE(glIsTexture(name));
    // The test generated the name, so the test deletes it.
    glDeleteTextures(1, &name);
}

TEST_F(TextureTest, ContentSizeFollowsTheContentScale) {
    runner()->setContentScaleFactor(2);
    std::vector<unsigned char> px(8 * 4 * 4, 255);
    RefPtr<Texture2D> t = RefPtr<Texture2D>::adopt(new Texture2D());
    Image img;
    ASSERT_TRUE(img.initWithRawData(px.data(), px.size(), 8, 4, true));
    ASSERT_TRUE(t->initWithImage(&img));
    // Content size is pixels divided by the scale: 8 x 4 pixels at scale 2 give 4 x 2. The pixel
    // width checked next stays 8.
    EXPECT_EQ(t->getContentSize(), Size(4, 2));
    EXPECT_EQ(t->getPixelsWide(), 8);
    runner()->setContentScaleFactor(1);
}

// ---- cache ----------------------------------------------------------------------------------

TEST_F(TextureTest, CacheHitsByFullPathAndMisses) {
    std::string path = writePicture("a.png", {255, 0, 0, 255}, 1, 1);
    Texture2D* a = cache()->addImage(path);
    ASSERT_NE(a, nullptr);
    // The same pointer must come back, so a second request does not upload the picture twice.
    EXPECT_EQ(cache()->addImage(path), a);
    EXPECT_EQ(cache()->getTextureForKey(path), a);
    EXPECT_EQ(cache()->getTextureCount(), 1u);
    EXPECT_TRUE(a->hasPremultipliedAlpha());

    LogCapture capture;
    EXPECT_EQ(cache()->addImage("no-such-picture.png"), nullptr);
    // The log has to name the file, as the null result alone does not say which picture failed.
    EXPECT_TRUE(capture.contains("no-such-picture.png"));
    // A second kind of failure: this file exists and can be read, but it does not decode as a
    // picture.
    std::string bad = FileUtils::getInstance()->getWritablePath() + "bad.png";
    ASSERT_TRUE(FileUtils::getInstance()->writeStringToFile("not a picture", bad));
    EXPECT_EQ(cache()->addImage(bad), nullptr);
    // Neither failure may leave an entry behind; the count still covers the first picture alone.
    EXPECT_EQ(cache()->getTextureCount(), 1u);
}

TEST_F(TextureTest, CacheRemovalKeepsTexturesInUse) {
    std::string p1 = writePicture("1.png", {1, 2, 3, 255}, 1, 1);
    std::string p2 = writePicture("2.png", {4, 5, 6, 255}, 1, 1);
    Texture2D* t1 = cache()->addImage(p1);
    Texture2D* t2 = cache()->addImage(p2);
    ASSERT_TRUE(t1 && t2);
    // The extra reference is what makes t1 count as used. The second texture is held by nobody but
    // the cache, so the sweep below removes it.
    t1->retain();  // in use
    cache()->removeUnusedTextures();
    EXPECT_EQ(cache()->getTextureForKey(p1), t1);
    // Looked up by key, because t2 may no longer be dereferenced after the sweep.
    EXPECT_EQ(cache()->getTextureForKey(p2), nullptr);
    cache()->removeAllTextures();
    EXPECT_EQ(cache()->getTextureCount(), 0u);
    // Removing everything drops the cache's references but not the test's: one remains, and the
    // texture keeps its GL name.
    EXPECT_EQ(t1->getReferenceCount(), 1u);
    EXPECT_NE(t1->getName(), 0u);
    t1->release();

    // The key was removed above, so this loads the file anew and makes an entry for the removal by
    // pointer.
    Texture2D* t3 = cache()->addImage(p1);
    cache()->removeTexture(t3);
    EXPECT_EQ(cache()->getTextureForKey(p1), nullptr);
    cache()->addImage(p2);
    cache()->removeTextureForKey(p2);
    EXPECT_EQ(cache()->getTextureCount(), 0u);
}

TEST_F(TextureTest, PurgeCachedDataDropsUnusedTextures) {
    std::string p = writePicture("p.png", {1, 2, 3, 255}, 1, 1);
    ASSERT_NE(cache()->addImage(p), nullptr);
    // Nobody retained the picture, so a purge through the runner empties the cache.
    runner()->purgeCachedData();
    EXPECT_EQ(cache()->getTextureCount(), 0u);
}

TEST_F(TextureTest, AddImageWithKey) {
    Image img;
    const unsigned char px[] = {9, 9, 9, 255};
    ASSERT_TRUE(img.initWithRawData(px, 4, 1, 1, true));
    Texture2D* t = cache()->addImage(&img, "generated");
    ASSERT_NE(t, nullptr);
    // The key decides, not the image: a repeated key returns the texture already stored under it.
    EXPECT_EQ(cache()->addImage(&img, "generated"), t);
    EXPECT_EQ(cache()->getTextureForKey("generated"), t);
}

TEST_F(TextureTest, AsyncLoadCallsBackOnTheMainThreadInALaterFrame) {
    std::string path = writePicture("async.png", {0, 255, 0, 255, 0, 0, 255, 255}, 2, 1);
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<Texture2D*> got;
    bool onMain = true;
    uint64_t frameAsked = runner()->getTotalFrames();
    uint64_t frameCalled = 0;
    // The callback captures locals by reference, which works because the test stays in this
    // function until both calls have arrived.
    auto cb = [&](Texture2D* t) {
        got.push_back(t);
        onMain = onMain && std::this_thread::get_id() == mainThread;
        frameCalled = runner()->getTotalFrames();
    };
    cache()->addImageAsync(path, cb);
    cache()->addImageAsync(path, cb);  // shares the load
    // Nothing may arrive before a frame is stepped, however fast the loading is.
    EXPECT_TRUE(got.empty());
    // Polls with a limit, so a load that never finishes fails the size check below and does not
    // hang. Waiting without any result costs 200 sleeps of 2 ms, about 0.4 s, plus the steps.
    for (int i = 0; i < 200 && got.size() < 2; ++i) {
        step();
        if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(onMain);
    EXPECT_GE(frameCalled, frameAsked);
    EXPECT_NE(got[0], nullptr);
    // Both requests for the same path receive one texture, the one the cache then holds under that
    // path.
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(cache()->getTextureForKey(path), got[0]);
    EXPECT_EQ(got[0]->getPixelsWide(), 2);

    // Cached: still called back later, not inside the call.
    got.clear();
    cache()->addImageAsync(path, cb);
    // Callers can rely on the callback never running inside the call, even on a cache hit, so they
    // may finish their own setup after asking.
    EXPECT_TRUE(got.empty());
    // One frame is enough here, as no loading is left to wait for.
    step();
    ASSERT_EQ(got.size(), 1u);
}

TEST_F(TextureTest, AsyncFailureCallsBackWithNullAndUnbindDropsCallbacks) {
    LogCapture capture;
    std::vector<Texture2D*> got;
    int calls = 0;
    cache()->addImageAsync("missing-async.png", [&](Texture2D* t) {
        ++calls;
        got.push_back(t);
    });
    std::string path = writePicture("unbound.png", {1, 1, 1, 255}, 1, 1);
    int unboundCalls = 0;
    cache()->addImageAsync(path, [&](Texture2D*) { ++unboundCalls; });
    // Unbinding comes before any step, so the callback cannot have run yet and has to be dropped
    // while its load is pending.
    cache()->unbindImageAsync(path);
    // Waits for the failure callback, which also gives the unbound load time to finish.
    for (int i = 0; i < 200 && calls == 0; ++i) {
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Extra frames give a wrongly kept callback, or a second failure call, the chance to show up
    // before the counts are checked.
    step(3);
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(got[0], nullptr);
    EXPECT_EQ(unboundCalls, 0);
}

TEST_F(TextureTest, ReloadAfterContextRecreation) {
    std::string path = writePicture("reload.png", {255, 0, 0, 255}, 1, 1);
    Texture2D* fromFile = cache()->addImage(path);
    const unsigned char raw[] = {0, 0, 255, 255};
    Image img;
    ASSERT_TRUE(img.initWithRawData(raw, 4, 1, 1, true));
    // This texture has no file behind it, so unlike the first one it cannot be restored by loading
    // from disk again.
    Texture2D* fromData = cache()->addImage(&img, "raw");
    ASSERT_TRUE(fromFile && fromData);
    ASSERT_TRUE(view()->recreateContext());
    // getName is called again after the recreation, since the restored texture may have a
    // different name from before.
    EXPECT_PIXEL_NEAR(texel(fromFile->getName(), 0, 0), Color4B(255, 0, 0, 255), 0);
    EXPECT_PIXEL_NEAR(texel(fromData->getName(), 0, 0), Color4B(0, 0, 255, 255), 0);
}

}  // namespace

namespace {

// A texture that outlives its context (held by a cache across tests, say) must not delete the
// object that now has its name in a newer context.
TEST(TextureContextTest, AStaleTextureDoesNotDeleteANewContextsObject) {
    // This test does not use the rendering fixture, so it has to check for GL itself before making
    // a driver.
    if (!gltest::glAvailable()) GTEST_SKIP() << "no EGL display: rendering tests skipped";
    const unsigned char px[] = {1, 2, 3, 255};
    // A raw pointer, so the texture's reference survives the block below in which its context
    // lives.
    Texture2D* stale = nullptr;
    {
        engine::testing::TestDriver::Options o;
        o.gl = true;
        engine::testing::TestDriver first(o);
        stale = new Texture2D();
        ASSERT_TRUE(stale->initWithData(px, 4, Texture2D::PixelFormat::RGBA8888, 1, 1, Size(1, 1)));
    }
    engine::testing::TestDriver::Options o;
    o.gl = true;
    engine::testing::TestDriver second(o);
    // Names are handed out afresh in a new context, so this texture can well get the number the
    // stale one still remembers.
    RefPtr<Texture2D> fresh = RefPtr<Texture2D>::adopt(new Texture2D());
    ASSERT_TRUE(fresh->initWithData(px, 4, Texture2D::PixelFormat::RGBA8888, 1, 1, Size(1, 1)));
    GLuint name = fresh->getName();
    // Drops the last reference while the second context is current. A destructor that deleted by
    // number alone would hit the fresh texture when the numbers match.
    stale->release();
    EXPECT_TRUE(glIsTexture(name));
}

}  // namespace
