// One frame of things to draw, as plain data. An adapter fills it from the World and the UI tree
// each frame (Clear, then push cameras, objects and canvases); the Renderer reads it and keeps
// no pointer into it. Everything is in the engine's conventions: left-handed, Y up, Z forward.
//
// Sections: handles · cameras and light · meshes · lines, trails, particles · UI · DrawList
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/math.h"

namespace zeph::render {

// ---------------------------------------------------------------- handles
// From MeshLibrary / TextureLibrary. 0 means "none": a mesh draw with mesh 0 draws the
// placeholder box, a quad with texture 0 is a plain colour.
using MeshHandle = uint32_t;
using TextureHandle = uint32_t;

// Engine layer index 0..31; a camera draws an object when its cullingMask has bit (1 << layer).
using Layer = int;

// ---------------------------------------------------------------- cameras and light
enum class ClearFlags {
  Skybox,      // star field over backgroundColor, depth cleared
  SolidColor,  // backgroundColor, depth cleared
  DepthOnly,   // keeps the colour of cameras drawn before; depth cleared
  Nothing,     // draws over everything
};

// Normalised viewport: 0..1 of the target, origin bottom-left.
struct ViewportRect {
  float x = 0, y = 0, width = 1, height = 1;
};

struct CameraView {
  Vector3 position;
  Quaternion rotation;          // looks along rotation * forward
  float fieldOfView = 60;       // vertical, degrees
  float nearClip = 0.3f;
  float farClip = 1000;
  bool orthographic = false;
  float orthographicSize = 5;   // half the view height in world units
  float depth = 0;              // cameras draw in ascending depth; equal depths keep list order
  ViewportRect rect;
  ClearFlags clearFlags = ClearFlags::Skybox;
  Color backgroundColor{0.01f, 0.01f, 0.03f, 1};
  uint32_t cullingMask = 0xFFFFFFFFu;
  bool enabled = true;          // disabled cameras are skipped
};

struct SunLight {
  Vector3 direction{0.4f, -0.6f, 0.7f};  // the way the light travels (need not be unit)
  Color color = Color::white();
  float intensity = 1;
  bool enabled = true;          // off: only ambient and emission light the scene
};

// ---------------------------------------------------------------- meshes
struct Material {
  Color color = Color::white();      // "_Color"; alpha below 1 draws translucent, back to front
  Color emission = Color::black();   // added after lighting (rgb; alpha ignored)
};

struct MeshDraw {
  glm::mat4 matrix{1.0f};  // local-to-world, e.g. TRS(position, rotation, scale)
  MeshHandle mesh = 0;
  Material material;
  Layer layer = 0;
};

// ---------------------------------------------------------------- lines, trails, particles
// A camera-facing ribbon through world-space points; width and colour blend from start to end
// along the length.
struct LineDraw {
  std::vector<Vector3> points;
  float startWidth = 0.1f, endWidth = 0.1f;
  Color startColor = Color::white(), endColor = Color::white();
  bool additive = false;  // additive glow instead of alpha blending
  Layer layer = 0;
};

struct TrailPoint {
  Vector3 position;
  float age = 0;  // seconds since the point was laid down
};

// A trail's remembered points (any order; drawn by age, newest at the head). Points older than
// time are not drawn; width and colour blend from start (age 0) to end (age = time).
struct TrailDraw {
  std::vector<TrailPoint> points;
  float time = 1;
  float startWidth = 0.2f, endWidth = 0;
  Color startColor = Color::white(), endColor{1, 1, 1, 0};
  bool additive = true;
  Layer layer = 0;
};

struct Particle {
  Vector3 position;  // world space (the adapter resolves local-space systems)
  float size = 0.2f; // world-space diameter
  Color color = Color::white();
};

// All batches with the same material (blend mode and texture) are drawn in one call.
struct ParticleBatch {
  std::vector<Particle> particles;
  bool additive = true;
  TextureHandle texture = 0;  // 0: a soft round dot
  Layer layer = 0;
};

// ---------------------------------------------------------------- UI
// Canvas units: the canvas is the window scaled to the reference resolution (see canvas.h);
// origin bottom-left, y up, like the engine's screen space.
struct UiRect {
  float x = 0, y = 0, width = 0, height = 0;
};

enum class FillMethod { None, Horizontal, Vertical, Radial360 };

struct UiQuad {
  UiRect rect;
  Color color = Color::white();
  TextureHandle texture = 0;       // 0: plain colour
  UiRect uv{0, 0, 1, 1};           // part of the texture, 0..1, origin bottom-left
  FillMethod fill = FillMethod::None;
  float fillAmount = 1;            // 0..1
  // Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top.
  // Radial360: where the sweep starts, 0 bottom, 1 right, 2 top, 3 left.
  int fillOrigin = 0;
  bool fillClockwise = true;       // Radial360 only
  float rotation = 0;              // degrees, counter-clockwise about the rect centre
  // Drawn only inside clip (canvas units) when clipped: scroll view viewports.
  bool clipped = false;
  UiRect clip;
};

struct TextRun {
  std::string text;  // UTF-8; '\n' breaks the line
  Color color = Color::white();
  bool bold = false;  // or the whole text's bold
};

enum class TextAnchor {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};

struct UiText {
  UiRect rect;
  std::vector<TextRun> runs;  // colour runs, e.g. from "<color=red>…</color>" tags
  float fontSize = 14;        // canvas units (line height is about 1.17 × this)
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool bold = false;
  bool wrap = true;           // word-wrap at the rect's width; overflow is drawn, not clipped
  bool clipped = false;       // drawn only inside clip (canvas units)
  UiRect clip;
};

using UiElement = std::variant<UiQuad, UiText>;

// A screen-space canvas drawn over the 3D view. Elements draw in list order (later on top).
struct UiCanvas {
  Vector2 referenceResolution{1920, 1080};
  float matchWidthOrHeight = 0.5f;  // 0 scales with width, 1 with height
  int sortOrder = 0;                // canvases draw in ascending order; ties keep list order
  std::vector<UiElement> elements;

  UiQuad& AddQuad(UiRect rect, Color color) {
    UiQuad q;
    q.rect = rect;
    q.color = color;
    return std::get<UiQuad>(elements.emplace_back(q));
  }
  UiText& AddText(UiRect rect, std::string text, float fontSize, Color color = Color::white()) {
    UiText t;
    t.rect = rect;
    t.runs.push_back({std::move(text), color});
    t.fontSize = fontSize;
    return std::get<UiText>(elements.emplace_back(std::move(t)));
  }
};

// One short line over everything, bottom centre (device toasts). Hidden when text is empty or
// alpha is 0; the caller fades alpha.
struct Toast {
  std::string text;
  float alpha = 1;
};

// ---------------------------------------------------------------- DrawList
struct DrawList {
  std::vector<CameraView> cameras;
  SunLight sun;
  Color ambient{0.18f, 0.2f, 0.26f, 1};
  std::vector<MeshDraw> meshes;
  std::vector<LineDraw> lines;
  std::vector<TrailDraw> trails;
  std::vector<ParticleBatch> particles;
  std::vector<UiCanvas> canvases;  // over the 3D view
  UiCanvas overlay;                // full-screen layer over the canvases (house ads, fades)
  Toast toast;                     // over the overlay
  float time = 0;                  // real seconds, for star twinkle

  // Empties every list but keeps their storage, so a frame allocates nothing once warm.
  void Clear();
};

}  // namespace zeph::render
