/*
 * Keeps named layers in a map and routes presses through them. Drawing and Press share the list
 * from ordered(): drawing takes it front to back, while Press walks it backwards so the top-most
 * clickable element wins.
 */
#include "platform/render/components/screen_overlay.h"

#include <algorithm>

namespace zeph {

ScreenOverlay::Layer& ScreenOverlay::Show(const std::string& name, int order) {
  // Showing an existing name changes only its order; its elements and blocksInput stay as they
  // were.
  Layer& l = layers_[name];
  l.order = order;
  return l;
}

void ScreenOverlay::Hide(std::string_view name) {
  if (auto it = layers_.find(name); it != layers_.end()) layers_.erase(it);
}

ScreenOverlay::Layer* ScreenOverlay::Find(std::string_view name) {
  auto it = layers_.find(name);
  return it == layers_.end() ? nullptr : &it->second;
}

bool ScreenOverlay::blocksInput() const {
  for (const auto& [name, l] : layers_)
    if (l.blocksInput) return true;
  return false;
}

std::vector<const ScreenOverlay::Layer*> ScreenOverlay::ordered() const {
  std::vector<const Layer*> out;
  for (const auto& [name, l] : layers_) out.push_back(&l);
  // Layers of equal order stay in the map's name order.
  std::stable_sort(out.begin(), out.end(), [](const Layer* a, const Layer* b) { return a->order < b->order; });
  return out;
}

bool ScreenOverlay::Press(Vector2 p) {
  std::vector<const Layer*> layers = ordered();
  bool blocked = false;
  for (auto l = layers.rbegin(); l != layers.rend(); ++l) {
    blocked = blocked || (*l)->blocksInput;
    for (auto e = (*l)->elements.rbegin(); e != (*l)->elements.rend(); ++e) {
      if (e->onClick && e->Contains(p)) {
        // The handler may hide the layer: call a copy.
        std::function<void()> fn = e->onClick;
        fn();
        // Return at once: the handler may have hidden layers that the list still points to.
        return true;
      }
    }
  }
  return blocked;
}

}  // namespace zeph
