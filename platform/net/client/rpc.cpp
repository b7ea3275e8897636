/*
 * Keeps the process-wide table of remote-call methods and decides whether a call's arguments fit
 * one. Add files methods by name, one group per name across component types; Find returns that
 * group, and Accepts must pass before a method is invoked. The remaining functions build readable
 * text for warnings.
 */
#include "platform/net/client/rpc.h"

#include "platform/core/log.h"

namespace zeph {

const char* RpcSenderName(RpcSender sender) {
  switch (sender) {
    case RpcSender::Anyone: return "anyone";
    case RpcSender::Owner: return "the owner of the view";
    case RpcSender::Master: return "the master client";
    case RpcSender::OwnerOrMaster: return "the owner of the view or the master client";
  }
  return "?";
}

bool RpcMethod::Accepts(std::span<const NetValue> args) const {
  if (args.size() != params_.size()) return false;
  for (size_t i = 0; i < args.size(); ++i) {
    const NetValueKind got = args[i].kind();
    if (got == params_[i]) continue;
    // A float parameter takes int 3 as 3.0f, but an int parameter refuses 3.0f. These exceptions
    // must match what RpcParam::Get can read, since for non-array kinds it dereferences the stored
    // value without a check.
    if (params_[i] == NetValueKind::Float && got == NetValueKind::Int) continue;
    if (IsArrayKind(params_[i]) && args[i].isEmptyArray()) continue;
    return false;
  }
  return true;
}

std::string RpcMethod::Signature() const {
  std::string s = "(";
  for (size_t i = 0; i < params_.size(); ++i) {
    if (i) s += ", ";
    s += NetValueKindName(params_[i]);
  }
  return s + ")";
}

std::string DescribeArgs(std::span<const NetValue> args) {
  std::string s = "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) s += ", ";
    s += NetValueKindName(args[i].kind());
  }
  return s + ")";
}

bool RpcRegistry::Group::AnyAccepts(std::span<const NetValue> args) const {
  for (const auto& m : methods)
    if (m->Accepts(args)) return true;
  return false;
}

std::string RpcRegistry::Group::Signatures() const {
  std::string s;
  for (const auto& m : methods) {
    const std::string sig = m->Signature();
    // The parentheses turn this substring search into a whole-signature match: "(int)" is not
    // found inside "(int, int)".
    if (s.find(sig) != std::string::npos) continue;
    s += (s.empty() ? "" : " or ") + sig;
  }
  return s;
}

RpcRegistry& RpcRegistry::Get() {
  static RpcRegistry registry;
  return registry;
}

const RpcRegistry::Group* RpcRegistry::Find(std::string_view name) const {
  auto it = groups_.find(name);
  return it == groups_.end() ? nullptr : it->second.get();
}

bool RpcRegistry::Add(std::unique_ptr<RpcMethod> method) {
  auto it = groups_.find(method->name());
  if (it == groups_.end()) {
    auto g = std::make_unique<Group>();
    g->name = method->name();
    // The key is copied from g->name before the pointer moves into the map. The Group itself stays
    // at one heap address, so pointers returned by Find survive a rehash.
    it = groups_.emplace(g->name, std::move(g)).first;
  }
  Group& g = *it->second;
  for (const auto& m : g.methods) {
    // Types are compared exactly, so a base class and a derived class may each register the same
    // name.
    if (m->type() != method->type()) continue;
    if (m->params() == method->params() && m->sender() == method->sender()) return true;  // registered before
    Log::Warning("Remote call \"{0}\" is already registered with {1} from {2}; {3} from {4} refused",
                 method->name(), m->Signature(), RpcSenderName(m->sender()), method->Signature(),
                 RpcSenderName(method->sender()));
    return false;
  }
  g.methods.push_back(std::move(method));
  return true;
}

}  // namespace zeph
