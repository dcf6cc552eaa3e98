// ".glp" files: the reader on well-formed and damaged bytes, the packaged-only lookup, the cache.
#include <gtest/gtest.h>

#include <fstream>

#include "support_zir.h"
#include "ZIRPlayer/Render/GLP.h"
#include "ZIRPlayer/Render/GLP/Sources.h"
#include "engine/FileUtils.h"

using ZIR::GLP::Dao;
using ZIR::GLP::TableEntry;
using ZIR::GLP::WriteOptions;
using ZIR::GLP::writeGLP;

namespace {

// Feeds generated ".glp" bytes to the reader and checks the texts, tables, state and messages that
// come out, then does the same through files and the two program caches. writeGLP builds the bytes
// from a WriteOptions value, so a test can change one option or overwrite one byte and know which
// result must follow. The file tests need a GL context, and write their own files into the asset
// root where the shipped ones lie. Both caches are singletons that keep programs between calls, so
// the tests also pin down when an entry is shared, refused or dropped.
TEST(GLPReader, ReadsScrambledAndPlainSourcesAndTheTablesOfTheirOwnKind) {
    // Both storage forms must give exactly the same results, so every expectation below is shared.
    for (bool plain : {false, true}) {
        WriteOptions o;
        o.plain = plain;
        o.tables = true;
        // The first number after the name is the kind, 0 for an attribute and 1 for a uniform.
        // u_wrong carries 1 in the attribute list, so it is dropped and does not move to the
        // uniforms. The second a_position, with its 5s, loses to the first.
        o.attributes = {{"a_position", 0, 1, 2, 0}, {"u_wrong", 1, 0, 0, 9}, {"a_position", 0, 5, 5, 5}};
        o.uniforms = {{"u_matrix", 1, 3, 4, 7}, {"a_wrong", 0, 0, 0, 0}};
        o.second = true;
        o.secondSource = "dx";
        Dao dao;
        // The vertex text ends in two bytes above 0x7F, which must survive the scrambled form
        // unchanged.
        ASSERT_EQ(dao.openBuffer(writeGLP("void main(){}\xC3\xA9", "frag", "#define X 1", o)), 1);
        EXPECT_EQ(dao.getVertexSource(), "void main(){}\xC3\xA9");
        EXPECT_EQ(dao.getFragmentSource(), "frag");
        EXPECT_EQ(dao.getDefinitionsSource(), "#define X 1");
        EXPECT_EQ(dao.getDxBytecode(), "dx");
        ASSERT_NE(dao.getAttribute("a_position"), nullptr);
        EXPECT_EQ(dao.getAttribute("a_position")->wordA, 1u);  // the first of a repeated name stays
        EXPECT_EQ(dao.getAttribute("u_wrong"), nullptr);
        EXPECT_EQ(dao.getUniform("u_wrong"), nullptr);
        ASSERT_NE(dao.getUniform("u_matrix"), nullptr);
        EXPECT_EQ(dao.getUniform("u_matrix")->location, 7u);
        EXPECT_EQ(dao.getUniform("a_wrong"), nullptr);
    }
}

TEST(GLPReader, SourcesDirectlyAndNoSecondPlatformSourceReadFineWithAWarning) {
    WriteOptions o;
    o.plain = true;
    Dao dao;
    testing::internal::CaptureStdout();
    EXPECT_EQ(dao.openBuffer(writeGLP("v", "f", "", o)), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("GLP warning: File doesnt have directX source"),
              std::string::npos);
    EXPECT_TRUE(dao.getAttributes().empty());
    EXPECT_EQ(dao.getState(), 1);
    o.state = 3;
    ASSERT_EQ(dao.openBuffer(writeGLP("v", "f", "", o)), 1);
    EXPECT_EQ(dao.getState(), 3);  // the file's byte, not derived from the texts
    // Works the state out again from the texts held, which replaces the 3 taken from the file by
    // 1.
    dao.setState();
    EXPECT_EQ(dao.getState(), 1);
}

TEST(GLPReader, DamagedFilesFailWithTheMessageAndNeverReadPastTheEnd) {
    WriteOptions o;
    o.tables = true;
    o.uniforms = {{"u_a", 1, 0, 0, 0}};
    const std::vector<uint8_t> good = writeGLP("vertex", "fragment", "defs", o);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // The cuts fall at the very start, among the tags and counts, halfway through, and two bytes
    // before the end, so that different reads run into the missing data.
    for (size_t n : {size_t(0), size_t(1), size_t(5), size_t(8), size_t(12), good.size() / 2, good.size() - 2}) {
        cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + long(n))});
    }
    // Returns a changed copy and leaves good intact, so each case carries exactly one damaged
    // byte.
    auto poke = [&](size_t at, uint8_t v) {
        std::vector<uint8_t> b = good;
        b[at] = v;
        return b;
    };
    cases.push_back({"start tag", poke(0, 1)});
    cases.push_back({"section tag", poke(7, 11)});
    cases.push_back({"attribute tag", poke(8, 33)});
    cases.push_back({"huge attribute count", poke(12, 0xFF)});
    // Written without tables, so the vertex length sits at offset 8, where good has its attribute
    // tag.
    std::vector<uint8_t> hugeBlob = writeGLP("v", "f", "d", WriteOptions());
    // The length of "v" is stored low byte first as 01 00 00 00. Setting the fourth byte to 7F
    // makes it 0x7F000001, about two thousand million bytes in a file of a few dozen.
    hugeBlob[8 + 3] = 0x7F;  // vertex length 0x7F000001
    cases.push_back({"huge blob length", hugeBlob});
    for (const Case& c : cases) {
        // A new Dao for each case, so nothing from an earlier read can influence the result.
        Dao dao;
        testing::internal::CaptureStdout();
        EXPECT_EQ(dao.openBuffer(c.bytes), 0) << c.what;
        EXPECT_NE(testing::internal::GetCapturedStdout().find("GLP error: failed to open file"), std::string::npos) << c.what;
    }
}

class GLPFiles : public zirtest::ZirGLTest {};

TEST_F(GLPFiles, OnlyThePackagedAssetsAreReadAndOnlyAnExactAssetsPrefixIsCut) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ZIR::GLP::readPackagedAsset("vqGLP/GLMAA.glp", bytes));
    EXPECT_TRUE(ZIR::GLP::readPackagedAsset("assets/vqGLP/GLMAA.glp", bytes));
    // The prefix counts only with its slash. This name merely starts with the same letters, so it
    // is looked up whole and not found.
    EXPECT_FALSE(ZIR::GLP::readPackagedAsset("assetsXvqGLP/GLMAA.glp", bytes));
    EXPECT_FALSE(ZIR::GLP::readPackagedAsset("../etc/passwd", bytes));
    EXPECT_FALSE(ZIR::GLP::readPackagedAsset("/etc/passwd", bytes));
    // A downloaded file of the same name in the writable folder is never used.
    auto* fu = engine::FileUtils::getInstance();
    const std::string writable = fu->getWritablePath();
    fu->createDirectory(writable + "vqGLP");
    {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the lookup.
        std::ofstream(writable + "vqGLP/Evil.glp", std::ios::binary) << "x";
    }
    // With the folder on the search path an ordinary lookup could reach the file, so the refusal
    // below must come from readPackagedAsset itself.
    fu->addSearchPath(writable, true);
    EXPECT_FALSE(ZIR::GLP::readPackagedAsset("vqGLP/Evil.glp", bytes));
}

TEST_F(GLPFiles, EveryShippedProgramCompilesAndLinksAndTheCacheSharesIt) {
    auto* cache = ZIR::GLP::ShaderCache::getInstance();
    for (const auto& f : ZIR::GLP::sourceFiles()) {
        auto s = cache->getProgram(f.path);
        EXPECT_TRUE(s->isCompiled()) << f.path;
        // GL applies attribute bindings at link time, so this has to come before link().
        s->bindAttribLocation(0, "a_position");
        EXPECT_EQ(s->link(), 1) << f.path;
        EXPECT_EQ(cache->getProgram(f.path), s);
    }
    auto s = cache->getProgram("vqGLP/ZIRMainGLMAA.glp");
    EXPECT_EQ(s->getUniformLocation("u_nothing"), -1);
    cache->clear();
    EXPECT_NE(cache->getProgram("vqGLP/ZIRMainGLMAA.glp"), s);
    // The call above loaded the program again, so the first removal finds an entry and returns 1,
    // and the second finds none.
    EXPECT_EQ(cache->removeProgram("vqGLP/ZIRMainGLMAA.glp"), 1);
    EXPECT_EQ(cache->removeProgram("vqGLP/ZIRMainGLMAA.glp"), 0);
}

TEST_F(GLPFiles, AFailedLoadIsNotCachedAndSaysWhich) {
    auto* cache = ZIR::GLP::ShaderCache::getInstance();
    testing::internal::CaptureStdout();
    auto s = cache->getProgram("vqGLP/Missing.glp");
    const std::string out = testing::internal::GetCapturedStdout();
    // A failed load still gives an object, not null. It has program 0, and use() answers 0.
    EXPECT_EQ(s->getGLProgram(), 0u);
    EXPECT_EQ(s->use(), 0);
    EXPECT_FALSE(cache->isCached("vqGLP/Missing.glp"));
    EXPECT_NE(out.find("vqGLP/Missing.glp"), std::string::npos);
    // A file that says it has no source refuses to compile.
    WriteOptions o;
    // Both texts are present and valid, but the state byte alone decides: 3 makes the compile
    // refuse.
    o.state = 3;
    const auto bytes = writeGLP("void main(){gl_Position=vec4(0.0);}", "void main(){}", "", o);
    std::ofstream(assetRoot() + "vqGLP/NoSource.glp", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    testing::internal::CaptureStdout();
    auto n = cache->getProgram("vqGLP/NoSource.glp");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("GLP Error: glp shader has no source!"), std::string::npos);
    EXPECT_FALSE(n->isCompiled());
    EXPECT_FALSE(cache->isCached("vqGLP/NoSource.glp"));
}

}  // namespace

namespace {

TEST_F(GLPFiles, TheLightingFrontEndUsesTheFilesUniformLocations) {
    WriteOptions o;
    o.tables = true;
    // 42 is a location GL would hardly assign to the only uniform, so getting it back shows that
    // the file's table is consulted.
    o.uniforms = {{"u_colour", 1, 0, 0, 42}};
    const auto bytes = writeGLP("attribute vec4 a_position; void main(){ gl_Position = a_position; }",
                                "precision mediump float; uniform vec4 u_colour; void main(){ gl_FragColor = u_colour; }", "", o);
    std::ofstream(assetRoot() + "vqGLP/Light.glp", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    auto s = GLPShaderCache::getInstance()->getProgram("vqGLP/Light.glp");
    ASSERT_TRUE(s->isCompiled());
    s->bindAttribLocation(0, "a_position");
    EXPECT_EQ(s->link(), 1);
    EXPECT_EQ(s->getUniformLocationForName("u_colour"), 42);
    EXPECT_EQ(s->getUniformLocationForName("u_none"), -1);
    EXPECT_EQ(GLPShaderCache::getInstance()->getProgram("vqGLP/Light.glp"), s);
    EXPECT_EQ(s->initShader("vqGLP/Light.glp"), 0);  // a program exists already
    auto missing = GLPShaderCache::getInstance()->getProgram("vqGLP/None.glp");
    EXPECT_EQ(missing->use(), 0);
    // The failed program was not kept, so asking again gives a different object.
    EXPECT_NE(GLPShaderCache::getInstance()->getProgram("vqGLP/None.glp"), missing);
    // This cache is separate from ZIR::GLP::ShaderCache and would otherwise hold Light.glp beyond
    // this test.
    GLPShaderCache::getInstance()->clear();
}

}  // namespace
