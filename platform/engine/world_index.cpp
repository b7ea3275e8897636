// The World's indexes of tags and component types. An object is in them while it is active in
// the hierarchy and neither it nor an ancestor is marked for destruction; its components are in
// them with it, except one marked for destruction itself. Removal swaps the last entry into the
// freed slot, so every change costs O(1) and the order depends only on what the game did.
#include "platform/engine/world.h"

#include <algorithm>

namespace zeph {

bool World::Indexable(const GameObject& go) const {
  if (!go.activeInHierarchy_ || go.prototype_) return false;
  for (const GameObject* g = &go; g;) {
    if (g->destroyRequested_) return false;
    const Transform* p = g->transform_->parent();
    g = p ? &p->gameObject() : nullptr;
  }
  return true;
}

namespace {
template <class T, class SlotOf>
void SwapRemove(std::vector<T*>& list, int32_t slot, SlotOf slotOf) {
  T* last = list.back();
  list[static_cast<size_t>(slot)] = last;
  slotOf(*last) = slot;
  list.pop_back();
}
}  // namespace

void World::IndexObject(GameObject& go) {
  const bool want = Indexable(go);
  if (want == go.indexed_) return;
  go.indexed_ = want;
  if (want) {
    std::vector<GameObject*>& list = tagIndex_[go.tag_];
    go.tagSlot_ = static_cast<int32_t>(list.size());
    list.push_back(&go);
  } else {
    auto it = tagIndex_.find(go.tag_);
    if (it != tagIndex_.end() && go.tagSlot_ >= 0)
      SwapRemove(it->second, go.tagSlot_, [](GameObject& g) -> int32_t& { return g.tagSlot_; });
    go.tagSlot_ = -1;
  }
  for (auto& c : go.components_) IndexComponent(*c, want && !c->destroyRequested_ && !c->deleting_);
}

void World::IndexTree(GameObject& go) {
  IndexObject(go);
  for (Transform* child : go.transform_->children()) IndexTree(child->gameObject());
}

void World::IndexComponent(Component& c, bool on) {
  if (on == (c.typeSlot_ >= 0)) return;
  auto [it, added] = bucketOf_.try_emplace(c.typeInfo_, static_cast<int32_t>(typeBuckets_.size()));
  if (added) typeBuckets_.push_back(TypeBucket{c.typeInfo_, {}});
  std::vector<Component*>& items = typeBuckets_[static_cast<size_t>(it->second)].items;
  if (on) {
    c.typeSlot_ = static_cast<int32_t>(items.size());
    items.push_back(&c);
  } else {
    SwapRemove(items, c.typeSlot_, [](Component& x) -> int32_t& { return x.typeSlot_; });
    c.typeSlot_ = -1;
  }
}

void World::Retag(GameObject& go, std::string tag) {
  const bool wasIndexed = go.indexed_;
  if (wasIndexed) {
    auto it = tagIndex_.find(go.tag_);
    if (it != tagIndex_.end() && go.tagSlot_ >= 0)
      SwapRemove(it->second, go.tagSlot_, [](GameObject& g) -> int32_t& { return g.tagSlot_; });
  }
  go.tag_ = std::move(tag);
  if (wasIndexed) {
    std::vector<GameObject*>& list = tagIndex_[go.tag_];
    go.tagSlot_ = static_cast<int32_t>(list.size());
    list.push_back(&go);
  }
}

GameObject* World::FindWithTag(std::string_view tag) const {
  auto it = tagIndex_.find(std::string(tag));
  return it == tagIndex_.end() || it->second.empty() ? nullptr : it->second.front();
}

std::vector<GameObject*> World::FindGameObjectsWithTag(std::string_view tag) const {
  auto it = tagIndex_.find(std::string(tag));
  return it == tagIndex_.end() ? std::vector<GameObject*>() : it->second;
}

size_t World::CountWithTag(std::string_view tag) const {
  auto it = tagIndex_.find(std::string(tag));
  return it == tagIndex_.end() ? 0 : it->second.size();
}

}  // namespace zeph
