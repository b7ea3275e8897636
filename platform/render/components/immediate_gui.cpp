/*
 * Rebuilds the frame's label list on each OnRender: the old labels go, then the registered drawers
 * run in order and their Label calls fill the list that labels() hands out. The current colour is
 * shared state that each Label copies, so a drawer sets it before drawing. It returns to white
 * before every drawer, so one drawer's tint never reaches the next.
 */
#include "platform/render/components/immediate_gui.h"

#include <algorithm>

#include "platform/engine/component.h"
#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace zeph {

void ImmediateGui::Add(Component& owner, IGuiDrawer& drawer) {
  // Adding a drawer again replaces its entry, so it runs once per pass, now last.
  Remove(drawer);
  drawers_.push_back({Ref<Component>(&owner), &drawer});
}

void ImmediateGui::Remove(const IGuiDrawer& drawer) {
  drawers_.erase(std::remove_if(drawers_.begin(), drawers_.end(),
                                [&](const Entry& e) { return e.drawer == &drawer; }),
                 drawers_.end());
}

void ImmediateGui::OnRender(World&) {
  labels_.clear();
  // Dead owners leave before the pass; a drawer added during the pass waits for the next.
  drawers_.erase(std::remove_if(drawers_.begin(), drawers_.end(), [](const Entry& e) { return !e.owner; }),
                 drawers_.end());
  // OnGUI may call Add or Remove, which change drawers_; looping over a copy keeps the iterators
  // valid.
  std::vector<Entry> pass = drawers_;
  for (const Entry& e : pass) {
    Component* c = e.owner.get();
    if (!c || !c->isActiveAndEnabled()) continue;
    color = Color::white();
    try {
      e.drawer->OnGUI(*this);
    } catch (const std::exception& ex) {
      Log::Warning("OnGUI of {0} failed: {1}", c->gameObject().name(), ex.what());
    }
  }
  color = Color::white();
}

void ImmediateGui::Label(float x, float y, float width, float height, std::string_view text, int fontSize) {
  if (text.empty() || color.a <= 0) return;
  labels_.push_back({x, y, width, height, std::string(text), color, fontSize > 0 ? fontSize : kDefaultFontSize});
}

float ImmediateGui::CalcWidth(std::string_view text, int fontSize) const {
  float size = static_cast<float>(fontSize > 0 ? fontSize : kDefaultFontSize);
  if (measure) return measure(text, size);
  size_t chars = 0;
  // UTF-8 continuation bytes (10xxxxxx) are skipped, so a two-byte "é" counts once: 7 pixels at
  // size 14.
  for (unsigned char ch : text)
    if ((ch & 0xC0) != 0x80) ++chars;
  return chars * size * 0.5f;
}

}  // namespace zeph
