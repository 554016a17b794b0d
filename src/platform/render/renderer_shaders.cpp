// GLSL sources of the renderer's programs.
#include "renderer_impl.h"

namespace RendererShaders {
// Tone shoulder and sRGB encoding shared by every lit output.
const char* const kEncode = R"(
uniform float uExposure;
vec3 Encode(vec3 c) {
  c = max(c * uExposure, 0.0);
  // Highlights roll off above 0.8 instead of clipping to flat white.
  vec3 over = max(c - 0.8, 0.0);
  c = min(c, 0.8) + 0.2 * (1.0 - exp(-over / 0.2));
  vec3 lo = c * 12.92;
  vec3 hi = 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055;
  return mix(lo, hi, step(0.0031308, c));
}
)";

// Where a draw's copies start in the bound instance block: a uniform per draw, or with
// multi-draw (MULTI_DRAW defined) a table of every draw in the call, read by gl_DrawID.
const char* const kInstanceBase = R"(
#ifdef MULTI_DRAW
uniform ivec4 uBases[16];
#define BASE uBases[gl_DrawID >> 2][gl_DrawID & 3]
#else
uniform int uBase;
#define BASE uBase
#endif
)";

// The vertex shaders that read instance blocks follow kInstanceBase (and the version line).
const char* const kLitVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
// Each drawn copy of the mesh: its matrices and material, picked by the instance number.
struct Instance {
  mat4 model;
  vec4 normal0, normal1, normal2;  // w: emission
  vec4 colour, params;
};
layout(std140) uniform Instances { Instance uInstances[112]; };
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
flat out vec4 vColour;
flat out vec3 vEmission;
flat out vec4 vParams;
void main() {
  Instance inst = uInstances[BASE + gl_InstanceID];
  vec4 w = inst.model * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = mat3(inst.normal0.xyz, inst.normal1.xyz, inst.normal2.xyz) * aNormal;
  vUv = aUv;
  vColour = inst.colour;
  vEmission = vec3(inst.normal0.w, inst.normal1.w, inst.normal2.w);
  vParams = inst.params;
  gl_Position = uViewProj * w;
}
)";

// Follows a version line and kEncode, whose Encode it calls; its inputs must match kLitVertex's
// outputs in type and flat qualifier. Unlit pixels skip lights and shadows but still get emission,
// fog and encoding. Smoothness sets the highlight exponent: 0 gives exp2(2) = 4, 1 gives exp2(11)
// = 2048. Full metallic keeps a quarter of the albedo. Between 80% and 100% of uShadowRadius the
// shadow fades to fully lit, so the edge of the covered area shows no hard line. Fog leaves alpha
// alone.
const char* const kLitFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
flat in vec4 vColour;
flat in vec3 vEmission;
flat in vec4 vParams;  // smoothness, metallic, unlit, receives shadows
uniform int uHasTexture;
uniform sampler2D uTexture;
uniform sampler2DShadow uShadowMap;
uniform vec3 uCameraPos;
uniform vec3 uToLight;
uniform vec3 uLightColour;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform vec3 uFogColour;
uniform int uFogOn;
uniform vec2 uFogRange;
uniform float uRim;
uniform int uShadowOn;
uniform int uShadowSoft;  // 0: one filtered lookup instead of nine
uniform mat4 uLightViewProj;
uniform float uShadowTexelWorld;
uniform float uShadowTexel;
uniform float uShadowStrength;
uniform vec3 uShadowCentre;
uniform float uShadowRadius;
out vec4 oColour;

float ShadowFactor(vec3 n, float ndl) {
  if (uShadowOn == 0 || vParams.w < 0.5) return 1.0;
  // Push the lookup off the surface, more at grazing light where acne starts.
  float grazing = sqrt(clamp(1.0 - ndl * ndl, 0.0, 1.0));
  vec3 p = vWorld + n * uShadowTexelWorld * (0.8 + 2.0 * grazing);
  vec3 s = (uLightViewProj * vec4(p, 1.0)).xyz * 0.5 + 0.5;
  if (s.z >= 1.0) return 1.0;
  float sum = 0.0;
  if (uShadowSoft == 0) {
    sum = texture(uShadowMap, s);
  } else {
    for (int y = -1; y <= 1; ++y)
      for (int x = -1; x <= 1; ++x)
        sum += texture(uShadowMap, vec3(s.xy + vec2(x, y) * uShadowTexel * 1.25, s.z));
    sum /= 9.0;
  }
  float fade = smoothstep(uShadowRadius * 0.8, uShadowRadius, distance(vWorld, uShadowCentre));
  return mix(sum, 1.0, fade);
}

void main() {
  vec4 base = vColour;
  if (uHasTexture != 0) base *= texture(uTexture, vUv);
  float smoothness = vParams.x, metallic = vParams.y;
  vec3 colour;
  if (vParams.z > 0.5) {
    colour = base.rgb + vEmission;
  } else {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 v = normalize(uCameraPos - vWorld);
    float ndl = dot(n, uToLight);
    float shadow = ShadowFactor(n, ndl);
    float direct = max(ndl, 0.0) * mix(1.0, shadow, uShadowStrength);
    vec3 hemi = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
    vec3 albedo = base.rgb * (1.0 - 0.75 * metallic);
    vec3 h = normalize(uToLight + v);
    float power = exp2(2.0 + 9.0 * smoothness);
    vec3 specColour = mix(vec3(0.04), base.rgb, metallic);
    vec3 highlight = specColour * pow(max(dot(n, h), 0.0), power) * (power + 8.0) / 25.1327;
    float rim = pow(1.0 - clamp(dot(n, v), 0.0, 1.0), 3.0) * uRim;
    colour = albedo * hemi + (albedo + highlight) * uLightColour * direct + uAmbientSky * rim * (0.5 + 0.5 * max(n.y, 0.0)) +
             vEmission;
  }
  if (uFogOn != 0) {
    float f = smoothstep(uFogRange.x, uFogRange.y, distance(uCameraPos, vWorld));
    colour = mix(colour, uFogColour, f);
  }
  oColour = vec4(Encode(colour), base.a);
}
)";

// Needs a version line and kInstanceBase in front for BASE. The matrices already combine light and
// model, so one multiply is enough. gl_InstanceID restarts at 0 for each draw, which is why BASE
// is added; under MULTI_DRAW, draw 6 reads uBases[1][2]. The sum must stay below 256: 256 matrices
// of 64 bytes fill 16384 bytes, the smallest uniform block limit that OpenGL guarantees.
const char* const kShadowVertex = R"(
layout(location = 0) in vec3 aPos;
layout(std140) uniform ShadowInstances { mat4 uLightMvp[256]; };
void main() { gl_Position = uLightMvp[BASE + gl_InstanceID] * vec4(aPos, 1.0); }
)";

// Writes no colour; the depth that rasterisation stores is the whole result. It carries its own
// version line, so nothing but blanks or comments may be put in front of it.
const char* const kShadowFragment = R"(#version 330 core
void main() {}
)";

// Takes no attributes: a draw of three vertices gives the corners (-1,-1), (3,-1) and (-1,3),
// whose overlap with the screen is all of it. With z equal to w the depth is exactly 1, so against
// a depth buffer cleared to 1 the test must accept equal values.
const char* const kSkyVertex = R"(#version 330 core
out vec2 vNdc;
void main() {
  // One triangle covering the screen, on the far plane.
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vNdc = p;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Follows a version line and kEncode. Each pixel is unprojected to the far plane, divided by w and
// taken relative to uCameraPos, so uInvViewProj and uCameraPos must belong to the same view. Both
// branches give uHorizon at y = 0, which avoids a seam, and the ground colour is reached at y =
// -0.3. Looking straight at the light adds 4.1 times uSunColour, which Encode then rolls off.
const char* const kSkyFragment = R"(
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uToLight;
uniform vec3 uSunColour;
out vec4 oColour;
void main() {
  vec4 w = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(w.xyz / w.w - uCameraPos);
  float y = dir.y;
  vec3 c = y >= 0.0 ? mix(uHorizon, uTop, pow(clamp(y, 0.0, 1.0), 0.6))
                    : mix(uHorizon, uGround, smoothstep(0.0, 0.3, -y));
  float sd = max(dot(dir, uToLight), 0.0);
  c += uSunColour * (pow(sd, 1200.0) * 4.0 + pow(sd, 20.0) * 0.1);
  oColour = vec4(Encode(c), 1.0);
}
)";

// There is no model matrix, so aPos must already be in the space uViewProj maps from. Colour comes
// per vertex, which lets glyphs of different colours share a draw.
const char* const kTextVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColour;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColour;
void main() {
  vUv = aUv;
  vColour = aColour;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// The atlas's red channel scales alpha only, so the output is not premultiplied and needs blending
// by source alpha. Discarded pixels write no depth either; for an opaque colour, a coverage of
// 1/255 (about 0.0039) is dropped and 2/255 is kept. Encode is not applied, so exposure does not
// change text.
const char* const kTextFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColour;
uniform sampler2D uAtlas;
out vec4 oColour;
void main() {
  float a = vColour.a * texture(uAtlas, vUv).r;
  if (a < 0.004) discard;
  oColour = vec4(vColour.rgb, a);
}
)";
}  // namespace RendererShaders
