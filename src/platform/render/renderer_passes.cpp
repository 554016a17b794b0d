// One frame, pass by pass: shadow map, opaque meshes, sky, blended meshes, world text, then
// the multisample resolve, the screen-space UI and the copy to the window.
#include <algorithm>
#include <cmath>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cstring>
#include <unordered_map>

#include "platform/frame_budget.h"
#include "renderer_impl.h"
#ifdef __EMSCRIPTEN__
#include <webgl/webgl1_ext.h>
#endif

using namespace RendererDetail;

namespace {
// The six planes of a clip matrix, pointing inwards.
void ExtractPlanes(const glm::mat4& m, Plane out[6]) {
  // GLM stores matrices by column, so m[c][r] is read across the columns to gather row i. A point
  // is inside the clip volume when -w <= x <= w (likewise y and z), which turns into dot(row3 +
  // row0, p) >= 0 and dot(row3 - row0, p) >= 0. The near plane as row3 + row2 assumes clip depth
  // from -1 to 1, so the projections passed in must use that range.
  glm::vec4 rows[4];
  for (int i = 0; i < 4; ++i) rows[i] = glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]);
  glm::vec4 p[6] = {rows[3] + rows[0], rows[3] - rows[0], rows[3] + rows[1],
                    rows[3] - rows[1], rows[3] + rows[2], rows[3] - rows[2]};
  for (int i = 0; i < 6; ++i) {
    // Dividing by the normal's length makes plane distances come out in world units, so they can
    // be compared with a sphere's radius. A degenerate row keeps its raw values instead of
    // dividing by zero.
    float len = glm::length(glm::vec3(p[i]));
    if (len < 1e-12f) len = 1.0f;
    out[i] = {glm::vec3(p[i]) / len, p[i].w / len};
  }
}

// Rejects a sphere only when it lies wholly behind one plane. One just outside a corner of the
// volume can still pass, which costs a needless draw but drops nothing visible. With r = 2, a
// centre 1.5 behind a plane is kept and one 2.5 behind is culled.
bool SphereVisible(const Plane planes[6], const glm::vec3& c, float r) {
  for (int i = 0; i < 6; ++i)
    if (glm::dot(planes[i].n, c) + planes[i].d < -r) return false;
  return true;
}

// A zero, tiny or non-finite vector yields the fallback, which is returned as it is and so must
// already have unit length.
glm::vec3 SafeDirection(const glm::vec3& d, const glm::vec3& fallback) {
  float len = glm::length(d);
  return std::isfinite(len) && len > 1e-6f ? d / len : fallback;
}
}  // namespace

// The order matters: PlanFrame fills instanceBytes, UploadInstances must send it before a pass
// binds a range of it, and the later passes rely on GL state and uniforms left by the earlier
// ones.
void Renderer::Impl::RenderFrame() {
  gl.ForgetBindings();  // textures, targets and font pages made since the last frame bound theirs
  sceneStateStart = gl.changes;
  const FramePlan f = PlanFrame();
  UploadInstances();
  ShadowPass(f);
  OpaquePass(f);
  SkyPass(f);
  TransparentPass(f);
  TextPass(f);
  ResolvePass(f);
  UiPass();
  PresentPass(f);
}

// Decides on the CPU what the frame draws, without GL calls. The opaque and blended lists hold
// pointers into draws, so draws must not grow or be reordered while they are in use.
Renderer::Impl::FramePlan Renderer::Impl::PlanFrame() {
  FramePlan f;
  f.size = frameSize;
  f.sceneSize = sceneSize;
  const glm::vec2 sizeF(f.size);
  f.aspect = ViewportAspect(sizeF);
  const glm::mat4 view = CameraViewMatrix(camera);
  const glm::mat4 proj = CameraProjectionMatrix(camera, f.aspect);
  f.viewProj = proj * view;
  f.forward = camera.Forward();
  ExtractPlanes(f.viewProj, f.frustum);

  // Sort the lists: opaque front to back (cheap early depth), blended back to front.
  for (Draw& d : draws) {
    // Depth is measured along the view direction, not as straight distance: an object 10 ahead and
    // 10 to the side has depth 10.
    d.depth = glm::dot(d.centre - camera.position, f.forward);
    bool transparent = d.material.transparent || d.material.colour.a < 0.999f;
    (transparent ? f.blended : f.opaque).push_back(&d);
  }
  std::sort(f.opaque.begin(), f.opaque.end(), [](const Draw* a, const Draw* b) { return a->depth < b->depth; });
  std::sort(f.blended.begin(), f.blended.end(), [](const Draw* a, const Draw* b) { return a->depth > b->depth; });

  // Shadow map: an orthographic box around the sphere that holds the near part of the view,
  // moved in whole texels so that shadows do not shimmer as the camera moves.
  f.toLight = -SafeDirection(light.direction, glm::vec3(0.0f, -1.0f, 0.0f));
  // A non-finite or negative intensity counts as no light, which also turns the shadow pass off
  // below. Only opaque draws cast, so a frame without them needs no shadow map either.
  f.intensity = std::isfinite(light.intensity) ? std::max(light.intensity, 0.0f) : 0.0f;
  f.shadowsOn = light.shadows && quality.shadowMode > 0 && f.intensity > 0.0f && !f.opaque.empty();
  f.shadowSize = shadowMapBuilt;
  if (f.shadowsOn) {
    // The slice of the view from n to farEdge is enclosed in a sphere, whose size does not change
    // as the camera turns. The clamps keep the slice at least 0.1 deep and the tangent finite.
    float n = std::max(camera.nearClip, 0.01f);
    float farEdge = std::max(std::min(options.shadowDistance, camera.farClip), n + 0.1f);
    float tanHalf = std::tan(glm::radians(std::clamp(camera.fieldOfView, 1.0f, 179.0f)) * 0.5f);
    // A frustum corner at depth z lies z * sqrt(k2) off the view axis. Setting the distances from
    // c to the near and far corners equal gives c = (farEdge + n)(1 + k2) / 2. For 60 degrees,
    // aspect 1, n = 0.1 and farEdge = 40, k2 is 0.667, c is 33.4 and the radius 33.3, rounded up
    // to 33.5. At aspect 16:9 the formula gives 47.9, so c is capped at 40 and the radius is about
    // 47.1, rounded up to 47.5.
    float k2 = tanHalf * tanHalf * (1.0f + f.aspect * f.aspect);
    float c = std::min((farEdge + n) * (1.0f + k2) * 0.5f, farEdge);
    f.shadowRadius = std::sqrt((farEdge - c) * (farEdge - c) + farEdge * farEdge * k2);
    f.shadowRadius = std::ceil(f.shadowRadius * 2.0f) * 0.5f;  // steady size against float noise
    f.shadowCentre = camera.position + f.forward * c;
    glm::vec3 travel = -f.toLight;
    // lookAtLH breaks down when the up vector is parallel to the direction, so a nearly vertical
    // light uses Z as up.
    glm::vec3 up = std::fabs(travel.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    // The light's eye stays at the world origin instead of following the camera. That keeps the
    // texel grid fixed in the world, which the snapping below depends on.
    glm::mat4 lightView = glm::lookAtLH(glm::vec3(0.0f), travel, up);
    glm::vec3 cl = glm::vec3(lightView * glm::vec4(f.shadowCentre, 1.0f));
    // World size of one shadow texel: a radius of 33.5 on a 2048 map gives 67 / 2048, about 0.033.
    // Only x and y are snapped, since z does not move the texel grid.
    f.texelWorld = 2.0f * f.shadowRadius / f.shadowSize;
    cl.x = std::floor(cl.x / f.texelWorld) * f.texelWorld;
    cl.y = std::floor(cl.y / f.texelWorld) * f.texelWorld;
    const float casterMargin = 80.0f;  // casters between the light and the view sphere
    const float r = f.shadowRadius;
    // The near side reaches casterMargin further towards the light, so that objects outside the
    // view sphere can still throw shadows into it. Nothing beyond the sphere's far side can shadow
    // it, so the far plane stops there.
    glm::mat4 lightProj =
        glm::orthoLH_NO(cl.x - r, cl.x + r, cl.y - r, cl.y + r, cl.z - r - casterMargin, cl.z + r);
    f.lightViewProj = lightProj * lightView;
  }

  f.horizon = gl_util::ToLinear(environment.skyHorizon);
  f.lightColour = gl_util::ToLinear(light.colour) * f.intensity;
  f.exposure = std::isfinite(environment.exposure) && environment.exposure > 0.0f ? environment.exposure : 1.0f;
  // Both planners append to instanceBytes, so it is emptied once before them. Each starts its own
  // BlockFill, which keeps shadow matrices and lit instances in separate blocks.
  instanceBytes.clear();
  PlanShadows(f);
  PlanBatches(f);
  return f;
}

// Reserves room for count instances in the current block, or opens a new one when they do not fit.
// count must not exceed capacity, which the callers ensure by splitting. The returned pointer goes
// into a vector that the next call may reallocate, so it must be filled before then.
Renderer::Impl::Placed Renderer::Impl::PlaceInstances(BlockFill& fill, int count, int capacity, size_t stride) {
  if (fill.block == SIZE_MAX || fill.used + count > capacity) {
    // A whole block, even when partly used: WebGL wants every bound range as large as the block.
    const size_t align = static_cast<size_t>(uboAlign);
    // Rounds up to the next multiple of the alignment: with 1000 bytes used and an alignment of
    // 256, the block starts at 1024.
    fill.block = (instanceBytes.size() + align - 1) / align * align;
    fill.used = 0;
    instanceBytes.resize(fill.block + capacity * stride);
  }
  Placed p{fill.block, fill.used, instanceBytes.data() + fill.block + fill.used * stride};
  fill.used += count;
  return p;
}

// One upload for the frame, into a buffer that is made again only when it must grow.
void Renderer::Impl::UploadInstances() {
  if (instanceBytes.empty()) return;
  glBindBuffer(GL_UNIFORM_BUFFER, instanceUbo);
  if (instanceBytes.size() > instanceUboBytes) {
    // At least doubling the size keeps a slowly growing scene from reallocating every frame.
    instanceUboBytes = std::max(instanceBytes.size(), instanceUboBytes * 2);
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(instanceUboBytes), nullptr, GL_DYNAMIC_DRAW);
    // The remembered ranges are dropped with the old storage, so the next BindBlock binds them
    // afresh instead of returning early.
    litInstances.block = shadowInstances.block = SIZE_MAX;
  }
  glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(instanceBytes.size()), instanceBytes.data());
  stats.uploadedBytes += instanceBytes.size();
}

// Skips the GL call when the range is already bound. This also holds from one frame to the next,
// because the buffer object stays the same and only its contents change.
void Renderer::Impl::BindBlock(InstanceBinding& binding, size_t block, size_t bytes) {
  if (block == binding.block) return;
  glBindBufferRange(GL_UNIFORM_BUFFER, binding.index, instanceUbo, static_cast<GLintptr>(block),
                    static_cast<GLsizeiptr>(bytes));
  binding.block = block;
  ++stats.stateChanges;
}

void Renderer::Impl::BindInstances(InstanceBinding& binding, size_t block, size_t bytes, int base) {
  BindBlock(binding, block, bytes);
  if (base != binding.base) {
    glUniform1i(binding.baseLoc, base);  // the program using it is in use
    binding.base = base;
  }
}

// Without multiDraw the mesh is drawn at once. With it, the draw waits in pending until
// FlushDraws, so callers must flush before they change any state the waiting draws depend on.
void Renderer::Impl::QueueDraw(InstanceBinding& binding, size_t block, size_t bytes, const GpuMesh& mesh, int base,
                               int count) {
  if (!multiDraw) {
    BindInstances(binding, block, bytes, base);
    DrawMesh(mesh, count);
    return;
  }
  // Draws of one flush share a single bound block and program. The flush has to come before
  // BindBlock, or the waiting draws would read their instances from the new block.
  if (pending.n == kMultiDraws || (pending.n && (block != binding.block || pending.binding != &binding))) FlushDraws();
  BindBlock(binding, block, bytes);
  const int i = pending.n++;
  pending.binding = &binding;
  pending.counts[i] = mesh.indexCount;
  // The offset is in bytes, from the start of the index buffer shared through the arena's vertex
  // array.
  pending.offsets[i] = reinterpret_cast<const void*>(mesh.firstIndex * sizeof(uint32_t));
  pending.instances[i] = count;
  pending.bases[i] = base;
}

// Outside Emscripten the body is empty, so multiDraw must stay false there or queued draws would
// never reach the GPU. The program that belongs to the pending binding must still be in use.
void Renderer::Impl::FlushDraws() {
#ifdef __EMSCRIPTEN__
  if (pending.n == 0) return;
  InstanceBinding& b = *pending.binding;
  const int n = pending.n;
  // The upload is skipped when the program already holds the same first n bases. Those past n do
  // not matter, as this call does not draw with them.
  if (b.basesKnown < n || std::memcmp(b.bases, pending.bases, n * sizeof(GLint)) != 0) {
    // Bases travel four to a vector, so the tail is padded with zeros: 5 draws make 2 vectors and
    // 3 zeros. Both bases arrays therefore need room for the count rounded up to a multiple of
    // four.
    const int vectors = (n + 3) / 4;
    std::fill(pending.bases + n, pending.bases + vectors * 4, 0);
    glUniform4iv(b.baseLoc, vectors, pending.bases);
    std::memcpy(b.bases, pending.bases, vectors * 4 * sizeof(GLint));
    b.basesKnown = vectors * 4;
  }
  gl.BindVao(arena.vao);
  glMultiDrawElementsInstancedWEBGL(GL_TRIANGLES, pending.counts, GL_UNSIGNED_INT, pending.offsets, pending.instances, n);
  pending.n = 0;
#endif
}

namespace {
LitInstance ToInstance(const Draw& d) {
  const DrawMaterial& m = d.material;
  LitInstance inst;
  inst.model = d.model;
  glm::mat3 linear(d.model);
  // The inverse transpose keeps normals perpendicular under uneven scale: stretching x by 2 scales
  // a normal's x by 0.5. A flattened model matrix has no inverse, so its linear part is used as it
  // is.
  glm::mat3 normalMat = std::fabs(glm::determinant(linear)) > 1e-12f ? glm::inverseTranspose(linear) : linear;
  const glm::vec3 emission = gl_util::ToLinear(m.emission);
  // Emission rides in the unused w of the three normal columns, red in the first, green in the
  // second and blue in the third. The shader's instance layout must match this and the order of
  // params.
  for (int c = 0; c < 3; ++c) inst.normal[c] = glm::vec4(normalMat[c], emission[c]);
  inst.colour = glm::vec4(gl_util::ToLinear(glm::vec3(m.colour)), std::clamp(m.colour.a, 0.0f, 1.0f));
  inst.params = {std::clamp(m.smoothness, 0.0f, 1.0f), std::clamp(m.metallic, 0.0f, 1.0f), m.unlit ? 1.0f : 0.0f,
                 m.receiveShadows ? 1.0f : 0.0f};
  return inst;
}
}  // namespace

// The visible draws in batches of one mesh, texture and face culling. Opaque draws gather in the
// batch of their kind, batches ordered by their nearest member (depth testing makes the order
// free); blended ones only join the draw just before them, so back to front still holds.
void Renderer::Impl::PlanBatches(FramePlan& f) {
  // An unset or unknown texture handle gives 0, which DrawBatches treats as untextured.
  auto textureOf = [&](const Draw& d) -> GLuint {
    if (!d.material.texture) return 0;
    auto it = textures.find(d.material.texture.id);
    return it != textures.end() ? it->second : 0;
  };
  struct Group {
    const GpuMesh* mesh;
    GLuint texture;
    bool doubleSided;
    std::vector<LitInstance> instances;
  };
  BlockFill fill;
  auto emit = [&](std::vector<Batch>& out, const Group& g) {
    // A group larger than one block is split: if kLitInstances were 64, 150 instances would become
    // batches of 64, 64 and 22. The last one can share its block with the next group.
    for (size_t i = 0; i < g.instances.size(); i += kLitInstances) {
      const int n = static_cast<int>(std::min<size_t>(kLitInstances, g.instances.size() - i));
      const Placed p = PlaceInstances(fill, n, kLitInstances, sizeof(LitInstance));
      std::memcpy(p.data, &g.instances[i], n * sizeof(LitInstance));
      out.push_back({g.mesh, g.texture, g.doubleSided, p.block, p.base, n});
    }
  };
  std::vector<Group> groups;
  // Holds indices rather than pointers, because groups may reallocate as it grows. The pointer g
  // below is used only until the next draw for the same reason.
  std::unordered_map<const GpuMesh*, std::vector<size_t>> byMesh;
  for (const Draw* d : f.opaque) {
    if (!SphereVisible(f.frustum, d->centre, d->radius)) {
      // Counts draws outside the camera's view only. Such a draw may still cast a shadow, as
      // PlanShadows tests against the light's box instead.
      ++stats.culled;
      continue;
    }
    const GLuint tex = textureOf(*d);
    std::vector<size_t>& candidates = byMesh[d->mesh];
    Group* g = nullptr;
    for (size_t i : candidates)
      if (groups[i].texture == tex && groups[i].doubleSided == d->material.doubleSided) g = &groups[i];
    if (!g) {
      candidates.push_back(groups.size());
      g = &groups.emplace_back(Group{d->mesh, tex, d->material.doubleSided, {}});
    }
    g->instances.push_back(ToInstance(*d));
  }
  for (const Group& g : groups) emit(f.opaqueBatches, g);

  // A null mesh means that no run has started. Draws A A B A give three batches, since joining the
  // last A to the first two would break the order. The run still open after the loop is emitted
  // separately.
  Group run{nullptr, 0, false, {}};
  for (const Draw* d : f.blended) {
    if (!SphereVisible(f.frustum, d->centre, d->radius)) {
      ++stats.culled;
      continue;
    }
    const GLuint tex = textureOf(*d);
    if (run.mesh != d->mesh || run.texture != tex || run.doubleSided != d->material.doubleSided) {
      if (run.mesh) emit(f.blendedBatches, run);
      run = Group{d->mesh, tex, d->material.doubleSided, {}};
    }
    run.instances.push_back(ToInstance(*d));
  }
  if (run.mesh) emit(f.blendedBatches, run);
}

// The shadow casters inside the light's box, one run per mesh.
void Renderer::Impl::PlanShadows(FramePlan& f) {
  if (!f.shadowsOn) return;
  Plane lightPlanes[6];
  ExtractPlanes(f.lightViewProj, lightPlanes);
  std::vector<std::pair<const GpuMesh*, std::vector<glm::mat4>>> runs;
  std::unordered_map<const GpuMesh*, size_t> index;
  for (const Draw* d : f.opaque) {
    // The whole opaque list is walked, not just what the camera sees, so that an object behind the
    // camera can shadow the ground in front of it.
    if (!d->material.castShadows || !SphereVisible(lightPlanes, d->centre, d->radius)) continue;
    auto [it, fresh] = index.try_emplace(d->mesh, runs.size());
    if (fresh) runs.push_back({d->mesh, {}});
    // The light's matrix is already multiplied in, so the depth-only pass needs one matrix per
    // instance. Texture and face culling play no part there, which is why the mesh alone is the
    // key.
    runs[it->second].second.push_back(f.lightViewProj * d->model);
  }
  BlockFill fill;
  for (const auto& [mesh, mvps] : runs)
    for (size_t i = 0; i < mvps.size(); i += kShadowInstances) {
      const int n = static_cast<int>(std::min<size_t>(kShadowInstances, mvps.size() - i));
      const Placed p = PlaceInstances(fill, n, kShadowInstances, sizeof(glm::mat4));
      std::memcpy(p.data, &mvps[i], n * sizeof(glm::mat4));
      f.shadowRuns.push_back({mesh, p.block, p.base, n});
    }
}

// Depth from the light for the opaque casters inside its box.
void Renderer::Impl::ShadowPass(const FramePlan& f) {
  if (!f.shadowsOn) return;
  gl.BindFramebuffer(shadowFbo);
  gl.Viewport(0, 0, f.shadowSize, f.shadowSize);
  gl.DepthTest(true);
  gl.DepthFunc(GL_LESS);
  // glClear obeys the depth mask, and the previous frame's sky and text passes leave it off, so it
  // has to be on before the clear. The clear happens even without a caster in the box, so no old
  // shadows remain.
  gl.DepthWrite(true);
  gl.Blend(false);
  gl.Cull(false);  // thin and open meshes cast too
  glClear(GL_DEPTH_BUFFER_BIT);
  gl.PolygonOffset(true);
  gl.UseProgram(shadowProgram);
  for (const FramePlan::ShadowRun& r : f.shadowRuns) {
    QueueDraw(shadowInstances, r.block, kShadowInstances * sizeof(glm::mat4), *r.mesh, r.base, r.count);
    ++stats.shadowDrawCalls;
  }
  // The queue must be emptied while the polygon offset is still on, or the waiting casters would
  // be drawn without it.
  FlushDraws();
  gl.PolygonOffset(false);
}

// The lit program's per-frame uniforms: camera, light, ambient, fog, shadow map.
void Renderer::Impl::SetLitFrameUniforms(const FramePlan& f) {
  glm::vec3 ambientSky = gl_util::ToLinear(environment.ambientSky) * std::max(environment.ambientIntensity, 0.0f);
  glm::vec3 ambientGround = gl_util::ToLinear(environment.ambientGround) * std::max(environment.ambientIntensity, 0.0f);
  gl.UseProgram(litProgram);
  lit.Mat4("uViewProj", f.viewProj);
  lit.Vec3("uCameraPos", camera.position);
  lit.Vec3("uToLight", f.toLight);
  lit.Vec3("uLightColour", f.lightColour);
  lit.Vec3("uAmbientSky", ambientSky);
  lit.Vec3("uAmbientGround", ambientGround);
  lit.Vec3("uFogColour", f.horizon);
  lit.Int("uFogOn", environment.fog ? 1 : 0);
  // The end is kept at least 0.01 past the start, so the fog range is not empty or reversed.
  lit.Vec2("uFogRange", {environment.fogStart, std::max(environment.fogEnd, environment.fogStart + 0.01f)});
  lit.Float("uRim", environment.rimStrength);
  lit.Float("uExposure", f.exposure);
  lit.Int("uShadowOn", f.shadowsOn ? 1 : 0);
  lit.Int("uShadowSoft", quality.shadowMode >= 2 ? 1 : 0);
  lit.Mat4("uLightViewProj", f.lightViewProj);
  lit.Float("uShadowTexelWorld", f.texelWorld);
  lit.Float("uShadowTexel", 1.0f / f.shadowSize);
  lit.Float("uShadowStrength", std::clamp(light.shadowStrength, 0.0f, 1.0f));
  lit.Vec3("uShadowCentre", f.shadowCentre);
  lit.Float("uShadowRadius", f.shadowRadius);
  if (!shadowMapBound) {  // unit 1 holds nothing else
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowMap);
    // Unit 0 is made active again because the later texture binds act on whichever unit is active.
    glActiveTexture(GL_TEXTURE0);
    shadowMapBound = true;
  }
}

// Batches with the lit program, which must be in use.
void Renderer::Impl::DrawBatches(const std::vector<Batch>& batches) {
  for (const Batch& b : batches) {
    // Queued draws would otherwise pick up the next batch's texture or culling. Batches sit in a
    // vector, so (&b)[-1] is the one before; the first has none and is excluded by the pointer
    // test.
    if (&b != batches.data() && (b.texture != (&b)[-1].texture || b.doubleSided != (&b)[-1].doubleSided)) FlushDraws();
    lit.Int("uHasTexture", b.texture ? 1 : 0);
    gl.BindTexture(b.texture);
    gl.Cull(!b.doubleSided);
    QueueDraw(litInstances, b.block, kLitInstances * sizeof(LitInstance), *b.mesh, b.base, b.count);
    ++stats.sceneDrawCalls;
    stats.instances += b.count;
    stats.triangles += static_cast<size_t>(b.mesh->indexCount / 3) * b.count;
  }
  FlushDraws();
}

// Clears the frame target to the horizon colour and draws the opaque meshes front to back.
void Renderer::Impl::OpaquePass(const FramePlan& f) {
  gl.BindFramebuffer(SceneTarget());
  gl.Viewport(0, 0, f.sceneSize.x, f.sceneSize.y);
  // f.horizon is linear while the target holds gamma-encoded colour, and a clear runs no shader
  // that could encode it.
  const glm::vec3 clear = glm::pow(f.horizon, glm::vec3(1.0f / 2.2f));
  gl.ClearColour(glm::vec4(clear, 1.0f));
  gl.DepthWrite(true);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  gl.DepthTest(true);
  gl.DepthFunc(GL_LESS);

  SetLitFrameUniforms(f);
  gl.Blend(false);
  DrawBatches(f.opaqueBatches);
}

// Sky behind everything drawn so far: it sits on the far plane.
void Renderer::Impl::SkyPass(const FramePlan& f) {
  // The cleared depth is 1, the same as the far plane, so GL_LESS would reject the sky even where
  // nothing was drawn.
  gl.DepthFunc(GL_LEQUAL);
  // Depth writes stay off from here on: TransparentPass relies on that and does not set it itself.
  gl.DepthWrite(false);
  gl.Cull(false);
  gl.UseProgram(skyProgram);
  sky.Mat4("uInvViewProj", glm::inverse(f.viewProj));
  sky.Vec3("uCameraPos", camera.position);
  sky.Vec3("uTop", gl_util::ToLinear(environment.skyTop));
  sky.Vec3("uHorizon", f.horizon);
  sky.Vec3("uGround", gl_util::ToLinear(environment.skyGround));
  sky.Vec3("uToLight", f.toLight);
  sky.Vec3("uSunColour", f.lightColour);
  sky.Float("uExposure", f.exposure);
  // The three vertices use no vertex attributes, but a vertex array must still be bound for the
  // draw.
  gl.BindVao(emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats.sceneDrawCalls;
  gl.DepthFunc(GL_LESS);
}

// Blended meshes over the opaque scene, back to front, without writing depth.
void Renderer::Impl::TransparentPass(const FramePlan& f) {
  if (f.blendedBatches.empty()) return;
  gl.Blend(true);
  gl.UseProgram(litProgram);
  DrawBatches(f.blendedBatches);
}

// World-space text, far to near, in runs of one atlas page and depth mode.
void Renderer::Impl::TextPass(const FramePlan& f) {
  if (!texts.empty()) {
    struct Run {
      unsigned texture;
      bool depthTest;
      int first, count;
    };
    std::vector<Run> runs;
    {
      FrameBudget::Scope meshing(FrameBudget::kText);
      glm::quat camRot = glm::normalize(camera.rotation);
      if (!std::isfinite(camRot.w)) camRot = glm::quat(1, 0, 0, 0);
      // A text is sorted as a whole by its anchor position, so its glyphs share one depth and keep
      // their order, outlines included.
      for (TextItem& t : texts) t.depth = glm::dot(t.position - camera.position, f.forward);
      std::sort(texts.begin(), texts.end(), [](const TextItem& a, const TextItem& b) { return a.depth > b.depth; });
      textVertices.clear();
      for (const TextItem& t : texts) {
        glm::quat rot = t.style.billboard ? camRot : glm::normalize(t.style.rotation);
        if (!std::isfinite(rot.w)) rot = glm::quat(1, 0, 0, 0);  // a zero rotation reads as none
        // World units per unit of glyph layout. Layout y runs downwards, hence the -y in corner.
        // If the raster size were 60, a height of 0.3 would give 0.005 per unit.
        float s = t.style.height / kText3DRaster;
        for (size_t i = 0; i < t.quads->size(); ++i) {
          const GlyphQuad& q = (*t.quads)[i];
          // A run goes on across texts while the page and depth mode stay the same; merging only
          // neighbours preserves far to near. textures must have one entry for each quad.
          if (runs.empty() || runs.back().texture != t.textures[i] || runs.back().depthTest != t.style.depthTest)
            runs.push_back({t.textures[i], t.style.depthTest, static_cast<int>(textVertices.size()), 0});
          glm::vec4 colour = q.outline ? t.style.outlineColour : t.style.colour;
          auto corner = [&](float x, float y, float u, float v) {
            textVertices.push_back({t.position + rot * glm::vec3(x * s, -y * s, 0.0f), {u, v}, colour});
          };
          // Two triangles per glyph, sharing the diagonal from min to max, which is why both of
          // those corners appear twice.
          corner(q.min.x, q.min.y, q.uvMin.x, q.uvMin.y);
          corner(q.max.x, q.min.y, q.uvMax.x, q.uvMin.y);
          corner(q.max.x, q.max.y, q.uvMax.x, q.uvMax.y);
          corner(q.min.x, q.min.y, q.uvMin.x, q.uvMin.y);
          corner(q.max.x, q.max.y, q.uvMax.x, q.uvMax.y);
          corner(q.min.x, q.max.y, q.uvMin.x, q.uvMax.y);
          runs.back().count += 6;
        }
      }
    }
    gl.Blend(true);
    gl.Cull(false);
    gl.DepthWrite(false);
    gl.UseProgram(textProgram);
    text.Mat4("uViewProj", f.viewProj);
    gl.BindVao(textVao);
    gl.BindArrayBuffer(textVbo);
    const size_t bytes = textVertices.size() * sizeof(TextVertex);
    if (bytes > textVboBytes) {  // made again only to grow
      textVboBytes = std::max(bytes, textVboBytes * 2);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(textVboBytes), nullptr, GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), textVertices.data());
    stats.uploadedBytes += bytes;
    for (const Run& r : runs) {
      gl.DepthTest(r.depthTest);
      gl.BindTexture(r.texture);
      glDrawArrays(GL_TRIANGLES, r.first, r.count);
      ++stats.sceneDrawCalls;
    }
  }
}

// The multisampled scene resolved, and a scaled-down scene stretched over the frame target.
void Renderer::Impl::ResolvePass(const FramePlan& f) {
  const glm::ivec2 s = f.sceneSize;
  // GL does not allow a multisampled blit to change size, so the resolve is one to one and any
  // stretching is a second blit. At a frame of 1920x1080 and half scale, 960x540 is resolved into
  // sceneFbo and then stretched. At full scale sceneFbo is 0 and the resolve goes straight to
  // frameFbo.
  if (samples) {
    gl.BindReadFramebuffer(msaaFbo);
    gl.BindDrawFramebuffer(sceneFbo ? sceneFbo : frameFbo);
    glBlitFramebuffer(0, 0, s.x, s.y, 0, 0, s.x, s.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  if (sceneFbo) {
    gl.BindReadFramebuffer(sceneFbo);
    gl.BindDrawFramebuffer(frameFbo);
    glBlitFramebuffer(0, 0, s.x, s.y, 0, 0, f.size.x, f.size.y, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  }
}

// Screen-space UI on top of the resolved scene.
void Renderer::Impl::UiPass() {
  // Taken before the UI flush so that its state changes stay out of the count. It adds to the
  // block binds that BindBlock has already counted.
  stats.stateChanges += gl.changes - sceneStateStart;  // the scene passes' own
  gl.BindDrawFramebuffer(frameFbo);
  const UiDraw::Flushed flushed = ui.Flush();
  stats.uiDrawCalls = flushed.drawCalls;
  stats.uploadedBytes += flushed.uploadedBytes;
}

// The finished frame to the window.
void Renderer::Impl::PresentPass(const FramePlan& f) {
  // The frame is copied rather than drawn directly to the window, so frameFbo still holds it
  // afterwards for reading back.
  gl.BindReadFramebuffer(frameFbo);
  gl.BindDrawFramebuffer(0);
  glBlitFramebuffer(0, 0, f.size.x, f.size.y, 0, 0, f.size.x, f.size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}
