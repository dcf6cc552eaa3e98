// Particle systems: emission at total / life per second on the fixed clock, the system's own
// seeded generator, position types, property-list parameters, auto-remove, and the built-in dot.

#include <gtest/gtest.h>

#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/ParticleSystem.h"
#include "engine/Scene.h"
#include "engine/Texture2D.h"
#include "support_gl.h"
#include "testing/TestDriver.h"

namespace {

using engine::Color4B;
using engine::Color4F;
using engine::ParticleSystem;
using engine::Vec2;
using engine::testing::TestDriver;

// An endless system of `total` particles living `life` seconds, born at the emitter, still.
ParticleSystem* still(int total, float life, float rate) {
    ParticleSystem* ps = ParticleSystem::createWithTotalParticles(total);
    ps->setLife(life);
    // Set explicitly so that a test picks how fast the pool fills, independent of total and life.
    ps->setEmissionRate(rate);
    ps->setStartSize(20);
    // This constant makes the end size follow the start size, so a particle stays 20 wide for its
    // whole life.
    ps->setEndSize(ParticleSystem::START_SIZE_EQUAL_TO_END_SIZE);
    ps->setStartColor(Color4F(1, 1, 1, 1));
    ps->setEndColor(Color4F(1, 1, 1, 1));
    return ps;
}

// Runs particle systems without looking at pixels. The scene is already running when a test
// begins, so the steps a test makes translate directly into emission time at 60 frames a second.
class ParticleLogic : public ::testing::Test {
  protected:
    void SetUp() override {
        scene = engine::Scene::create();
        driver.runScene(scene);
        driver.step();
    }
    TestDriver driver;
    // Borrowed: the runner keeps the scene alive, and tests must not release it.
    engine::Scene* scene = nullptr;
};

TEST_F(ParticleLogic, CountOverTimeFollowsTheRateUpToTheTotal) {
    ParticleSystem* ps = still(100, 2, 50);
    scene->addChild(ps);
    // 30 frames are half a second, so 50 births a second give 25 particles. The tolerance of 1
    // allows for how a birth falls on a frame border.
    driver.step(30);
    EXPECT_NEAR(ps->getParticleCount(), 25, 1);
    driver.step(30);
    EXPECT_NEAR(ps->getParticleCount(), 50, 1);
    // Five seconds have now passed, well beyond the life of 2 s. Births and deaths balance at 50 *
    // 2 = 100, which is also the limit.
    driver.step(240);
    // Births at 50/s, deaths after 2 s: the pool of 100 stays full.
    EXPECT_EQ(ps->getParticleCount(), 100);
    EXPECT_TRUE(ps->isActive());

    // Stopping ends the births but leaves living particles to run out. Their ages are spread
    // evenly over 2 s, so about half are left after 60 frames, and after 130 the youngest has gone
    // too.
    ps->stopSystem();
    EXPECT_FALSE(ps->isActive());
    driver.step(60);
    EXPECT_NEAR(ps->getParticleCount(), 50, 2) << "no births: half died within a second";
    driver.step(70);
    EXPECT_EQ(ps->getParticleCount(), 0);

    // A reset makes a stopped system emit again, and the count climbs at the same rate as on the
    // first run.
    ps->resetSystem();
    EXPECT_TRUE(ps->isActive());
    driver.step(30);
    EXPECT_NEAR(ps->getParticleCount(), 25, 1);
}

TEST_F(ParticleLogic, SeededGeneratorsRepeat) {
    // Runs a fresh system with plenty of random spread and returns the positions of its particles.
    // Ten frames at 60 a second give about ten of them, below the limit of 20, and a life of 5 s
    // means none dies before the reading.
    auto run = [&](uint32_t seed) {
        ParticleSystem* ps = still(20, 5, 60);
        ps->setSpeed(100);
        ps->setSpeedVar(50);
        ps->setAngleVar(180);
        ps->setPosVar(Vec2(30, 30));
        // The seed is set before the system joins the scene, so the first particle born already
        // draws from it.
        ps->setRandomSeed(seed);
        scene->addChild(ps);
        driver.step(10);
        std::vector<float> out;
        for (int i = 0; i < ps->getParticleCount(); ++i) {
            out.push_back(ps->getParticles()[i].pos.x);
            out.push_back(ps->getParticles()[i].pos.y);
        }
        ps->removeFromParent();
        return out;
    };
    std::vector<float> a = run(7), b = run(7), c = run(8);
    // Two empty lists would compare equal, so the test first makes sure there is something to
    // compare.
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST_F(ParticleLogic, AutoRemoveOnFinish) {
    ParticleSystem* ps = still(10, 0.2f, 50);
    ps->setDuration(0.1f);
    ps->setAutoRemoveOnFinish(true);
    // Keeps the system readable after it has left its parent, which would otherwise have held the
    // last lasting reference.
    ps->retain();
    scene->addChild(ps);
    driver.step(6);
    EXPECT_GT(ps->getParticleCount(), 0);
    // Emission lasts 0.1 s, about 6 frames, and a particle lives 0.2 s, about 12. At frame 15
    // emission is over but late particles are alive, so the system must still be in the scene. By
    // frame 27 they have died and it has left.
    driver.step(9);
    EXPECT_FALSE(ps->isActive()) << "the duration is over";
    EXPECT_EQ(ps->getParent(), scene) << "particles still alive";
    driver.step(12);
    EXPECT_EQ(ps->getParent(), nullptr) << "left its parent once the last particle died";
    ps->release();

    // Without auto-remove the finished system stays.
    ParticleSystem* keep = still(10, 0.2f, 50);
    keep->setDuration(0.1f);
    scene->addChild(keep);
    driver.step(30);
    EXPECT_EQ(keep->getParent(), scene);
    EXPECT_EQ(keep->getParticleCount(), 0);
}

TEST_F(ParticleLogic, GravityAndRadiusModesMoveParticles) {
    // At 100 births a second the single place is filled almost at once, and a life of 10 s keeps
    // the same particle there throughout the test.
    ParticleSystem* g = still(1, 10, 100);
    g->setGravity(Vec2(0, -100));
    scene->addChild(g);
    // 61 frames cover the birth and about one second of motion. With a gravity of 100 the fall is
    // 100 * 1 * 1 / 2 = 50, and the tolerance absorbs the error of stepwise integration.
    driver.step(61);
    ASSERT_EQ(g->getParticleCount(), 1);
    // Fell for about a second: y = -g t^2 / 2 with the step's Euler integration.
    EXPECT_NEAR(g->getParticles()[0].pos.y, -50, 3);

    ParticleSystem* r = still(1, 10, 100);
    r->setEmitterMode(ParticleSystem::Mode::RADIUS);
    r->setStartRadius(100);
    // The end radius follows the start radius, so the particle circles at a constant 100 while 90
    // degrees a second carries it a quarter of the way round.
    r->setEndRadius(ParticleSystem::START_RADIUS_EQUAL_TO_END_RADIUS);
    r->setRotatePerSecond(90);
    scene->addChild(r);
    driver.step(61);
    ASSERT_EQ(r->getParticleCount(), 1);
    const ParticleSystem::Particle& p = r->getParticles()[0];
    EXPECT_NEAR(p.pos.length(), 100, 0.5);
    // A quarter turn from angle 0 (born at (-100, 0)).
    EXPECT_NEAR(p.pos.x, 0, 4);
    EXPECT_NEAR(p.pos.y, -100, 1);
}

TEST_F(ParticleLogic, PropertyListParametersAndRefusals) {
    engine::ValueMap d;
    d["maxParticles"] = 40;
    d["duration"] = 2.5;
    d["emitterType"] = 1;
    d["positionType"] = 2;
    d["particleLifespan"] = 4.0;
    d["particleLifespanVariance"] = 0.5;
    d["angle"] = 90;
    d["angleVariance"] = 10;
    d["speed"] = 120;
    d["gravityx"] = 1.5;
    d["gravityy"] = -30;
    d["maxRadius"] = 200;
    d["minRadius"] = 10;
    d["rotatePerSecond"] = 45;
    d["startParticleSize"] = 32;
    // Read as the marker for an end size equal to the start size, as the check on getEndSize
    // shows.
    d["finishParticleSize"] = -1;
    d["startColorRed"] = 1.0;
    d["startColorAlpha"] = 0.5;
    d["finishColorBlue"] = 0.25;
    d["rotationStart"] = 15;
    d["sourcePositionx"] = 3;
    d["sourcePositionVariancey"] = 7;
    d["blendFuncSource"] = 770;
    d["blendFuncDestination"] = 1;
    // The file does not exist, yet the system is still created and reports the full path of that
    // name beside the property list.
    d["textureFileName"] = "missing_spark.png";
    engine::FileUtils* fu = engine::FileUtils::getInstance();
    std::string path = driver.writablePath() + "fx.plist";
    ASSERT_TRUE(fu->writeValueMapToFile(d, path));

    ParticleSystem* ps = ParticleSystem::create(path);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(ps->getTotalParticles(), 40);
    EXPECT_FLOAT_EQ(ps->getDuration(), 2.5f);
    EXPECT_EQ(ps->getEmitterMode(), ParticleSystem::Mode::RADIUS);
    EXPECT_EQ(ps->getPositionType(), ParticleSystem::PositionType::GROUPED);
    EXPECT_FLOAT_EQ(ps->getLife(), 4);
    EXPECT_FLOAT_EQ(ps->getLifeVar(), 0.5f);
    // The list has no key for the rate, so it is derived: 40 particles over a life of 4 s make 10
    // a second.
    EXPECT_FLOAT_EQ(ps->getEmissionRate(), 10) << "total / life";
    EXPECT_FLOAT_EQ(ps->getAngle(), 90);
    EXPECT_FLOAT_EQ(ps->getAngleVar(), 10);
    EXPECT_FLOAT_EQ(ps->getSpeed(), 120);
    EXPECT_EQ(ps->getGravity(), Vec2(1.5f, -30));
    EXPECT_FLOAT_EQ(ps->getStartRadius(), 200);
    EXPECT_FLOAT_EQ(ps->getEndRadius(), 10);
    EXPECT_FLOAT_EQ(ps->getRotatePerSecond(), 45);
    EXPECT_FLOAT_EQ(ps->getStartSize(), 32);
    EXPECT_FLOAT_EQ(ps->getEndSize(), ParticleSystem::START_SIZE_EQUAL_TO_END_SIZE);
    // Colour channels absent from the list read as 0. Red and alpha were given for the start
    // colour and blue for the end colour, so the others must be 0.
    EXPECT_EQ(ps->getStartColor(), Color4F(1, 0, 0, 0.5f));
    EXPECT_EQ(ps->getEndColor(), Color4F(0, 0, 0.25f, 0));
    EXPECT_FLOAT_EQ(ps->getStartSpin(), 15);
    EXPECT_EQ(ps->getSourcePosition(), Vec2(3, 0));
    EXPECT_EQ(ps->getPosVar(), Vec2(0, 7));
    EXPECT_EQ(ps->getBlendFunc(), engine::BlendFunc::ADDITIVE);
    EXPECT_EQ(ps->getTextureFile(), driver.writablePath() + "missing_spark.png");

    // One system takes over another's settings through the accessors.
    ParticleSystem* copy = ParticleSystem::createWithTotalParticles(5);
    copy->setEmitterMode(ps->getEmitterMode());
    copy->setStartRadius(ps->getStartRadius());
    copy->setRotatePerSecond(ps->getRotatePerSecond());
    EXPECT_FLOAT_EQ(copy->getStartRadius(), 200);

    // Capturing starts after the valid system was loaded, so messages from that load cannot
    // satisfy the checks below.
    engine::LogCapture log;
    EXPECT_EQ(ParticleSystem::create("no_such_effect.plist"), nullptr);
    engine::ValueMap empty;
    // A readable list without maxParticles gives no system, and the message has to name the
    // missing key.
    empty["duration"] = 1;
    ASSERT_TRUE(fu->writeValueMapToFile(empty, driver.writablePath() + "bad.plist"));
    EXPECT_EQ(ParticleSystem::create(driver.writablePath() + "bad.plist"), nullptr);
    EXPECT_TRUE(log.contains("maxParticles"));
    ASSERT_TRUE(fu->writeStringToFile("not a plist", driver.writablePath() + "junk.plist"));
    EXPECT_EQ(ParticleSystem::create(driver.writablePath() + "junk.plist"), nullptr);
    // A hostile pool size is refused instead of allocating it.
    engine::ValueMap huge;
    huge["maxParticles"] = 2000000000;
    ASSERT_TRUE(fu->writeValueMapToFile(huge, driver.writablePath() + "huge.plist"));
    EXPECT_EQ(ParticleSystem::create(driver.writablePath() + "huge.plist"), nullptr);
    // A negative size is refused at creation as well. The setter at the end of the test differs:
    // it turns -1 into 0.
    huge["maxParticles"] = -5;
    ASSERT_TRUE(fu->writeValueMapToFile(huge, driver.writablePath() + "neg.plist"));
    EXPECT_EQ(ParticleSystem::create(driver.writablePath() + "neg.plist"), nullptr);
    // A texture name reaching out of the folder is not followed.
    engine::ValueMap sneaky;
    sneaky["maxParticles"] = 3;
    sneaky["textureFileName"] = "../../etc/secret.png";
    ASSERT_TRUE(fu->writeValueMapToFile(sneaky, driver.writablePath() + "sneaky.plist"));
    ParticleSystem* s = ParticleSystem::create(driver.writablePath() + "sneaky.plist");
    // The rest of the list is still used: the system is created and just the texture name is
    // dropped, which leaves an empty path.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getTextureFile(), "");
    EXPECT_TRUE(log.contains("refused"));
    ps->setTotalParticles(-1);
    EXPECT_EQ(ps->getTotalParticles(), 0);
}

// ---- drawn ----------------------------------------------------------------------------------------

class ParticleDraw : public gltest::RenderTest {
  protected:
    // Reads the red channel as brightness, which is enough because the tests calling it draw white
    // particles.
    int lum(float x, float y) const { return pixelAt(Vec2(x, y)).r; }
};

TEST_F(ParticleDraw, MissingTextureDrawsTheBuiltInSoftDot) {
    // The fallback is reported while the system is being created, so capturing has to begin before
    // that.
    engine::LogCapture log;
    engine::ValueMap d;
    d["maxParticles"] = 1;
    d["particleLifespan"] = 100.0;
    d["startParticleSize"] = 40;
    d["finishParticleSize"] = -1;
    d["startColorRed"] = 1.0;
    d["startColorGreen"] = 1.0;
    d["startColorBlue"] = 1.0;
    d["startColorAlpha"] = 1.0;
    d["finishColorRed"] = 1.0;
    d["finishColorGreen"] = 1.0;
    d["finishColorBlue"] = 1.0;
    d["finishColorAlpha"] = 1.0;
    d["textureFileName"] = "nowhere.png";
    std::string path = driver()->writablePath() + "dot.plist";
    ASSERT_TRUE(engine::FileUtils::getInstance()->writeValueMapToFile(d, path));
    ParticleSystem* ps = ParticleSystem::create(path);
    ASSERT_NE(ps, nullptr);
    EXPECT_TRUE(log.contains("built-in dot"));
    // The rate derived from the list would be 1 / 100, one particle in 100 s. Raising it lets the
    // particle appear within the three frames below.
    ps->setEmissionRate(60);
    ps->setPosition(400, 400);
    scene()->addChild(ps);
    step(3);
    ASSERT_EQ(ps->getParticleCount(), 1);
    EXPECT_TRUE(ps->isUsingBuiltInTexture());
    ASSERT_NE(ps->getTexture(), nullptr);
    // The particle is 40 wide, so its edge lies 20 from the centre. The samples go outwards: full
    // at 0, dimmer at 10, almost dark at 19 and black at 25.
    EXPECT_GT(lum(400, 400), 200) << "bright centre";
    int mid = lum(410, 400);
    EXPECT_GT(mid, 10);
    EXPECT_LT(mid, lum(400, 400)) << "soft falloff";
    EXPECT_LT(lum(419, 400), 30);
    EXPECT_EQ(lum(425, 400), 0);
}

TEST_F(ParticleDraw, TextureFromThePlistFolder) {
    // A plain red 8 x 8 picture beside the plist, in a sub-folder.
    std::string dir = driver()->writablePath() + "fx/";
    ASSERT_TRUE(engine::FileUtils::getInstance()->createDirectory(dir));
    std::vector<unsigned char> px(8 * 8 * 4);
    for (size_t i = 0; i < px.size(); i += 4) px[i] = 255, px[i + 1] = 0, px[i + 2] = 0, px[i + 3] = 255;
    // adopt takes over the reference that new already gave, so the image is freed when the pointer
    // goes out of scope.
    engine::RefPtr<engine::Image> img = engine::RefPtr<engine::Image>::adopt(new engine::Image());
    ASSERT_TRUE(img->initWithRawData(px.data(), px.size(), 8, 8, true));
    ASSERT_TRUE(img->saveToFile(dir + "red.png"));
    engine::ValueMap d;
    d["maxParticles"] = 1;
    d["particleLifespan"] = 100.0;
    d["startParticleSize"] = 30;
    d["finishParticleSize"] = -1;
    for (const char* k : {"startColorRed", "startColorGreen", "startColorBlue", "startColorAlpha", "finishColorRed",
                          "finishColorGreen", "finishColorBlue", "finishColorAlpha"})
        d[k] = 1.0;
    // A bare name is looked up in the folder of the property list, here the sub-folder and not the
    // writable root.
    d["textureFileName"] = "red.png";
    ASSERT_TRUE(engine::FileUtils::getInstance()->writeValueMapToFile(d, dir + "red.plist"));
    ParticleSystem* ps = ParticleSystem::create(dir + "red.plist");
    ASSERT_NE(ps, nullptr);
    ASSERT_NE(ps->getTexture(), nullptr);
    EXPECT_FALSE(ps->isUsingBuiltInTexture());
    // The width of 8 matches the picture written above, so the texture really came from that file.
    EXPECT_EQ(ps->getTexture()->getPixelsWide(), 8);
    ps->setEmissionRate(60);
    ps->setPosition(500, 300);
    scene()->addChild(ps);
    step(3);
    EXPECT_PIXEL_NEAR(gltest::rgb(pixelAt(Vec2(500, 300))), Color4B(255, 0, 0, 255), 1);
    // The particle is 30 wide and reaches 15 from its centre. This point is 12 away on both axes,
    // about 17 in a straight line, so it is red only if the whole square is drawn and not a round
    // dot. The next sample, 20 to the side, must be black.
    EXPECT_PIXEL_NEAR(gltest::rgb(pixelAt(Vec2(512, 312))), Color4B(255, 0, 0, 255), 1);
    EXPECT_PIXEL_NEAR(gltest::rgb(pixelAt(Vec2(520, 300))), Color4B(0, 0, 0, 255), 0);
}

// FREE particles stay where they were born, GROUPED ones move with the emitter, RELATIVE ones
// ignore the emitter's own moves but follow its parent.
struct MoveCase {
    ParticleSystem::PositionType type;
    bool moveParent;
    // Whether particles already alive should show up at the shifted place after the move.
    bool followsMove;
};

// Runs the same scene for each position type, moving either the emitter or its parent, and reads
// from the pixels whether the living particles went along.
class ParticlePositionType : public ParticleDraw, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(ParticlePositionType, ParticlesAfterTheEmitterMoves) {
    const MoveCase& c = GetParam();
    engine::Node* parent = engine::Node::create();
    scene()->addChild(parent);
    ParticleSystem* ps = still(3, 100, 60);
    ps->setPositionType(c.type);
    ps->setPosition(300, 300);
    parent->addChild(ps);
    step(5);
    ASSERT_EQ(ps->getParticleCount(), 3);
    EXPECT_GT(lum(300, 300), 200);
    // No particle may be born after the move. Light at the new place can then come only from
    // particles that were carried there.
    ps->stopSystem();
    // Both moves shift the emitter from (300, 300) to (700, 300) on screen, so one pair of sample
    // points serves all the cases.
    if (c.moveParent)
        parent->setPosition(400, 0);
    else
        ps->setPosition(700, 300);
    step();
    bool atNew = lum(700, 300) > 200, atOld = lum(300, 300) > 200;
    // The particles must be at exactly one of the two places. Checking both also catches a case
    // where they vanish or are drawn twice.
    EXPECT_EQ(atNew, c.followsMove);
    EXPECT_EQ(atOld, !c.followsMove);
}

// FREE stays behind in both moves, GROUPED follows both, and RELATIVE follows the parent's move
// but not the emitter's own.
INSTANTIATE_TEST_SUITE_P(Types, ParticlePositionType,
                         ::testing::Values(MoveCase{ParticleSystem::PositionType::FREE, false, false},
                                           MoveCase{ParticleSystem::PositionType::FREE, true, false},
                                           MoveCase{ParticleSystem::PositionType::GROUPED, false, true},
                                           MoveCase{ParticleSystem::PositionType::GROUPED, true, true},
                                           MoveCase{ParticleSystem::PositionType::RELATIVE, false, false},
                                           MoveCase{ParticleSystem::PositionType::RELATIVE, true, true}));

TEST_F(ParticleDraw, OneBatchForAllParticles) {
    // The draws of one frame by itself (a frame like the last one keeps its pixels and draws nothing).
    renderer()->setFrameReuseEnabled(false);
    // 6000 births a second are 100 a frame, so the pool of 50 is full within the two frames.
    ParticleSystem* ps = still(50, 100, 6000);
    ps->setPosVar(Vec2(300, 200));
    ps->setPosition(600, 400);
    scene()->addChild(ps);
    step(2);
    ASSERT_EQ(ps->getParticleCount(), 50);
    // The particles are spread over a wide area but share one texture and blend mode, so a single
    // draw has to cover them all.
    EXPECT_EQ(renderer()->getDrawnBatches(), 1u);
}

}  // namespace
