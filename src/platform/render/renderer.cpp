/*
 * Draws a frame from queued work: BeginFrame empties the queues, Submit and SubmitText3D fill
 * them, and EndFrame makes the targets fit, renders and closes the figures. Meshes share one
 * vertex and one index buffer, the arena, whose free space Ranges hands out and whose contents are
 * mirrored on the CPU so the buffers can grow. Queued draws and texts hold pointers to meshes and
 * cached layouts, so they are dropped before those can go. Code here that binds textures or
 * framebuffers directly calls gl.ForgetBindings, because gl tracks what it believes is bound. A
 * current GL context is needed from Create on.
 */
#include "platform/render/renderer.h"

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten/html5_webgl.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/debug.h"
#include "platform/frame_budget.h"
#include "gl_util.h"
#include "renderer_impl.h"
#include "platform/render/text.h"

using namespace RendererDetail;
using namespace RendererShaders;

namespace {
// One NaN or infinity in any of the 16 entries is enough to refuse the matrix.
bool FiniteMatrix(const glm::mat4& m) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!std::isfinite(m[c][r])) return false;
  return true;
}
}  // namespace

// The shadow map's depth texture and framebuffer, made again when its size changes.
bool Renderer::Impl::MakeShadowMap(int size) {
  // Cheap to call again with the size already built: SetQuality does so on each change that keeps
  // shadows on.
  if (shadowMap && shadowMapBuilt == size) return true;
  if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
  if (shadowMap) glDeleteTextures(1, &shadowMap);
  // GL may hand a deleted name out again, so a remembered binding could seem to match the new
  // texture and its bind be skipped.
  gl.ForgetBindings();
  shadowMapBound = false;
  glGenTextures(1, &shadowMap);
  glBindTexture(GL_TEXTURE_2D, shadowMap);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
#ifdef __EMSCRIPTEN__
  // WebGL2 has no border colour; shadows fade out before the map's edge anyway.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
#else
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
  const float border[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // outside the map counts as lit
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
#endif
  // With comparison on, a lookup returns the outcome of the depth test instead of the depth, and
  // linear filtering then softens the edge between lit and shadowed texels.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glGenFramebuffers(1, &shadowFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap, 0);
  // There is no colour attachment, so drawing and reading colour are switched off; desktop GL 3.3
  // would otherwise call the framebuffer incomplete.
  const GLenum noColour = GL_NONE;
  glDrawBuffers(1, &noColour);
  glReadBuffer(GL_NONE);
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!ok) {
    Debug::Log("Renderer: the shadow map framebuffer is incomplete");
    return false;
  }
  shadowMapBuilt = size;
  return true;
}

// The programs that read instance blocks: with multi-draw, a draw's first copy comes from a
// table by gl_DrawID instead of a uniform set before each draw.
bool Renderer::Impl::BuildInstancedPrograms(bool multi) {
  // This line has to open the source exactly as written: gl_util swaps it for the ES version in
  // the browser, and GLSL wants #version before anything else. The #extension line comes straight
  // after it for the same reason.
  const std::string version = "#version 330 core\n";
  const std::string head =
      version + (multi ? "#extension GL_ANGLE_multi_draw : require\n#define MULTI_DRAW\n" : "") + kInstanceBase;
  litProgram = gl_util::BuildProgram("lit", (head + kLitVertex).c_str(), (version + kEncode + kLitFragment).c_str());
  shadowProgram = gl_util::BuildProgram("shadow", (head + kShadowVertex).c_str(), kShadowFragment);
  // multiDraw is recorded only once both programs exist, since Init picks the name of the base
  // uniform by it.
  if (litProgram && shadowProgram) {
    multiDraw = multi;
    return true;
  }
  // Either both programs are kept or neither: the one that did build is deleted and both names go
  // to 0, so Init can try again without multi-draw and nothing leaks.
  if (litProgram) glDeleteProgram(litProgram);
  if (shadowProgram) glDeleteProgram(shadowProgram);
  litProgram = shadowProgram = 0;
  return false;
}

bool Renderer::Impl::Init() {
  std::string header = "#version 330 core\n";
  bool multi = false;
#ifdef __EMSCRIPTEN__
  multi = emscripten_webgl_enable_extension(emscripten_webgl_get_current_context(), "WEBGL_multi_draw");
#endif
  // Multi-draw is an extra: if the extension is missing or its shaders fail to build, the plain
  // programs are built instead. Their result is checked below through the program names.
  if (!(multi && BuildInstancedPrograms(true))) BuildInstancedPrograms(false);
  skyProgram = gl_util::BuildProgram("sky", kSkyVertex, (header + kEncode + kSkyFragment).c_str());
  textProgram = gl_util::BuildProgram("text3d", kTextVertex, kTextFragment);
  if (!litProgram || !shadowProgram || !skyProgram || !textProgram) return false;
  lit = gl_util::UniformCache(litProgram);
  sky = gl_util::UniformCache(skyProgram);
  text = gl_util::UniformCache(textProgram);
  // Each instance block has a binding of its own, so a frame whose blocks sit where the last
  // frame's did binds nothing.
  glUniformBlockBinding(litProgram, glGetUniformBlockIndex(litProgram, "Instances"), litInstances.index);
  glUniformBlockBinding(shadowProgram, glGetUniformBlockIndex(shadowProgram, "ShadowInstances"), shadowInstances.index);
  glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &uboAlign);
  // An answer below 16 is replaced by 256. An offset that is a multiple of 256 is also a multiple
  // of 1, 2, 4 and 8, so the smaller alignment still holds.
  if (uboAlign < 16) uboAlign = 256;
  glGenBuffers(1, &instanceUbo);
  const char* base = multiDraw ? "uBases" : "uBase";
  // The array or the single uniform, whichever the programs were built with; asking for the other
  // name would give -1, and values sent there are ignored.
  litInstances.baseLoc = gl_util::Uniform(litProgram, base);
  shadowInstances.baseLoc = gl_util::Uniform(shadowProgram, base);
  // Samplers keep their units, and every pass blends, winds and offsets alike: set once.
  gl.UseProgram(litProgram);
  // glUniform calls write to the program in use, so each program is made current before its
  // samplers are set.
  lit.Int("uTexture", 0);
  lit.Int("uShadowMap", 1);
  gl.UseProgram(textProgram);
  text.Int("uAtlas", 0);
  // Alpha has its own factors so that it adds up as coverage: 0.5 drawn over an opaque 1 gives 0.5
  // + 1 * 0.5 = 1. With the colour factors it would be 0.25 + 0.5 = 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glFrontFace(GL_CW);  // the world is left-handed: front faces wind clockwise on screen
  glCullFace(GL_BACK);
  glPolygonOffset(1.5f, 3.0f);  // the shadow pass's depth bias
  glActiveTexture(GL_TEXTURE0);

  glGenVertexArrays(1, &arena.vao);
  glGenBuffers(1, &arena.vbo);
  glGenBuffers(1, &arena.ebo);
  // The vertex array comes first: it records the index buffer and the attribute pointers set while
  // it is bound.
  gl.BindVao(arena.vao);
  gl.BindArrayBuffer(arena.vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, arena.ebo);
  glEnableVertexAttribArray(0);
  // 32 bytes are the eight floats Upload writes for a vertex: position at byte 0, normal at 12, uv
  // at 24. A change here has to be made there as well. The pointers stay good when the arena
  // grows, because the buffer keeps its name.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(12));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(24));

  // A core profile context wants some vertex array bound for a draw, even one that reads no
  // attributes.
  glGenVertexArrays(1, &emptyVao);
  glGenVertexArrays(1, &textVao);
  glGenBuffers(1, &textVbo);
  gl.BindVao(textVao);
  gl.BindArrayBuffer(textVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(TextVertex), reinterpret_cast<void*>(offsetof(TextVertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(TextVertex), reinterpret_cast<void*>(offsetof(TextVertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(TextVertex), reinterpret_cast<void*>(offsetof(TextVertex, colour)));

  // Clamped in place, because SetQuality falls back to this value when a level names no size of
  // its own.
  options.shadowMapSize = std::clamp(options.shadowMapSize, 256, 8192);
  if (!MakeShadowMap(options.shadowMapSize)) return false;

  GLint most = 0;
  // The device's limit; EnsureTargets caps the sample count with it.
  glGetIntegerv(GL_MAX_SAMPLES, &most);
  maxSamples = static_cast<int>(most);
  return ui.Init(gl);
}

void Renderer::Impl::ReleaseTargets() {
  if (frameFbo) glDeleteFramebuffers(1, &frameFbo);
  if (frameColour) glDeleteTextures(1, &frameColour);
  if (frameDepth) glDeleteRenderbuffers(1, &frameDepth);
  if (msaaFbo) glDeleteFramebuffers(1, &msaaFbo);
  if (msaaColour) glDeleteRenderbuffers(1, &msaaColour);
  if (msaaDepth) glDeleteRenderbuffers(1, &msaaDepth);
  if (sceneFbo) glDeleteFramebuffers(1, &sceneFbo);
  if (sceneColour) glDeleteTextures(1, &sceneColour);
  if (sceneDepth) glDeleteRenderbuffers(1, &sceneDepth);
  // Zeroed names make a second call harmless and tell EnsureTargets and ReadPixels that there is
  // no frame.
  frameFbo = frameColour = frameDepth = msaaFbo = msaaColour = msaaDepth = 0;
  sceneFbo = sceneColour = sceneDepth = 0;
  targetSize = sceneSize = {0, 0};
}

// A colour texture with a depth and stencil buffer; false if the framebuffer is incomplete.
bool Renderer::Impl::MakeTarget(glm::ivec2 size, GLuint& fbo, GLuint& colour, GLuint& depth) {
  gl.ForgetBindings();
  glGenTextures(1, &colour);
  glBindTexture(GL_TEXTURE_2D, colour);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // The default minifying filter expects mipmaps; this texture has one level and would be
  // incomplete with it.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glGenRenderbuffers(1, &depth);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size.x, size.y);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool Renderer::Impl::EnsureTargets(glm::ivec2 size) {
  // Runs at each EndFrame with a size, so the usual case leaves here. targetsStale covers a
  // quality change at an unchanged size.
  if (size == targetSize && frameFbo && !targetsStale) return true;
  ReleaseTargets();
  targetsStale = false;
  // The smaller of the wish and the device's limit: 8 wanted with a limit of 4 gives 4. A result
  // under 2 means no multisampling, written as 0.
  const int wanted = quality.multisampling && options.msaaSamples > 1 ? std::min(options.msaaSamples, maxSamples) : 0;
  samples = wanted >= 2 ? wanted : 0;
  const float scale = std::clamp(quality.renderScale, 0.25f, 1.0f);
  // 1280 x 720 at 0.75 gives 960 x 540. A side of 1 at 0.25 rounds to 0 and is lifted back to 1,
  // as a target needs at least one pixel each way.
  const glm::ivec2 scene = scale < 1.0f ? glm::max(glm::ivec2(glm::round(glm::vec2(size) * scale)), glm::ivec2(1)) : size;
  bool ok = MakeTarget(size, frameFbo, frameColour, frameDepth);
  // The scene drawn smaller, then stretched over the frame before the UI goes on top.
  if (ok && scene != size) ok = MakeTarget(scene, sceneFbo, sceneColour, sceneDepth);
  if (ok && samples > 0) {
    glGenRenderbuffers(1, &msaaColour);
    glBindRenderbuffer(GL_RENDERBUFFER, msaaColour);
    // Same size and colour format as the single-sampled target of the scene: GL resolves
    // multisampled colour only between matching buffers.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, scene.x, scene.y);
    glGenRenderbuffers(1, &msaaDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, scene.x, scene.y);
    glGenFramebuffers(1, &msaaFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, msaaDepth);
    // Not fatal: the multisampled set is removed, samples goes to 0 and the plain targets made
    // above are kept.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      Debug::Log("Renderer: multisampling unavailable, drawing without it");
      glDeleteFramebuffers(1, &msaaFbo);
      glDeleteRenderbuffers(1, &msaaColour);
      glDeleteRenderbuffers(1, &msaaDepth);
      msaaFbo = msaaColour = msaaDepth = 0;
      samples = 0;
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  gl.ForgetBindings();
  // Releasing sets frameFbo to 0, so the next EndFrame tries again from the start.
  if (!ok) {
    Debug::Log("Renderer: cannot make a " + std::to_string(size.x) + "x" + std::to_string(size.y) + " frame target");
    ReleaseTargets();
    return false;
  }
  // Recorded once everything has been made; until then ReleaseTargets has left both sizes at 0.
  targetSize = size;
  sceneSize = scene;
  NoteNewResources();
  return true;
}

// For the end of the renderer's life: apart from the targets, the names are not zeroed, so a
// second call would delete them again. Meshes own no GL objects, and their data goes with the
// arena's buffers.
void Renderer::Impl::Release() {
  ReleaseTargets();
  meshes.clear();
  if (arena.vao) glDeleteVertexArrays(1, &arena.vao);
  if (arena.vbo) glDeleteBuffers(1, &arena.vbo);
  if (arena.ebo) glDeleteBuffers(1, &arena.ebo);
  for (auto& [id, t] : textures) glDeleteTextures(1, &t);
  textures.clear();
  for (GLuint p : {litProgram, shadowProgram, skyProgram, textProgram})
    if (p) glDeleteProgram(p);
  if (emptyVao) glDeleteVertexArrays(1, &emptyVao);
  if (textVao) glDeleteVertexArrays(1, &textVao);
  if (textVbo) glDeleteBuffers(1, &textVbo);
  if (instanceUbo) glDeleteBuffers(1, &instanceUbo);
  if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
  if (shadowMap) glDeleteTextures(1, &shadowMap);
}

// First fit, lowest start first. With free runs 0..9 and 20..24, taking 4 returns 0 and leaves
// 4..9 and 20..24; taking 12 finds no run and returns SIZE_MAX. A count of 0 returns 0 and takes
// nothing, which Give mirrors by ignoring empty ranges.
size_t Ranges::Take(size_t count) {
  if (count == 0) return 0;
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if (it->second < count) continue;
    // Both values are read before the erase, which ends the iterator.
    const size_t start = it->first, left = it->second - count;
    free_.erase(it);
    if (left) free_[start + count] = left;
    return start;
  }
  return SIZE_MAX;
}

// Joins the range to free neighbours on both sides, so that large gaps form again. With 0..3 and
// 10..15 free, giving back 4..9 first swallows the run at 10, then extends the one at 0, leaving
// 0..15. The range has to come from Take and be returned once: overlaps are not checked.
void Ranges::Give(size_t start, size_t count) {
  if (count == 0) return;
  auto next = free_.lower_bound(start);
  if (next != free_.end() && start + count == next->first) {
    count += next->second;
    next = free_.erase(next);
  }
  if (next != free_.begin()) {
    auto before = std::prev(next);
    if (before->first + before->second == start) {
      before->second += count;
      return;
    }
  }
  free_[start] = count;
}

// Adds the new tail through Give, so it joins a free run at the old end: capacity 4096 with
// 4000..4095 free, grown to 8192, has one run of 4192. A smaller or equal capacity changes
// nothing.
void Ranges::Grow(size_t capacity) {
  if (capacity <= capacity_) return;
  const size_t old = capacity_;
  capacity_ = capacity;
  Give(old, capacity - old);
}

namespace {
// A free range of `count`, growing the arena's buffer (and its copy) when no gap is that large.
template <class T>
size_t TakeRange(Ranges& ranges, std::vector<T>& copy, size_t stride, size_t count, bool& grew) {
  size_t start = ranges.Take(count);
  if (start != SIZE_MAX) return start;
  // Doubling keeps full uploads rare, and the second term makes room for a large mesh: capacity
  // 4096 and a count of 5000 give 9096. The new tail alone holds count, so the second Take finds a
  // place.
  ranges.Grow(std::max({ranges.capacity() * 2, ranges.capacity() + count, size_t{4096}}));
  copy.resize(ranges.capacity() * stride);
  grew = true;
  return ranges.Take(count);
}

// The range of a buffer that changed: all of it when it grew (made again at its new size).
template <class T>
size_t Send(GLenum target, const std::vector<T>& copy, bool grew, size_t first, size_t count) {
  // glBufferData replaces the whole store and the old contents are lost, so the complete CPU copy
  // goes up and not just the new mesh.
  if (grew) {
    glBufferData(target, static_cast<GLsizeiptr>(copy.size() * sizeof(T)), copy.data(), GL_STATIC_DRAW);
    return copy.size() * sizeof(T);
  }
  if (count == 0) return 0;
  glBufferSubData(target, static_cast<GLintptr>(first * sizeof(T)), static_cast<GLsizeiptr>(count * sizeof(T)),
                  copy.data() + first);
  return count * sizeof(T);
}
}  // namespace

void Renderer::Impl::FreeMesh(GpuMesh& gpu) {
  // The flag keeps a range from being given back twice, which would let two meshes share it.
  if (!gpu.placed) return;
  arena.vertices.Give(gpu.firstVertex, gpu.vertexCount);
  arena.indices.Give(gpu.firstIndex, static_cast<size_t>(gpu.indexCount));
  gpu.placed = false;
}

// Expects a mesh that passed ValidateMesh: normals and uvs are read by position index, and mesh
// indices are written without a range check.
void Renderer::Impl::Upload(GpuMesh& gpu, const MeshData& mesh) {
  constexpr size_t kFloats = RendererDetail::MeshArena::kVertexFloats;
  const size_t count = mesh.positions.size(), indexCount = mesh.indices.size();
  // Same-sized updates (a deforming mesh) rewrite in place; a new size takes new ranges.
  if (gpu.placed && (count != gpu.vertexCount || indexCount != static_cast<size_t>(gpu.indexCount))) FreeMesh(gpu);
  bool vertexGrew = false, indexGrew = false;
  if (!gpu.placed) {
    gpu.firstVertex = TakeRange(arena.vertices, arena.vertexData, kFloats, count, vertexGrew);
    gpu.firstIndex = TakeRange(arena.indices, arena.indexData, 1, indexCount, indexGrew);
    gpu.vertexCount = count;
    gpu.indexCount = static_cast<GLsizei>(indexCount);
    gpu.placed = true;
  }
  // Taken after TakeRange, whose resize may move the vector's storage.
  float* v = arena.vertexData.data() + gpu.firstVertex * kFloats;
  // Clears what an earlier mesh left in the range. Missing uvs then read as 0, and a missing
  // normal becomes (0, 1, 0) through the else below.
  std::fill_n(v, count * kFloats, 0.0f);
  for (size_t i = 0; i < count; ++i, v += kFloats) {
    v[0] = mesh.positions[i].x, v[1] = mesh.positions[i].y, v[2] = mesh.positions[i].z;
    if (!mesh.normals.empty()) v[3] = mesh.normals[i].x, v[4] = mesh.normals[i].y, v[5] = mesh.normals[i].z;
    else v[4] = 1.0f;
    if (!mesh.uvs.empty()) v[6] = mesh.uvs[i].x, v[7] = mesh.uvs[i].y;
  }
  const uint32_t base = static_cast<uint32_t>(gpu.firstVertex);
  uint32_t* idx = arena.indexData.data() + gpu.firstIndex;
  // Indices are stored relative to the whole arena: index 2 of a mesh placed at vertex 100 becomes
  // 102. Meshes can then be drawn from the shared vertex array without a vertex offset for each
  // draw.
  for (size_t i = 0; i < indexCount; ++i) idx[i] = mesh.indices[i] + base;
  gl.BindVao(arena.vao);  // the index buffer is the vertex array's
  gl.BindArrayBuffer(arena.vbo);
  stats.uploadedBytes += Send(GL_ARRAY_BUFFER, arena.vertexData, vertexGrew, gpu.firstVertex * kFloats, count * kFloats);
  stats.uploadedBytes += Send(GL_ELEMENT_ARRAY_BUFFER, arena.indexData, indexGrew, gpu.firstIndex, indexCount);
  // Kept in the mesh's own space; Submit moves it into the world for each draw.
  gpu.bounds = ComputeBounds(mesh);
}

// In the browser each glGetError waits for the GPU process to finish all the work sent so far:
// on a slow GPU a stall of several frames. So it looks in the first frame, soon after new
// targets, meshes or textures (a scene load, a quality change: where a fault shows first), but
// at most every few seconds, and otherwise once a minute. GL keeps an error until it is read, so
// none goes unreported, only later.
namespace {
constexpr int kCheckSoon = 30, kCheckGap = 300;  // frames
}

void Renderer::Impl::NoteNewResources() {
  // Brings the next check forward and cannot push it back. 10 frames after the last one it comes
  // in 290 frames or fewer, 280 frames after it in 30 or fewer.
  checkIn = std::min(checkIn, std::max(kCheckSoon, kCheckGap - sinceCheck));
}

void Renderer::Impl::CheckErrors() {
#ifdef __EMSCRIPTEN__
  constexpr int kCheckQuiet = 3600;
  ++sinceCheck;
  if (--checkIn > 0) return;
  checkIn = kCheckQuiet;
  sinceCheck = 0;
#endif
  // GL can hold several error flags, so it is read until it reports none. Past ten logged errors
  // the flags are still cleared, but the log is spared.
  for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
    if (glErrorsLogged < 10) {
      ++glErrorsLogged;
      Debug::Log("Renderer: GL error 0x" + [&] {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04X", e);
        return std::string(buf);
      }());
    }
  }
}

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

Renderer::~Renderer() {
  // Without a current context the GL objects died with it (the window went first).
  if (SDL_GL_GetCurrentContext()) impl_->Release();
}

std::unique_ptr<Renderer> Renderer::Create(const RendererOptions& options) {
  if (!gl_util::ContextReady()) {
    Debug::Log("Renderer: needs a current OpenGL 3.3 (or WebGL2) context");
    return nullptr;
  }
  std::unique_ptr<Renderer> renderer(new Renderer());
  // Set before Init, which reads the shadow map size from it.
  renderer->impl_->options = options;
  // The UI draw knows handles, not GL names. The raw pointer is sound because ui is a member of
  // the Impl it points to; an unknown or destroyed handle gives 0.
  renderer->impl_->ui.resolveTexture_ = [impl = renderer->impl_.get()](TextureHandle h) -> unsigned {
    auto it = impl->textures.find(h.id);
    return it == impl->textures.end() ? 0u : it->second;
  };
  if (!renderer->impl_->Init()) {
    Debug::Log("Renderer: start-up failed");
    return nullptr;
  }
  return renderer;
}

MeshHandle Renderer::CreateMesh(const MeshData& mesh) {
  std::string why;
  if (!ValidateMesh(mesh, &why)) {
    Debug::Log("Renderer: mesh rejected: " + why);
    return {};
  }
  uint32_t id = impl_->nextMesh++;
  // The lookup creates an empty entry, and Upload finds it a place in the arena. Ids count upwards
  // and are not handed out again after DestroyMesh, so an old handle does not reach a newer mesh.
  impl_->Upload(impl_->meshes[id], mesh);
  impl_->NoteNewResources();
  return {id};
}

bool Renderer::UpdateMesh(MeshHandle handle, const MeshData& mesh) {
  auto it = impl_->meshes.find(handle.id);
  if (it == impl_->meshes.end()) {
    Debug::Log("Renderer: UpdateMesh on an unknown mesh");
    return false;
  }
  std::string why;
  // A refused update leaves the earlier shape in place, and the handle goes on drawing it.
  if (!ValidateMesh(mesh, &why)) {
    Debug::Log("Renderer: mesh update rejected: " + why);
    return false;
  }
  impl_->Upload(it->second, mesh);
  return true;
}

void Renderer::DestroyMesh(MeshHandle handle) {
  auto it = impl_->meshes.find(handle.id);
  if (it == impl_->meshes.end()) return;
  // Drop queued draws of it, so a mesh destroyed mid-frame cannot be drawn from freed memory.
  std::erase_if(impl_->draws, [&](const Draw& d) { return d.mesh == &it->second; });
  // Before the erase, because the entry holds the ranges to give back.
  impl_->FreeMesh(it->second);
  impl_->meshes.erase(it);
}

bool Renderer::IsMesh(MeshHandle handle) const { return impl_->meshes.count(handle.id) != 0; }

MeshBounds Renderer::Bounds(MeshHandle handle) const {
  auto it = impl_->meshes.find(handle.id);
  return it == impl_->meshes.end() ? MeshBounds{} : it->second.bounds;
}

TextureHandle Renderer::CreateTexture(const Image& image, bool srgb, bool smooth) {
  if (image.Empty()) {
    Debug::Log("Renderer: texture rejected: empty image");
    return {};
  }
  GLuint tex = 0;
  impl_->gl.ForgetBindings();
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // With srgb the GPU converts samples to linear when they are read; without it the bytes come
  // back as plain fractions of 255.
  glTexImage2D(GL_TEXTURE_2D, 0, srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, image.width, image.height, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, image.rgba.data());
  impl_->stats.uploadedBytes += image.rgba.size();
  if (smooth) {
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  } else {
    // No mipmaps are made on this path, so the minifying filter must be one that does not ask for
    // them.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  uint32_t id = impl_->nextTexture++;
  impl_->textures[id] = tex;
  impl_->NoteNewResources();
  return {id};
}

void Renderer::DestroyTexture(TextureHandle handle) {
  auto it = impl_->textures.find(handle.id);
  if (it == impl_->textures.end()) return;
  impl_->gl.ForgetBindings();  // a name freed here may come back for another texture
  glDeleteTextures(1, &it->second);
  impl_->textures.erase(it);
}

void Renderer::BeginFrame(glm::ivec2 frameSize) {
  // A size of 0, a minimised window for example, is kept as 0, and EndFrame then draws nothing.
  impl_->frameSize = glm::clamp(frameSize, glm::ivec2(0), glm::ivec2(16384));
  impl_->draws.clear();
  // Cleared before the sweep, because each text item points at quads inside the layout cache.
  // Camera, light and environment are not reset here and carry over until set again.
  impl_->texts.clear();
  impl_->textLayouts.Sweep();
  impl_->stats = {};
  impl_->ui.Begin(impl_->frameSize);
}

void Renderer::SetCamera(const CameraView& camera) { impl_->camera = camera; }
void Renderer::SetLight(const DirectionalLight& light) { impl_->light = light; }
void Renderer::SetEnvironment(const RenderEnvironment& environment) { impl_->environment = environment; }
const CameraView& Renderer::Camera() const { return impl_->camera; }
const DirectionalLight& Renderer::Light() const { return impl_->light; }
const RenderEnvironment& Renderer::Environment() const { return impl_->environment; }

void Renderer::Submit(MeshHandle mesh, const glm::mat4& model, const DrawMaterial& material) {
  auto it = impl_->meshes.find(mesh.id);
  // An unknown or destroyed handle is skipped quietly, as is a mesh without triangles.
  if (it == impl_->meshes.end() || it->second.indexCount == 0) return;
  if (!FiniteMatrix(model)) return;  // a body that blew up must not smear the frame
  const GpuMesh& gpu = it->second;
  // The columns of the matrix carry the scale of each axis, and the largest one is used for the
  // bounding sphere. A 1 m cube has a radius of about 0.87; scaled by (1, 3, 1) it gets about 2.6.
  float scale = std::max({glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])), glm::length(glm::vec3(model[2]))});
  glm::vec3 centre = glm::vec3(model * glm::vec4(gpu.bounds.Centre(), 1.0f));
  // The draw stores the address of the mesh entry, so meshes has to keep its entries in place
  // while others are added.
  impl_->draws.push_back({&gpu, model, material, centre, glm::length(gpu.bounds.Extents()) * scale, 0.0f});
}

void Renderer::SubmitText3D(Font& font, std::string_view utf8, const glm::vec3& position, const Text3DStyle& style) {
  if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z) ||
      !std::isfinite(style.height) || style.height <= 0.0f)
    return;
  // Laid out at the fixed raster size and around the origin: height and position stay in the item,
  // so text that moves or changes height can use the same cached layout. The outline is a fraction
  // of the height and is scaled to match.
  const TextLayoutOptions layout{kText3DRaster, style.align, style.verticalAlign,
                                 std::max(style.outlineWidth, 0.0f) * kText3DRaster};
  const std::vector<GlyphQuad>& quads = impl_->textLayouts.Get(font, utf8, glm::vec2(0.0f), layout);
  if (quads.empty()) return;
  TextItem item;
  // Points into the layout cache without a copy, so the layout has to stay there until the queue
  // is emptied.
  item.quads = &quads;
  item.position = position;
  item.style = style;
  // Pages are asked for every frame: a page that gained glyphs uploads them then.
  int page = -1;
  unsigned texture = 0;
  // Adds one texture for each quad, in the same order, and asks the font only when the page
  // changes: pages 0, 0, 1, 0 make three requests.
  for (const GlyphQuad& q : quads) {
    if (q.page != page) texture = font.PageTexture(page = q.page);
    item.textures.push_back(texture);
  }
  impl_->texts.push_back(std::move(item));
}

UiDraw& Renderer::Ui() { return impl_->ui; }

void Renderer::EndFrame() {
  Impl& m = *impl_;
  // With an empty size or no targets the drawing is skipped, but the figures, the queues and the
  // error check below are still dealt with.
  if (m.frameSize.x > 0 && m.frameSize.y > 0 && m.EnsureTargets(m.frameSize)) {
    m.RenderFrame();
    m.hasFrame = true;
  }
  m.stats.drawCalls = m.stats.shadowDrawCalls + m.stats.sceneDrawCalls + m.stats.uiDrawCalls;
  // Stats returns this copy, because BeginFrame clears the running figures; a caller in mid-frame
  // sees the last finished frame.
  m.lastStats = m.stats;
  FrameBudget::AddDrawFigures(m.stats.drawCalls, m.stats.stateChanges, m.stats.uploadedBytes);
  // Emptied now and not just at the next BeginFrame: the items hold pointers to meshes and layouts
  // that may go between frames.
  m.draws.clear();
  m.texts.clear();
  m.CheckErrors();
}

glm::ivec2 Renderer::FrameSize() const { return impl_->frameSize; }

Image Renderer::ReadPixels() const {
  Image image;
  const Impl& m = *impl_;
  if (!m.hasFrame || !m.frameFbo) return image;
  // The size of the image that was drawn; frameSize may already belong to a frame begun since.
  glm::ivec2 size = m.targetSize;
  image.width = size.x;
  image.height = size.y;
  image.rgba.resize(static_cast<size_t>(size.x) * size.y * 4);
  std::vector<uint8_t> raw(image.rgba.size());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m.frameFbo);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  impl_->gl.ForgetBindings();
  size_t row = static_cast<size_t>(size.x) * 4;
  // GL gives the bottom row first and Image wants the top one first: at a height of 720, row 0 is
  // copied from row 719.
  for (int y = 0; y < size.y; ++y) std::copy_n(&raw[(size.y - 1 - y) * row], row, &image.rgba[y * row]);
  // Blending leaves varying alpha in the frame, so it is set to opaque or the saved picture would
  // show holes.
  for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
  return image;
}

const RenderStats& Renderer::Stats() const { return impl_->lastStats; }

// May build a new shadow map at once, so the context has to be current.
void Renderer::SetQuality(const RenderQuality::Params& quality) {
  Impl& m = *impl_;
  RenderQuality::Params q = quality;
  // A size of 0 stands for the renderer's own, clamped by Init; other sizes get the same limits
  // here.
  q.shadowMapSize = q.shadowMapSize > 0 ? std::clamp(q.shadowMapSize, 256, 8192) : m.options.shadowMapSize;
  // Only marked: EnsureTargets makes the targets again at the next EndFrame, so the last frame can
  // still be read until then.
  if (q.renderScale != m.quality.renderScale || q.multisampling != m.quality.multisampling) m.targetsStale = true;
  // With shadows off the map is left untouched, so turning them on again at the same size
  // allocates nothing.
  if (q.shadowMode > 0 && !m.MakeShadowMap(q.shadowMapSize)) q.shadowMode = 0;  // logged; no shadows then
  m.quality = q;
}

// The size the 3D scene is drawn at, which is below the frame's when renderScale is under 1; (0,
// 0) while there are no targets.
glm::ivec2 Renderer::SceneSize() const { return impl_->sceneSize; }

