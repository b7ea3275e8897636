// Self-hosted play as the menu drives it: the server list's entries, hosting a game (public
// address by STUN, a room server in this process on that port, the registration kept up to date
// with the player count, the host's channel announced, everything removed when it ends) and
// joining one (public address, the connect request, then the room connection to the host from
// the port both bursts opened). Lives on the GameManager object beside MasterServerClient and
// SignallingClient; the game manager reaches it as SelfHostedHooks.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "game/common/self_hosted_hooks.h"
#include "game/net/master_server_client.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/reflect.h"
#include "platform/engine/routine.h"

namespace zeph {

class HostedRoomServer;
class SignallingClient;
class Text;
class World;

// Settings of self-hosted play (the World's settings store).
inline constexpr std::string_view kMasterUrlSetting = "MasterServerUrl";          // https://host:port
inline constexpr std::string_view kMasterWebSocketSetting = "MasterWebSocketUrl";  // wss://host:port/ws
inline constexpr std::string_view kMasterTrustedCertSetting = "MasterTrustedCert";  // PEM file, may be empty
inline constexpr std::string_view kStunHostSetting = "StunHost";
inline constexpr std::string_view kStunPortSetting = "StunPort";
inline constexpr std::string_view kSelfHostedBindSetting = "SelfHostedBindAddress";  // the room server's
inline constexpr std::string_view kSelfHostedPortSetting = "SelfHostedPort";         // 0: any free port

// One entry of the server list (a clone of the menu's MPRoomButton): a click chooses its game.
class MPRoomEntry : public Component {
 public:
  HostDetails record;
  void Start() override;  // the button's click runs Choose
  // Sets the game manager's serverip and the registration id the connect request names.
  void Choose();
  static std::string Address(const HostDetails& r) { return r.ipaddress + ":" + std::to_string(r.port); }
};

class SelfHostedPlay : public Component, public SelfHostedHooks {
 public:
  Ref<Text> listStatus;     // under the server list: looking, how many, or what failed
  Ref<Text> connectStatus;  // on the connecting panel: the step under way
  float updateSeconds = 20;  // keep-alive of the registration (the master expires it after 60 s)
  float stepTimeoutSeconds = 10;  // each network step of hosting or joining
  static constexpr float kRepunchWaitSeconds = 2;  // a rejoin's wait for the bursts
  static constexpr int kMaxPlayers = 6;
  static constexpr const char* kGameVersion = "1014";

  enum class Phase { Idle, Hosting, Joining, Joined };
  Phase phase() const { return phase_; }
  int64_t registeredId() const { return registered_; }

  void Awake() override;  // applies the settings (again before each use: they may change)
  void Update() override;
  void OnDestroy() override;

  // SelfHostedHooks
  bool HasChannel() const override;
  void ConnectWS() override;
  void FillServerList() override;
  void Host(const std::string& gameName) override;
  void Join(const std::string& serverip) override;
  void Leave() override;
  bool Rejoin() override;

  // Applies the settings store's values (also at Awake).
  void ApplySettings();

 private:
  Routine Hosting(std::string gameName, int generation);
  Routine Joining(std::string serverip, int generation);
  Routine Rejoining(int generation);
  void Fail(const std::string& why);
  void SetStatus(const std::string& text);
  void SetListStatus(const std::string& text);
  int RoomPlayerCount() const;
  MasterServerClient* Rest();
  SignallingClient* Channel();

  Phase phase_ = Phase::Idle;
  int generation_ = 0;  // a routine of an older generation stops at its next step
  int listGeneration_ = 0;
  std::unique_ptr<HostedRoomServer> server_;
  int64_t registered_ = 0;
  bool announced_ = false;
  int lastCount_ = -1;
  std::chrono::steady_clock::time_point nextUpdate_{};
  std::string stunHost_ = "127.0.0.1";
  int stunPort_ = 3478;
  std::string bindAddress_ = "0.0.0.0";
  int localPort_ = 0;
  std::string roomAddress_;  // the room server the room connection went to
  int roomLocalPort_ = 0;    // and from which local port (0: any)
};

}  // namespace zeph
