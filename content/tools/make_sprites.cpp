// Draws the game's sprites procedurally: zeph-make-sprites ASSET_FOLDER.
// The menu sprites (sprites/ui/...) are fixed shapes; the catalogs' pictures are found by reading
// every record under HeroesDB, ItemsDB and MissionsDB, so a new record gets its picture without
// touching this file: pilots (piloticon) as portraits, items (icon, iconImage) as badges with a
// glyph for their kind, missions (enemyPhoto) as a planet horizon with the mission's enemies.
// Each picture's colours and layout come from a hash of its path, so runs give equal files.
// Files are written beside themselves first and renamed, so a reader never sees half a file.
//
// Sections: drawing · menu sprites · portraits · item badges · mission pictures · main.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>
#include <stb_image_write.h>

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- drawing

struct Rgba {
  // Colours use straight alpha: r, g and b are not multiplied by a. The default is fully
  // transparent black, which is what a new Picture holds.
  float r = 0, g = 0, b = 0, a = 0;
};

Rgba Mix(Rgba x, Rgba y, float t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// An image drawn with signed distance functions: a shape covers a pixel by 0.5 - distance,
// which gives one pixel of antialiasing at every edge.
class Picture {
 public:
  Picture(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h) {}
  int w() const { return w_; }
  int h() const { return h_; }

  // Paints colour where sdf(x, y) < 0 (pixel centres, y down), source-over.
  void Fill(const std::function<float(float, float)>& sdf, const std::function<Rgba(float, float)>& colour) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        const float fx = x + 0.5f, fy = y + 0.5f;
        // Negative distances are inside. A pixel centre 0.2 inside an edge gets cover 0.7, one
        // exactly on it 0.5, and one 0.5 or more outside gets none and is skipped.
        const float cover = std::clamp(0.5f - sdf(fx, fy), 0.0f, 1.0f);
        if (cover <= 0) continue;
        Rgba s = colour(fx, fy);
        s.a *= cover;
        Rgba& d = px_[static_cast<size_t>(y) * w_ + x];
        // The result alpha divides the weighted colours below, because the stored colour is not
        // premultiplied. Half-transparent white over an equally transparent pixel gives a = 0.5 +
        // 0.5 * 0.5 = 0.75.
        const float a = s.a + d.a * (1 - s.a);
        // A fully transparent colour on a still transparent pixel would otherwise divide by zero.
        if (a <= 0) continue;
        d.r = (s.r * s.a + d.r * d.a * (1 - s.a)) / a;
        d.g = (s.g * s.a + d.g * d.a * (1 - s.a)) / a;
        d.b = (s.b * s.a + d.b * d.a * (1 - s.a)) / a;
        d.a = a;
      }
  }
  void Fill(const std::function<float(float, float)>& sdf, Rgba c) {
    Fill(sdf, [c](float, float) { return c; });
  }

  bool Write(const fs::path& path) const {
    std::vector<unsigned char> bytes(px_.size() * 4);
    auto q = [](float v) { return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    for (size_t i = 0; i < px_.size(); ++i) {
      bytes[i * 4 + 0] = q(px_[i].r);
      bytes[i * 4 + 1] = q(px_[i].g);
      bytes[i * 4 + 2] = q(px_[i].b);
      bytes[i * 4 + 3] = q(px_[i].a);
    }
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    // The temporary name sits in the target's folder, so the rename stays within one file system;
    // the process id keeps two runs at the same time from sharing it.
    const fs::path temp = path.string() + ".tmp" + std::to_string(::getpid());
    if (!stbi_write_png(temp.c_str(), w_, h_, 4, bytes.data(), w_ * 4)) return false;
    fs::rename(temp, path, ec);
    if (ec) fs::remove(temp, ec);
    return !ec;
  }

 private:
  int w_, h_;
  std::vector<Rgba> px_;
};

using Sdf = std::function<float(float, float)>;

Sdf Everywhere() {
  return [](float, float) { return -1.0f; };
}
Sdf Circle(float cx, float cy, float r) {
  return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}
// r is the middle of the band, and width is split to both sides: Ring(64, 64, 54, 4) covers radii
// 52 to 56.
Sdf Ring(float cx, float cy, float r, float width) {
  return [=](float x, float y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - width * 0.5f; };
}
// hw and hh are half extents and already include the rounding: Box(32, 46, 1.5f, 5) is 3 wide and
// 10 high.
Sdf Box(float cx, float cy, float hw, float hh, float radius = 0) {
  return [=](float x, float y) {
    // Measures from a core box shrunk by radius on every side. Outside it the hypot term gives the
    // distance to the core, inside it the min term gives a negative depth; subtracting radius
    // afterwards grows the shape back with round corners.
    const float qx = std::fabs(x - cx) - hw + radius, qy = std::fabs(y - cy) - hh + radius;
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
  };
}
Sdf Segment(float ax, float ay, float bx, float by, float width) {
  return [=](float x, float y) {
    const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    // t is the place of the nearest point along the segment, held between its ends. The 1e-6 floor
    // avoids a division by zero when both ends coincide, which then gives a disc.
    const float t = std::clamp((px * dx + py * dy) / std::max(1e-6f, dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - dx * t, py - dy * t) - width * 0.5f;
  };
}
// A polygon given by its corners (any winding; even-odd inside test).
Sdf Polygon(std::vector<std::pair<float, float>> pts) {
  // The corners are captured by value because the returned function outlives the parameter.
  return [pts](float x, float y) {
    float best = 1e9f;
    bool inside = false;
    // j trails i and starts at the last corner, so the closing edge is included and callers need
    // not repeat the first point.
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
      const auto [ax, ay] = pts[j];
      const auto [bx, by] = pts[i];
      const float dx = bx - ax, dy = by - ay;
      const float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / std::max(1e-6f, dx * dx + dy * dy), 0.0f, 1.0f);
      best = std::min(best, std::hypot(x - ax - dx * t, y - ay - dy * t));
      // An edge counts when its ends lie on different sides of the row, with one side strict, so a
      // corner on the row where the outline passes through counts once. That test also rules out
      // dy == 0 before the division.
      if ((ay > y) != (by > y) && x < ax + (y - ay) * dx / dy) inside = !inside;
    }
    return inside ? -best : best;
  };
}
Sdf Union(Sdf a, Sdf b) {
  return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}
Sdf Cut(Sdf a, Sdf b) {
  return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}

// Deterministic numbers from a name (FNV-1a, then a xorshift stream).
class Dice {
 public:
  explicit Dice(const std::string& name) {
    // Bytes are read as unsigned so that non-ASCII names hash alike whether plain char is signed
    // or not; the product wraps modulo 2^64.
    for (unsigned char c : name) s_ = (s_ ^ c) * 1099511628211ull;
  }
  // Each call advances the state, so adding, removing or reordering a draw changes the later
  // values taken from the same Dice, and with them the picture.
  float Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    // The top 24 bits fit a float's precision exactly, so the result lies from 0 up to but not
    // including 1. Casts such as 1 + int(Next() * 3) rely on that to stay in 1 to 3.
    return static_cast<float>(s_ >> 40) / static_cast<float>(1ull << 24);
  }
  float Range(float lo, float hi) { return lo + (hi - lo) * Next(); }

 private:
  uint64_t s_ = 1469598103934665603ull;
};

Rgba Hsv(float h, float s, float v, float a = 1) {
  // Hue is counted in turns and wrapped from either side: -0.1 becomes 0.9, then 5.4, which is
  // sector 5 with f = 0.4. Callers can therefore add offsets freely.
  h = std::fmod(std::fmod(h, 1.0f) + 1.0f, 1.0f) * 6;
  const int i = static_cast<int>(h);
  const float f = h - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i % 6) {
    case 0: return {v, t, p, a};
    case 1: return {q, v, p, a};
    case 2: return {p, v, t, a};
    case 3: return {p, q, v, a};
    case 4: return {t, p, v, a};
    default: return {v, p, q, a};
  }
}

const Rgba kWhite{1, 1, 1, 1};

// ---------------------------------------------------------------- menu sprites
// White shapes: the scene tints them through the image colour.

Picture UiSprite(const std::string& name) {
  if (name == "button") {
    Picture p(256, 96);
    p.Fill(Box(128, 48, 126, 46, 20), [](float, float y) { return Mix(kWhite, {0.78f, 0.8f, 0.86f, 1}, y / 96); });
    p.Fill(Cut(Box(128, 48, 126, 46, 20), Box(128, 48, 120, 40, 15)), {1, 1, 1, 0.9f});
    return p;
  }
  if (name == "level_button") {
    Picture p(128, 128);
    p.Fill(Circle(64, 64, 60), [](float, float y) { return Mix(kWhite, {0.7f, 0.74f, 0.82f, 1}, y / 128); });
    p.Fill(Ring(64, 64, 54, 4), {1, 1, 1, 1});
    return p;
  }
  if (name == "lock") {
    Picture p(64, 64);
    p.Fill(Ring(32, 26, 12, 6), kWhite);
    p.Fill(Box(32, 42, 18, 14, 4), kWhite);
    p.Fill(Circle(32, 40, 4), {0.2f, 0.2f, 0.25f, 1});
    p.Fill(Box(32, 46, 1.5f, 5), {0.2f, 0.2f, 0.25f, 1});
    return p;
  }
  if (name == "jet") {
    Picture p(64, 64);
    p.Fill(Polygon({{32, 4}, {38, 26}, {60, 40}, {60, 46}, {38, 40}, {36, 54}, {44, 60}, {20, 60},
                    {28, 54}, {26, 40}, {4, 46}, {4, 40}, {26, 26}}),
           kWhite);
    return p;
  }
  if (name == "sight") {
    Picture p(128, 128);
    p.Fill(Ring(64, 64, 52, 5), kWhite);
    for (float a = 0; a < 4; ++a) {
      const float c = std::cos(a * 1.5708f), s = std::sin(a * 1.5708f);
      p.Fill(Segment(64 + c * 40, 64 + s * 40, 64 + c * 62, 64 + s * 62, 5), kWhite);
    }
    return p;
  }
  if (name == "halo") {
    Picture p(128, 128);
    p.Fill(Circle(64, 64, 63), [](float x, float y) {
      const float d = std::hypot(x - 64, y - 64) / 63;
      // Antialiasing still colours pixels a little beyond radius 63, where 1 - d is negative;
      // without the max, pow with a fractional exponent would return NaN there. Halfway out the
      // alpha is about 0.33.
      return Rgba{1, 1, 1, std::pow(std::max(0.0f, 1 - d), 1.6f)};
    });
    return p;
  }
  if (name == "joystick_area") {
    Picture p(256, 256);
    p.Fill(Circle(128, 128, 124), {1, 1, 1, 0.35f});
    p.Fill(Ring(128, 128, 120, 6), kWhite);
    return p;
  }
  if (name == "joystick_knob") {
    Picture p(128, 128);
    p.Fill(Circle(64, 64, 60), [](float, float y) { return Mix(kWhite, {0.75f, 0.78f, 0.85f, 1}, y / 128); });
    return p;
  }
  if (name == "level_map") {
    // Deep space with a nebula band and stars, under the level buttons.
    Picture p(512, 512);
    Dice d("level_map");
    p.Fill(Everywhere(), [](float x, float y) {
      // A bell curve around a wavy centre line: on the line band is 1, and 110 pixels above or
      // below it has fallen to about 0.37.
      const float band = std::exp(-std::pow((y - 256 - 80 * std::sin(x / 90)) / 110, 2.0f));
      return Mix({0.55f, 0.62f, 0.8f, 1}, {0.95f, 0.85f, 1, 1}, band);
    });
    for (int i = 0; i < 220; ++i) {
      const float x = d.Range(0, 512), y = d.Range(0, 512), r = d.Range(0.6f, 1.8f);
      p.Fill(Circle(x, y, r), kWhite);
    }
    return p;
  }
  // The hold buttons' glyphs (white, tinted by the scene) and their cooldown disc.
  if (name == "afterburner") {
    Picture p(64, 64);
    p.Fill(Polygon({{32, 4}, {46, 26}, {50, 42}, {42, 58}, {22, 58}, {14, 42}, {18, 26}}), kWhite);
    p.Fill(Polygon({{32, 26}, {40, 42}, {36, 52}, {28, 52}, {24, 42}}), {1, 1, 1, 0.4f});
    return p;
  }
  if (name == "roll_left" || name == "roll_right") {
    Picture p(64, 64);
    const bool left = name == "roll_left";
    auto x = [left](float v) { return left ? v : 64 - v; };
    p.Fill(Polygon({{x(6), 32}, {x(28), 10}, {x(28), 23}, {x(58), 23}, {x(58), 41}, {x(28), 41}, {x(28), 54}}), kWhite);
    return p;
  }
  if (name == "repair") {
    Picture p(64, 64);
    p.Fill(Union(Box(32, 32, 22, 8, 3), Box(32, 32, 8, 22, 3)), kWhite);
    return p;
  }
  if (name == "recharge") {
    Picture p(64, 64);
    p.Fill(Polygon({{38, 4}, {14, 36}, {29, 36}, {24, 60}, {50, 26}, {35, 26}}), kWhite);
    return p;
  }
  if (name == "skill") {
    Picture p(64, 64);
    std::vector<std::pair<float, float>> hex;
    for (int i = 0; i < 6; ++i) hex.push_back({32 + 24 * std::cos(1.0472f * i), 32 + 24 * std::sin(1.0472f * i)});
    p.Fill(Cut(Polygon(hex), Circle(32, 32, 9)), kWhite);
    return p;
  }
  if (name == "disc") {
    Picture p(128, 128);
    p.Fill(Circle(64, 64, 62), kWhite);
    return p;
  }
  if (name == "slot") {  // an item slot's frame
    Picture p(128, 128);
    p.Fill(Box(64, 64, 62, 62, 14), {1, 1, 1, 0.35f});
    p.Fill(Cut(Box(64, 64, 62, 62, 14), Box(64, 64, 56, 56, 10)), kWhite);
    return p;
  }
  if (name == "slot_empty") {  // what an empty slot shows: a faint plus
    Picture p(64, 64);
    p.Fill(Box(32, 32, 14, 2.5f), {1, 1, 1, 0.35f});
    p.Fill(Box(32, 32, 2.5f, 14), {1, 1, 1, 0.35f});
    return p;
  }
  // An unknown name gives an empty picture, which main treats as a failure and ends with code 1.
  return Picture(0, 0);
}

// main draws just the names listed here, so a new sprite needs both an entry and a matching branch
// in UiSprite.
const char* kUiSprites[] = {"button", "level_button", "lock", "jet", "sight", "halo",
                            "joystick_area", "joystick_knob", "level_map", "afterburner",
                            "roll_left", "roll_right", "repair", "recharge", "skill", "disc",
                            "slot", "slot_empty"};

// ---------------------------------------------------------------- portraits

Picture Portrait(const std::string& key) {
  Dice d(key);
  const float hue = d.Next();
  Picture p(128, 128);
  const Rgba bgTop = Hsv(hue, 0.55f, 0.55f), bgBottom = Hsv(hue + 0.08f, 0.7f, 0.18f);
  p.Fill(Box(64, 64, 64, 64, 14), [&](float, float y) { return Mix(bgTop, bgBottom, y / 128); });
  const Rgba suit = Hsv(hue + 0.5f, 0.45f, 0.5f), skin = Hsv(d.Range(0.02f, 0.1f), d.Range(0.25f, 0.55f), d.Range(0.45f, 0.95f));
  // Shoulders, neck, head, helmet with its visor.
  p.Fill(Box(64, 128, 52, 30, 24), suit);
  p.Fill(Box(64, 96, 10, 12), skin);
  p.Fill(Circle(64, 62, 26), skin);
  const Rgba helmet = Hsv(hue + d.Range(-0.1f, 0.1f), 0.2f, 0.92f);
  // The cut box spans y 58 to 90, which removes the lower helmet and leaves the face open.
  p.Fill(Cut(Circle(64, 56, 32), Box(64, 74, 40, 16)), helmet);
  p.Fill(Box(64, 58, 24, 7, 6), Hsv(hue + 0.55f, 0.7f, 0.95f, 0.85f));
  p.Fill(Segment(40, 40, 88, 40, 3), Hsv(hue, 0.8f, 0.6f));
  // Badge on the chest.
  p.Fill(Circle(d.Next() < 0.5f ? 40 : 88, 116, 6), Hsv(hue + 0.15f, 0.8f, 1));
  return p;
}

// ---------------------------------------------------------------- item badges

enum class ItemKind { Weapon, Module, Health, Energy, Gold, Modifier };

ItemKind KindOf(const nlohmann::json& record) {
  // A record without a type reads as "Item" and falls through to Modifier, as does Equipment
  // without an equipSlot.
  const std::string type = record.value("type", "Item");
  if (type == "ConsumableHealth") return ItemKind::Health;
  if (type == "ConsumableEnergy") return ItemKind::Energy;
  if (type == "ConsumableGold") return ItemKind::Gold;
  if (type == "Equipment" && record.contains("equipSlot")) {
    // One slot name beginning with "Weapon" is enough to make a weapon, wherever it stands in the
    // list. rfind with position 0 tests just the beginning.
    for (const auto& s : record["equipSlot"])
      if (s.is_string() && s.get<std::string>().rfind("Weapon", 0) == 0) return ItemKind::Weapon;
    return ItemKind::Module;
  }
  return ItemKind::Modifier;
}

Picture Badge(const std::string& key, ItemKind kind) {
  Dice d(key);
  const float hue = kind == ItemKind::Health   ? 0.98f
                    : kind == ItemKind::Energy ? 0.55f
                    : kind == ItemKind::Gold   ? 0.12f
                                               : d.Next();
  Picture p(96, 96);
  p.Fill(Box(48, 48, 46, 46, 16), [&](float, float y) { return Mix(Hsv(hue, 0.6f, 0.7f), Hsv(hue, 0.8f, 0.25f), y / 96); });
  p.Fill(Cut(Box(48, 48, 46, 46, 16), Box(48, 48, 42, 42, 13)), Hsv(hue, 0.3f, 1, 0.9f));
  const Rgba glyph{1, 1, 1, 0.95f};
  switch (kind) {
    case ItemKind::Weapon: {
      // One to three bolts, angled by the name.
      const int bolts = 1 + static_cast<int>(d.Next() * 3);
      const float tilt = d.Range(-0.5f, 0.5f);
      for (int i = 0; i < bolts; ++i) {
        // Centres the row on the badge: three bolts stand at -18, 0 and 18, two at -9 and 9.
        const float off = (i - (bolts - 1) * 0.5f) * 18;
        p.Fill(Segment(48 + off - 22 * tilt, 74, 48 + off + 22 * tilt, 22, 8), glyph);
        p.Fill(Circle(48 + off + 22 * tilt, 22, 7), Hsv(hue + 0.1f, 0.4f, 1));
      }
      break;
    }
    case ItemKind::Module: {
      const int sides = 3 + static_cast<int>(d.Next() * 4);
      std::vector<std::pair<float, float>> pts;
      // turn is a fraction of one side's angle, which covers each distinct orientation of the
      // polygon: for a triangle 0.5 turns it by 60 degrees.
      const float turn = d.Next();
      for (int i = 0; i < sides; ++i) {
        const float a = 6.2832f * (i + turn) / sides;
        pts.push_back({48 + 28 * std::cos(a), 48 + 28 * std::sin(a)});
      }
      p.Fill(Polygon(pts), glyph);
      p.Fill(Circle(48, 48, 10), Hsv(hue, 0.7f, 0.5f));
      break;
    }
    case ItemKind::Health:
      p.Fill(Union(Box(48, 48, 26, 9, 3), Box(48, 48, 9, 26, 3)), glyph);
      break;
    case ItemKind::Energy:
      p.Fill(Polygon({{54, 14}, {28, 54}, {46, 54}, {40, 82}, {68, 40}, {50, 40}}), glyph);
      break;
    case ItemKind::Gold:
      p.Fill(Circle(48, 48, 26), Rgba{1, 0.86f, 0.35f, 1});
      p.Fill(Ring(48, 48, 19, 3), Rgba{0.75f, 0.55f, 0.1f, 1});
      break;
    case ItemKind::Modifier:
      p.Fill(Polygon({{48, 16}, {72, 44}, {58, 44}, {58, 78}, {38, 78}, {38, 44}, {24, 44}}), glyph);
      break;
  }
  return p;
}

// ---------------------------------------------------------------- mission pictures

// A planet's horizon under a starfield, the mission's enemies as red silhouettes above it.
Picture MissionPicture(const std::string& key) {
  Dice d(key);
  const float hue = d.Next();
  Picture p(512, 288);
  p.Fill(Everywhere(), [&](float, float y) { return Mix(Hsv(hue + 0.6f, 0.6f, 0.08f), Hsv(hue + 0.55f, 0.7f, 0.3f), y / 288); });
  for (int i = 0; i < 140; ++i) p.Fill(Circle(d.Range(0, 512), d.Range(0, 200), d.Range(0.5f, 1.6f)), {1, 1, 1, d.Range(0.4f, 1)});
  const float cx = d.Range(120, 390), r = 520;
  // Puts the planet's top 60 to 110 pixels above the lower edge: a draw of 80 gives cy = 728 and a
  // top at y 208.
  const float cy = 288 + r - d.Range(60, 110);
  p.Fill(Circle(cx, cy, r + 10), {0.6f, 0.85f, 1, 0.25f});
  p.Fill(Circle(cx, cy, r), [&](float x, float y) {
    // Brightness falls with distance from a point 140 left of and 420 above the planet's centre,
    // down to a floor of 0.15. At the planet's top the distance is about 172, so shade is about
    // 0.75.
    const float shade = std::clamp(1 - std::hypot(x - cx + 140, y - cy + 420) / 700, 0.15f, 1.0f);
    const float bands = 0.5f + 0.5f * std::sin((x + y * 0.3f) / 23 + hue * 10);
    return Mix(Hsv(hue, 0.55f, 0.35f * shade), Hsv(hue + 0.06f, 0.45f, 0.8f * shade), bands * 0.6f);
  });
  // Two to six, and like their places and sizes this comes from the path's hash, not from the
  // mission record.
  const int enemies = 2 + static_cast<int>(d.Next() * 5);
  for (int i = 0; i < enemies; ++i) {
    const float x = d.Range(50, 460), y = d.Range(40, 170), s = d.Range(10, 22);
    const Rgba red{0.95f, d.Range(0.15f, 0.35f), 0.15f, 1};
    p.Fill(Polygon({{x - s, y - s * 0.2f}, {x + s, y - s * 0.6f}, {x + s * 0.4f, y}, {x + s, y + s * 0.6f}, {x - s, y + s * 0.2f}}), red);
    p.Fill(Circle(x - s, y, s * 0.25f), {1, 0.8f, 0.4f, 0.9f});
  }
  return p;
}

// ---------------------------------------------------------------- main

struct Job {
  std::string path;  // under the asset folder
  // Drawing waits until the records are read, so a path named by several of them is drawn once.
  std::function<Picture()> draw;
};

// The sprite paths of one catalog record, by field.
void CollectRecord(const nlohmann::json& r, std::map<std::string, Job>& jobs) {
  auto add = [&](const char* field, const std::function<Picture(const std::string&)>& draw) {
    if (!r.contains(field) || !r[field].is_string()) return;
    const std::string path = r[field].get<std::string>();
    // An absolute path would replace the asset folder when main joins the two, and ".." could
    // climb out of it. The test matches two dots anywhere, so a name like a..b.png is dropped too.
    if (path.empty() || path.find("..") != std::string::npos || path.front() == '/') return;
    // The first job for a path wins, so menu sprites, which main queues before the catalogs,
    // cannot be replaced by a record. The lambda copies draw and path because it runs after the
    // record is gone.
    jobs.emplace(path, Job{path, [draw, path] { return draw(path); }});
  };
  add("piloticon", Portrait);
  const ItemKind kind = KindOf(r);
  add("icon", [kind](const std::string& k) { return Badge(k, kind); });
  add("iconImage", [kind](const std::string& k) { return Badge(k, kind); });
  add("enemyPhoto", MissionPicture);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ASSET_FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  std::map<std::string, Job> jobs;
  for (const char* name : kUiSprites)
    jobs.emplace(std::string("sprites/ui/") + name + ".png",
                 Job{std::string("sprites/ui/") + name + ".png", [name] { return UiSprite(name); }});
  for (const char* folder : {"HeroesDB", "ItemsDB", "MissionsDB"}) {
    std::error_code ec;
    // The error_code overload gives an empty range for a folder that is missing, so that catalog
    // is skipped silently.
    for (const auto& entry : fs::directory_iterator(root / folder, ec)) {
      if (entry.path().extension() != ".json") continue;
      std::ifstream in(entry.path());
      // With exceptions turned off a syntax error comes back as a discarded value, so one bad file
      // is reported and the rest go on.
      nlohmann::json record = nlohmann::json::parse(in, nullptr, false);
      if (record.is_discarded() || !record.is_object()) {
        std::fprintf(stderr, "%s: not a JSON record, skipped\n", entry.path().c_str());
        continue;
      }
      CollectRecord(record, jobs);
    }
  }
  int written = 0;
  for (const auto& [path, job] : jobs) {
    const Picture picture = job.draw();
    // The first failure ends the run; pictures already written stay in place.
    if (picture.w() == 0 || !picture.Write(root / path)) {
      std::fprintf(stderr, "cannot write %s\n", (root / path).c_str());
      return 1;
    }
    ++written;
  }
  std::printf("%d sprites in %s/sprites\n", written, root.c_str());
  return 0;
}
