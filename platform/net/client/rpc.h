// Remote calls by method name. Each component type registers its remote-call methods once, from
// typed member-function pointers, so the argument kinds are known and checked on both sides, and
// says who may send each one:
//
//   NetRpc<WeaponController>::Register("VeskRpcFire", &WeaponController::VeskRpcFire, RpcSender::Owner);
//   ...
//   netView()->RPC("VeskRpcFire", NetTarget::All, std::string("WeaponL"));
//
// Parameter types: bool, int, float, std::string, Vector3, Quaternion, std::vector of bool, int,
// float or std::string (by value or const reference), optionally followed by a last
// `const NetMessageInfo&`. An int argument also fills a float parameter, an empty array any
// array parameter. A call whose name is not
// registered, or whose arguments fit no registered signature, logs a warning and is dropped.
// Registration is process-wide type metadata (like reflection) and may be repeated: a second
// registration of the same type and name is ignored.
//
// Sender rules. Every client checks the sender the server stamped on a call against the rule of
// the method before running it (the sender checks itself before sending): input-driven actions
// of a ship are its owner's, events that must count once (damage, deaths, match counts) the
// master client's, plain announcements anyone's. A refused call runs nothing, is counted
// (NetService::RefusedCallCount) and logged once per sender and method. docs/architecture.md
// lists the rule of every call of the game.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/net/client/value.h"

namespace zeph {

class Player;
class NetView;

// Who may send a remote call.
enum class RpcSender : uint8_t {
  Anyone,         // any member of the room
  Owner,          // the owner of the view; for a room object or scene view, the master client
  Master,         // the master client
  OwnerOrMaster,  // either of the two
};
const char* RpcSenderName(RpcSender sender);

// What a remote-call method may learn about the call.
struct NetMessageInfo {
  int senderActor = 0;       // actor number of the sender (the local player for local runs)
  Player* sender = nullptr;  // null when the sender is no longer in the room
  NetView* view = nullptr;   // the view the call was made on
};

namespace detail {
template <class P>
struct RpcParam {
  static constexpr bool supported = false;
};
template <class T, NetValueKind K>
struct ExactParam {
  static constexpr bool supported = true;
  static constexpr NetValueKind kind = K;
  static const T& Get(const NetValue& v) { return *v.get<T>(); }
};
template <>
struct RpcParam<bool> : ExactParam<bool, NetValueKind::Bool> {};
template <>
struct RpcParam<int> : ExactParam<int, NetValueKind::Int> {};
template <>
struct RpcParam<std::string> : ExactParam<std::string, NetValueKind::String> {};
template <>
struct RpcParam<Vector3> : ExactParam<Vector3, NetValueKind::Vector3> {};
template <>
struct RpcParam<Quaternion> : ExactParam<Quaternion, NetValueKind::Quaternion> {};
// An empty array of another element kind also fills an array parameter.
template <class T, NetValueKind K>
struct ArrayParam {
  static constexpr bool supported = true;
  static constexpr NetValueKind kind = K;
  static const std::vector<T>& Get(const NetValue& v) {
    static const std::vector<T> kEmpty;
    const std::vector<T>* p = v.get<std::vector<T>>();
    return p ? *p : kEmpty;
  }
};
template <>
struct RpcParam<std::vector<bool>> : ArrayParam<bool, NetValueKind::BoolArray> {};
template <>
struct RpcParam<std::vector<int>> : ArrayParam<int, NetValueKind::IntArray> {};
template <>
struct RpcParam<std::vector<float>> : ArrayParam<float, NetValueKind::FloatArray> {};
template <>
struct RpcParam<std::vector<std::string>> : ArrayParam<std::string, NetValueKind::StringArray> {};
template <>
struct RpcParam<float> {
  static constexpr bool supported = true;
  static constexpr NetValueKind kind = NetValueKind::Float;
  static float Get(const NetValue& v) {
    if (const float* f = v.get<float>()) return *f;
    return static_cast<float>(*v.get<int>());
  }
};

template <class... P>
constexpr bool LastIsInfo() {
  if constexpr (sizeof...(P) == 0) {
    return false;
  } else {
    using Last = std::tuple_element_t<sizeof...(P) - 1, std::tuple<P...>>;
    return std::is_same_v<std::remove_cvref_t<Last>, NetMessageInfo>;
  }
}
}  // namespace detail

class RpcMethod {
 public:
  RpcMethod(std::string name, const std::type_info& type, std::vector<NetValueKind> params, RpcSender sender)
      : name_(std::move(name)), type_(&type), params_(std::move(params)), sender_(sender) {}
  virtual ~RpcMethod() = default;

  const std::string& name() const { return name_; }
  const std::type_info& type() const { return *type_; }
  const std::vector<NetValueKind>& params() const { return params_; }
  RpcSender sender() const { return sender_; }
  // Same count, each argument of the parameter's kind (an int also fills a float, an empty
  // array any array).
  bool Accepts(std::span<const NetValue> args) const;
  // "(string, int)"
  std::string Signature() const;

  // The component as the registering type, or null when it is not one.
  virtual void* Cast(Component& c) const = 0;
  // self comes from Cast; args were accepted.
  virtual void Invoke(void* self, std::span<const NetValue> args, const NetMessageInfo& info) const = 0;

 private:
  std::string name_;
  const std::type_info* type_;
  std::vector<NetValueKind> params_;
  RpcSender sender_;
};

// "(string, int)" of the arguments of a call, for warnings.
std::string DescribeArgs(std::span<const NetValue> args);

class RpcRegistry {
 public:
  // Every method of one name, across component types.
  struct Group {
    std::string name;
    std::vector<std::unique_ptr<RpcMethod>> methods;
    // Whether some method of the group accepts these arguments.
    bool AnyAccepts(std::span<const NetValue> args) const;
    std::string Signatures() const;  // "(string) or (int, int)"
  };

  static RpcRegistry& Get();
  const Group* Find(std::string_view name) const;
  // False when the type already has a method of that name with another signature or sender
  // rule (warned).
  bool Add(std::unique_ptr<RpcMethod> method);

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::unique_ptr<Group>, Hash, std::equal_to<>> groups_;
};

namespace detail {
template <class T, class Fn, class... P>
class TypedRpcMethod final : public RpcMethod {
  static constexpr bool kInfo = LastIsInfo<P...>();
  static constexpr size_t kValues = sizeof...(P) - (kInfo ? 1 : 0);

 public:
  TypedRpcMethod(std::string name, Fn fn, RpcSender sender)
      : RpcMethod(std::move(name), typeid(T), Kinds(), sender), fn_(fn) {}

  void* Cast(Component& c) const override { return dynamic_cast<T*>(&c); }
  void Invoke(void* self, std::span<const NetValue> args, const NetMessageInfo& info) const override {
    Call(static_cast<T*>(self), args, info, std::make_index_sequence<kValues>{});
  }

 private:
  template <size_t I>
  using Param = std::remove_cvref_t<std::tuple_element_t<I, std::tuple<P...>>>;

  template <size_t... I>
  static std::vector<NetValueKind> KindsOf(std::index_sequence<I...>) {
    static_assert((RpcParam<Param<I>>::supported && ...),
                  "remote-call parameters are bool, int, float, std::string, Vector3, Quaternion "
                  "or std::vector of bool/int/float/std::string, then optionally NetMessageInfo");
    return {RpcParam<Param<I>>::kind...};
  }
  static std::vector<NetValueKind> Kinds() { return KindsOf(std::make_index_sequence<kValues>{}); }

  template <size_t... I>
  void Call(T* self, std::span<const NetValue> args, const NetMessageInfo& info,
            std::index_sequence<I...>) const {
    if constexpr (kInfo)
      (self->*fn_)(RpcParam<Param<I>>::Get(args[I])..., info);
    else
      (self->*fn_)(RpcParam<Param<I>>::Get(args[I])...);
  }

  Fn fn_;
};
}  // namespace detail

template <class T>
struct NetRpc {
  static_assert(std::is_base_of_v<Component, T>, "remote calls run on components");
  template <class R, class... P>
  static bool Register(std::string_view name, R (T::*method)(P...), RpcSender sender) {
    return RpcRegistry::Get().Add(
        std::make_unique<detail::TypedRpcMethod<T, R (T::*)(P...), P...>>(std::string(name), method, sender));
  }
  template <class R, class... P>
  static bool Register(std::string_view name, R (T::*method)(P...) const, RpcSender sender) {
    return RpcRegistry::Get().Add(std::make_unique<detail::TypedRpcMethod<T, R (T::*)(P...) const, P...>>(
        std::string(name), method, sender));
  }
};

}  // namespace zeph
