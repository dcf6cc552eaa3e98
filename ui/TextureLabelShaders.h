#pragma once
// The texture label's two fragment programs, packaged as "vqother/stroke.fsh" and
// "vqother/shade.fsh" (the label reads them from there; the demo-content generator writes them).
// Header-only so the generator needs no link to the toolkit.

namespace vq {
namespace labelshaders {

// The outline: the largest coverage within r_stroke points, in the stroke colour (premultiplied).
inline constexpr const char kStrokeFragment[] = R"(#ifdef GL_ES
precision mediump float;
#endif
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D CC_Texture0;
uniform vec2 texSize;
uniform float r_stroke;
uniform vec4 strokeColor;
void main() {
    float cover = 0.0;
    for (int i = 0; i < 16; ++i) {
        float a = 6.2831853 * float(i) / 16.0;
        for (int k = 1; k <= 4; ++k) {
            vec2 offset = vec2(cos(a), sin(a)) * r_stroke * float(k) / 4.0 / texSize;
            cover = max(cover, texture2D(CC_Texture0, v_texCoord + offset).a);
        }
    }
    gl_FragColor = vec4(strokeColor.rgb * strokeColor.a, strokeColor.a) * cover * v_fragmentColor.a;
}
)";

// The text in the font colour over its shade, moved r_shade points against shadeDir.
inline constexpr const char kShadeFragment[] = R"(#ifdef GL_ES
precision mediump float;
#endif
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D CC_Texture0;
uniform vec2 texSize;
uniform float r_shade;
uniform vec2 shadeDir;
uniform vec4 shadeColor;
uniform vec4 fontColor;
void main() {
    float text = texture2D(CC_Texture0, v_texCoord).a;
    float shade = texture2D(CC_Texture0, v_texCoord + vec2(-shadeDir.x, shadeDir.y) * r_shade / texSize).a;
    vec4 front = vec4(fontColor.rgb * fontColor.a, fontColor.a) * text;
    vec4 back = vec4(shadeColor.rgb * shadeColor.a, shadeColor.a) * shade;
    gl_FragColor = (front + back * (1.0 - front.a)) * v_fragmentColor.a;
}
)";

}  // namespace labelshaders
}  // namespace vq
