// Single-value uniforms of a shader state: values reach the program, an unchanged value is not
// sent again, misuse is refused with a log line.
#include <gtest/gtest.h>

#include <cstdio>

#include "support_zir.h"
#include "ZIRPlayer/Render/GLP.h"
#include "ZIRPlayer/Render/GLP/Sources.h"
#include "ZIRPlayer/Render/Renderer.h"

namespace {

// SetUp() writes the file to this path below the asset root, and both shader caches then load it
// by the same name.
const char* const kPath = "vqGLP/TestUniforms.glp";

// Every uniform feeds an output, since a linker may drop one that does not, and its location would
// then be -1.
const char* const kVertex = R"(attribute vec4 a_position;
uniform int u_i;
uniform float u_f;
uniform vec2 u_v2;
uniform vec3 u_v3;
uniform vec4 u_v4;
uniform mat3 u_m3;
uniform mat4 u_m4;
varying vec4 v_sum;
void main() {
    v_sum = vec4(float(u_i) + u_f + u_v2.y + u_v3.z, u_v4.w + u_m3[2][1], 0.0, 1.0);
    gl_Position = u_m4 * a_position;
}
)";
const char* const kFragment = R"(varying vec4 v_sum;
void main() { gl_FragColor = v_sum; }
)";

class ShaderStateTest : public zirtest::ZirGLTest {
  protected:
    void SetUp() override {
        zirtest::ZirGLTest::SetUp();
        // The base SetUp() can skip or fail, yet control still returns here, so the rest has to be
        // left out explicitly.
        if (IsSkipped() || HasFatalFailure()) return;
        ZIR::GLP::WriteOptions o;
        o.second = true;
        // The two sources hold no precision statement, so it is passed separately; a GLSL ES
        // fragment shader needs one for its floats.
        const std::vector<uint8_t> bytes = ZIR::GLP::writeGLP(kVertex, kFragment, "precision mediump float;\n", o);
        std::FILE* f = std::fopen((assetRoot() + kPath).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        // Closing flushes the buffered bytes, which must be in the file before the cache opens the
        // path.
        std::fclose(f);
        shader = ZIR::GLP::ShaderCache::getInstance()->getProgram(kPath);
        ASSERT_TRUE(shader);
        // An attribute binding takes effect only at the next link, so it has to come first.
        shader->bindAttribLocation(0, "a_position");
        ASSERT_EQ(shader->link(), 1);
        program = shader->getGLProgram();
    }
    void TearDown() override {
        shader.reset();
        zirtest::ZirGLTest::TearDown();
    }
    GLint location(const char* name) const { return glGetUniformLocation(program, name); }
    std::vector<float> floats(const char* name, size_t n) const {
        // No expected value is -1, so an entry that the query did not fill stands out.
        std::vector<float> v(n, -1.0f);
        glGetUniformfv(program, location(name), v.data());
        return v;
    }
    // Enough slots for every location of the test program.
    uint32_t slots() const {
        // The number of active uniforms is not enough on its own, because locations need not be
        // consecutive. With seven uniforms and a highest location of 9, the result is max(7, 9 +
        // 1) = 10.
        GLint n = 0;
        glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &n);
        GLint most = 0;
        for (const char* u : {"u_i", "u_f", "u_v2", "u_v3", "u_v4", "u_m3", "u_m4"}) most = std::max(most, location(u));
        return uint32_t(std::max(n, most + 1));
    }

    std::shared_ptr<ZIR::GLP::Shader> shader;
    GLuint program = 0;
};

TEST_F(ShaderStateTest, EveryKindReachesTheProgramAfterApply) {
    ZIR::ShaderState s(shader, slots());
    ZIR::mat3 m3;
    // Storage is column by column: 2 * 3 + 1 = 7 here and 3 * 4 + 0 = 12 for the mat4. A
    // transposed upload would put the values at 5 and 3 instead, so cells off the diagonal reveal
    // it.
    m3.m[7] = 5.5f;  // column 2, row 1
    ZIR::mat4 m4;
    m4.m[12] = 3.0f;  // translation x
    EXPECT_TRUE(s.setInt("u_i", 7));
    EXPECT_TRUE(s.setFloat("u_f", 0.25f));
    EXPECT_TRUE(s.setVec2("u_v2", ZIR::vec2(1, 2)));
    EXPECT_TRUE(s.setVec3("u_v3", ZIR::vec3(3, 4, 5)));
    EXPECT_TRUE(s.setVec4("u_v4", ZIR::vec4(6, 7, 8, 9)));
    EXPECT_TRUE(s.setMat3("u_m3", m3));
    EXPECT_TRUE(s.setMat4("u_m4", m4));
    ASSERT_TRUE(s.apply());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    GLint i = 0;
    glGetUniformiv(program, location("u_i"), &i);
    EXPECT_EQ(i, 7);
    EXPECT_FLOAT_EQ(floats("u_f", 1)[0], 0.25f);
    EXPECT_EQ(floats("u_v2", 2), (std::vector<float>{1, 2}));
    EXPECT_EQ(floats("u_v3", 3), (std::vector<float>{3, 4, 5}));
    EXPECT_EQ(floats("u_v4", 4), (std::vector<float>{6, 7, 8, 9}));
    EXPECT_FLOAT_EQ(floats("u_m3", 9)[7], 5.5f);
    EXPECT_FLOAT_EQ(floats("u_m4", 16)[12], 3.0f);

    // The value lives in the state's slot at the uniform's location, one element.
    const ZIR::Uniform* u = s.getUniform("u_v3");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->count, 1u);
    EXPECT_EQ(u->data, s.getData(uint32_t(location("u_v3"))));
    EXPECT_FLOAT_EQ(static_cast<const float*>(s.getData(uint32_t(location("u_v3"))))[2], 5.0f);
    EXPECT_EQ(s.getData(s.getSlotCount()), nullptr);
}

TEST_F(ShaderStateTest, OnlyAChangedValueIsUploadedAgain) {
    ZIR::ShaderState s(shader, slots());
    ASSERT_TRUE(s.setFloat("u_f", 1.0f));
    ASSERT_TRUE(s.apply());
    ASSERT_FLOAT_EQ(floats("u_f", 1)[0], 1.0f);

    // Written behind the state's back: a re-upload would overwrite it.
    const auto behindTheBack = [&] {
        // glUniform1f writes to the current program, so the program is selected first. 42 is a
        // value that no state here sets, which makes it a marker: it survives exactly when nothing
        // is uploaded.
        glUseProgram(program);
        glUniform1f(location("u_f"), 42.0f);
    };
    behindTheBack();
    ASSERT_TRUE(s.apply());
    EXPECT_FLOAT_EQ(floats("u_f", 1)[0], 42.0f) << "nothing changed, nothing sent";
    ASSERT_TRUE(s.setFloat("u_f", 1.0f));
    ASSERT_TRUE(s.apply());
    EXPECT_FLOAT_EQ(floats("u_f", 1)[0], 42.0f) << "the same value is not sent again";

    ASSERT_TRUE(s.setFloat("u_f", 2.0f));
    ASSERT_TRUE(s.apply());
    EXPECT_FLOAT_EQ(floats("u_f", 1)[0], 2.0f);

    behindTheBack();
    // The stored value is still 2, so only the invalidation can cause this upload.
    s.invalidateUniform("u_f");
    ASSERT_TRUE(s.apply());
    EXPECT_FLOAT_EQ(floats("u_f", 1)[0], 2.0f) << "an invalidated uniform is sent again";

    // A second state of the same shader that uploaded its own value makes ours go up again.
    ZIR::ShaderState other(shader, slots());
    ASSERT_TRUE(other.setFloat("u_f", 9.0f));
    ASSERT_TRUE(other.apply());
    // The value in s is unchanged since its last upload, but the program now holds 9. Comparing s
    // with its own past would send nothing, so the upload by the other state has to be noticed
    // too; the raw GL write above was not.
    ASSERT_TRUE(s.apply());
    EXPECT_FLOAT_EQ(floats("u_f", 1)[0], 2.0f);
}

TEST_F(ShaderStateTest, MisuseIsRefusedWithALogLine) {
    struct Case {
        const char* what;
        uint32_t slots;
        const char* name;
        const char* logged;
    };
    // The uniform at the highest location is beyond a single slot.
    const char* last = "u_i";
    // Locations are assigned at link time, so the highest is looked up. It must exceed 0, because
    // a single slot covers location 0 alone.
    for (const char* u : {"u_i", "u_f", "u_v2", "u_v3", "u_v4", "u_m3", "u_m4"}) {
        if (location(u) > location(last)) last = u;
    }
    ASSERT_GT(location(last), 0);
    const Case cases[] = {
        {"state without slots", 0, "u_f", "no value slots"},
        {"uniform the program lacks", slots(), "u_missing", "lacks it"},
        {"location beyond the slots", 1, last, "beyond"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZIR::ShaderState s(shader, c.slots);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(s.setMat4(c.name, ZIR::mat4()));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.logged), std::string::npos) << out;
        EXPECT_NE(out.find(c.name), std::string::npos) << out;
        // A refused call must leave nothing behind that breaks apply(), which succeeds even for
        // the state with no slots.
        EXPECT_TRUE(s.apply());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    // A name bound to caller data, or set with another kind, keeps its binding.
    ZIR::ShaderState s(shader, slots());
    const float mine[2] = {4, 5};
    s.setVec2V("u_v2", mine, 1);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(s.setVec2("u_v2", ZIR::vec2(0, 0)));
    EXPECT_TRUE(s.setInt("u_i", 1));
    // The first setter fixes the kind, so after setInt() the same name refuses a float.
    EXPECT_FALSE(s.setFloat("u_i", 1.0f));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("u_v2"), std::string::npos) << out;
    ASSERT_TRUE(s.apply());
    EXPECT_EQ(floats("u_v2", 2), (std::vector<float>{4, 5}));
}

// The small binder over a GLPShader: kinds by their tags, attributes by index, uniforms by name.
TEST_F(ShaderStateTest, GLPBinderIssuesItsAttributesAndUploadsItsUniforms) {
    std::shared_ptr<GLPShader> glp = GLPShaderCache::getInstance()->getProgram(kPath);
    ASSERT_TRUE(glp && glp->getGLProgram());
    glp->bindAttribLocation(0, "a_position");
    ASSERT_EQ(glp->link(), 1);
    const GLuint p = glp->getGLProgram();
    // use() changes the current program, so the earlier one is saved here and restored at the end.
    GLint before = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &before);

    GLPShaderState state(glp);
    struct Case {
        const char* name;
        const GLPShader::UniformType& type;
        std::vector<float> values;
    };
    const std::vector<Case> cases = {
        {"u_f", GLPShader::TYPE_FLOAT, {0.5f}},
        {"u_v2", GLPShader::TYPE_VEC2, {1, 2}},
        {"u_v3", GLPShader::TYPE_VEC3, {3, 4, 5}},
        {"u_v4", GLPShader::TYPE_VEC4, {6, 7, 8, 9}},
        {"u_m4", GLPShader::TYPE_MAT4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 0, 1}},
    };
    for (const Case& c : cases) {
        GLPUniform& u = state.getUniform(c.name);
        // The kind comes first because it gives the element size: 3 floats make 12 bytes for a
        // vec3, 16 make 64 for a mat4.
        u.setType(c.type);
        EXPECT_EQ(u.getElementSize(), c.values.size() * 4) << c.name;
        u.set(c.values.data(), 1);
    }
    const int32_t seven = 7;
    state.getUniform("u_i").setType(GLPShader::TYPE_INT);
    state.getUniform("u_i").set(&seven, 1);
    // A name the program lacks, and one without a kind, send nothing.
    state.getUniform("u_missing").setType(GLPShader::TYPE_FLOAT);
    state.getUniform("u_missing").set(&cases[0].values[0], 1);
    state.getUniform("u_nokind").set(&cases[0].values[0], 1);
    // Without a kind no element size is known, so set() takes nothing in and the count stays 0.
    EXPECT_EQ(state.getUniform("u_nokind").getCount(), 0u);

    // GL keeps only the address of client-side vertex data, so the arrays must stay in place; the
    // address itself is compared below.
    static const float first[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    static const float second[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    GLPAtrribute a;
    a.index = 0;
    a.size = 2;
    a.pointer = first;
    state.setAttribute(a);
    a.size = 3;
    a.pointer = second;
    state.setAttribute(a);  // the same index: replaces
    EXPECT_EQ(state.getAttributes().size(), 1u);

    // With no program current, finding p afterwards proves that use() selected it.
    glUseProgram(0);
    ASSERT_EQ(state.use(), 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(GLuint(current), p);
    for (const Case& c : cases) {
        std::vector<float> got(c.values.size(), -1.0f);
        glGetUniformfv(p, glGetUniformLocation(p, c.name), got.data());
        EXPECT_EQ(got, c.values) << c.name;
    }
    GLint i = 0;
    glGetUniformiv(p, glGetUniformLocation(p, "u_i"), &i);
    EXPECT_EQ(i, 7);
    void* pointer = nullptr;
    glGetVertexAttribPointerv(0, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    // Address and size both come from the second array, so the replacement reached GL and not just
    // the list.
    EXPECT_EQ(pointer, second);
    GLint size = 0;
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    EXPECT_EQ(size, 3);

    // More elements than before: the block grows and holds them all.
    const float two[2] = {11, 12};
    // One element was stored before; two floats need 8 bytes instead of 4, and index 1 reads the
    // second.
    state.getUniform("u_f").set(two, 2);
    EXPECT_EQ(state.getUniform("u_f").getCount(), 2u);
    EXPECT_EQ(static_cast<const float*>(state.getUniform("u_f").getData())[1], 12.0f);

    EXPECT_EQ(GLPShaderState(nullptr).use(), 0);
    glUseProgram(GLuint(before));
}

}  // namespace
