/*
 * Keeps two symmetric tables of 32 rows, one bit per layer pair, where row a bit b answers for the
 * pair (a, b). Setters that pass the range check write through SetBit and then advance version_,
 * even if the bit already had that value; a rejected pair logs and leaves both untouched.
 */
#include "platform/physics/layer_matrix.h"

#include "platform/core/log.h"

namespace zeph {

LayerMatrix::LayerMatrix() {
  collide_.fill(0xFFFFFFFFu);
  trigger_.fill(0xFFFFFFFFu);
}

bool LayerMatrix::Valid(int a, int b) { return a >= 0 && a < 32 && b >= 0 && b < 32; }

bool LayerMatrix::Collides(int a, int b) const {
  return Valid(a, b) && (collide_[a] >> b & 1u);
}

bool LayerMatrix::ReportsTriggers(int a, int b) const {
  return Valid(a, b) && (trigger_[a] >> b & 1u);
}

// Writes both halves so (a, b) and (b, a) agree: for a=2, b=5 it changes bit 5 of row 2 and bit 2
// of row 5. Callers must check the range first, since b indexes a row and is also a shift count.
static void SetBit(std::array<uint32_t, 32>& rows, int a, int b, bool on) {
  if (on) {
    rows[a] |= 1u << b;
    rows[b] |= 1u << a;
  } else {
    rows[a] &= ~(1u << b);
    rows[b] &= ~(1u << a);
  }
}

void LayerMatrix::SetCollides(int a, int b, bool collide) {
  if (!Valid(a, b)) {
    Log::Warning("Layer pair ({0}, {1}) out of range 0..31", a, b);
    return;
  }
  SetBit(collide_, a, b, collide);
  ++version_;
}

void LayerMatrix::SetReportsTriggers(int a, int b, bool report) {
  if (!Valid(a, b)) {
    Log::Warning("Layer pair ({0}, {1}) out of range 0..31", a, b);
    return;
  }
  SetBit(trigger_, a, b, report);
  ++version_;
}

uint32_t LayerMatrix::collideMask(int a) const { return a >= 0 && a < 32 ? collide_[a] : 0; }
uint32_t LayerMatrix::triggerMask(int a) const { return a >= 0 && a < 32 ? trigger_[a] : 0; }

}  // namespace zeph
