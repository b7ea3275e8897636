// Which of the 32 layers collide with each other, and which report trigger contacts.
// Symmetric; everything collides and reports by default. Changes take effect at the next step.
#pragma once

#include <array>
#include <cstdint>

namespace zeph {

class LayerMatrix {
 public:
  LayerMatrix();

  bool Collides(int a, int b) const;
  void SetCollides(int a, int b, bool collide);
  bool ReportsTriggers(int a, int b) const;
  void SetReportsTriggers(int a, int b, bool report);

  // Bits of the layers that layer a collides with / reports triggers with (0 when out of range).
  uint32_t collideMask(int a) const;
  uint32_t triggerMask(int a) const;

  // Bumped by every change, so the scene knows to filter its pairs again.
  uint64_t version() const { return version_; }

 private:
  static bool Valid(int a, int b);
  std::array<uint32_t, 32> collide_;
  std::array<uint32_t, 32> trigger_;
  uint64_t version_ = 0;
};

}  // namespace zeph
