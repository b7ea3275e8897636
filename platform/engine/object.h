// Object identity and weak references.
//
// Every engine object (GameObject, Component) and every reflected record derives from Reflected.
// A Ref<T> is a weak pointer that turns null once its object is deleted, so game code can keep
// references to ships, targets and widgets that other code destroys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zeph {

class TypeInfo;

// Root of every reflected type: components, objects and catalog records.
class Reflected {
 public:
  virtual ~Reflected() = default;
};

namespace detail {
struct Lifeline {
  bool alive = true;
};
}  // namespace detail

class Object : public Reflected {
 public:
  // Objects come from size-class slabs, so components of one type sit next to each other and a
  // phase list walks memory in order instead of chasing scattered heap blocks.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  ~Object() override;

  // Unique within the process; never reused.
  uint64_t instanceId() const { return instanceId_; }
  // Set once Destroy() was requested: the object still exists until the end of the frame.
  bool destroyRequested() const { return destroyRequested_; }

  // Shared flag that Ref<T> watches; created on first use.
  const std::shared_ptr<detail::Lifeline>& lifeline() const;

 private:
  friend class World;
  uint64_t instanceId_ = NextInstanceId();
  bool destroyRequested_ = false;
  mutable std::shared_ptr<detail::Lifeline> lifeline_;
  static uint64_t NextInstanceId();
};

// Weak reference to an Object (or a class derived from it). Null once the object is deleted.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) : ptr_(object) {
    if (object) life_ = object->lifeline();
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

  T* get() const { return (life_ && life_->alive) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }
  void reset() {
    ptr_ = nullptr;
    life_.reset();
  }

 private:
  T* ptr_ = nullptr;
  std::shared_ptr<detail::Lifeline> life_;
};

}  // namespace zeph
