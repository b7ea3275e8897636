// NetService: the room-based multiplayer service every networked part of the game calls.
// One per World (world.ctx<NetService>()); a WorldSystem that polls its transport at the start of
// each frame, so every callback, remote call and remote instantiation arrives on the main thread
// between frames.
//
// Sections: settings and connection · offline mode · players · rooms · callbacks · objects ·
// remote calls · state streams · scene synchronisation · frame hooks.
//
// Ordering rules (the same over every transport):
//  - RPC to All / AllBuffered runs on the sender before RPC returns, after it was handed to the
//    transport (so a call made inside the handler reaches the others after this one).
//  - MasterClient runs at once when the sender is the master client, else on the master.
//  - AllViaServer runs everywhere, the sender included, when the server relays it: every client
//    sees such calls in the same order. The sender runs its own copy between frames.
//  - The calls of one sender reach every other client in the order they were sent; a client that
//    joins later receives the room's buffered instantiations and calls first, in order.
//  - Offline, the one-client room answers at once: state (joined room, properties) changes inside
//    the request, the callbacks and the via-server echoes follow at the next frame start.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/frame_order.h"
#include "platform/core/math.h"
#include "platform/engine/world_system.h"
#include "platform/net/client/callbacks.h"
#include "platform/net/client/net_types.h"
#include "platform/net/client/player.h"
#include "platform/net/client/rpc.h"
#include "platform/net/client/transport.h"
#include "platform/net/client/value.h"

namespace zeph {

class World;
class GameObject;
class NetView;
class Template;

// Setting key of the server address, and its default (the embedded local server).
inline constexpr std::string_view kServerAddressSetting = "VeskServerAddress";
inline constexpr std::string_view kDefaultServerAddress = "127.0.0.1:5055";

class NetService : public WorldSystem {
 public:
  explicit NetService(World& world);
  ~NetService() override;
  NetService(const NetService&) = delete;
  NetService& operator=(const NetService&) = delete;

  // The service of the World running on this thread (created on first use); asserts a World.
  static NetService& Get();
  World& world() const { return world_; }

  // ---------------------------------------------------------------- settings and connection
  const std::string& GameVersion() const { return gameVersion_; }
  void SetGameVersion(std::string version) { gameVersion_ = std::move(version); }
  // "host:port", stored in the World's settings under kServerAddressSetting.
  std::string ServerAddress() const;
  void SetServerAddress(std::string_view address);

  // Makes the transport ConnectUsingSettings talks through (the ENet client, or a test relay).
  using TransportFactory = std::function<std::unique_ptr<NetTransport>(const std::string& address)>;
  void SetTransportFactory(TransportFactory factory) { factory_ = std::move(factory); }
  // Process-wide fallback for Worlds without a factory of their own: the online client installs
  // itself here at start-up (platform/net/enet), so this library never depends on it.
  using DefaultTransportFactory =
      std::function<std::unique_ptr<NetTransport>(World& world, const std::string& address)>;
  static void SetDefaultTransportFactory(DefaultTransportFactory factory);
  static bool HasDefaultTransportFactory();

  // Connects to the configured server with the game version; OnConnectedToMaster follows.
  // False (warned) when already connected or offline.
  bool ConnectUsingSettings();
  // Connects to `address` instead of the configured server (which stays as it is), through
  // `transport` when one is given (e.g. one bound to a chosen local port), else as
  // ConnectUsingSettings makes its transport.
  bool ConnectTo(const std::string& address, std::unique_ptr<NetTransport> transport = nullptr);
  // Leaves any room and closes the connection; OnDisconnected follows. Ends offline mode too.
  void Disconnect();

  ClientState ConnectionState() const { return state_; }
  std::string_view ConnectionStateName() const { return ClientStateName(state_); }
  // Connected to the server (or offline), from ready-for-matchmaking until disconnected.
  bool IsConnected() const;
  // Connected and not inside a room operation: ConnectedToMaster or Joined.
  bool IsConnectedAndReady() const;
  bool InRoom() const { return state_ == ClientState::Joined; }

  // ---------------------------------------------------------------- offline mode
  bool OfflineMode() const { return offline_; }
  // On: the service serves everything locally — connected at once, one player who is master
  // client, in a room at once (OnConnectedToMaster and OnJoinedRoom follow at the next frame
  // start). Refused with a warning while connected online: disconnect first. Off: leaves the
  // offline room (its objects are removed) and raises OnDisconnected(DisconnectByClientLogic).
  bool SetOfflineMode(bool on);

  // ---------------------------------------------------------------- players
  const std::string& NickName() const;
  // Also renames the local player for everyone when in a room.
  void SetNickName(std::string name);
  // Exists always; actor number -1 outside a room.
  Player& LocalPlayer() const { return *local_; }
  // Active players of the room by actor number (stable order); empty outside a room.
  std::vector<Player*> PlayerList() const;
  std::vector<Player*> PlayerListOthers() const;
  Player* MasterClient() const;
  bool IsMasterClient() const;
  Player* FindPlayer(int actorNumber) const;

  // ---------------------------------------------------------------- rooms
  // Join an open, visible room with a free place; OnJoinRandomFailed(code, message) when there
  // is none. Requests need ConnectedToMaster (warned otherwise).
  bool JoinRandomRoom();
  // The creator becomes master client; OnCreatedRoom, then OnJoinedRoom.
  bool CreateRoom(std::string name, int maxPlayers);
  bool CreateRoom(std::string name, const RoomOptions& options);
  bool JoinRoom(std::string name);
  // becomeInactive keeps this player's actor number and objects in the room for a rejoin window.
  // Networked objects are removed here when the leave completes; OnLeftRoom, then
  // OnConnectedToMaster.
  bool LeaveRoom(bool becomeInactive = true);
  // Takes back this client's actor in the room it last left as inactive (or lost with the
  // connection), within that room's rejoin window: OnJoinedRoom with the old actor number, its
  // properties, the room's buffered instantiations and calls replayed in order (its own objects
  // come back mine). The others see OnPlayerEnteredRoom with HasRejoined(). A refusal (window
  // passed, no such actor) is OnJoinRoomFailed(NetErrorCode::RejoinRefused, message). Needs
  // ConnectedToMaster (warned otherwise).
  bool RejoinRoom(std::string name);
  // After an unexpected disconnect (timeout, lost network): connects again and rejoins the last
  // room at once; no OnConnectedToMaster in between. False (warned) while connected, offline, or
  // with no room to rejoin.
  bool ReconnectAndRejoin();
  // The same to `address` (a room server this client reached without the settings, e.g. a
  // self-hosted game), through `transport` when one is given (e.g. bound to the same local port).
  bool ReconnectAndRejoin(const std::string& address, std::unique_ptr<NetTransport> transport = nullptr);
  // The transport of the current connection; null when there is none.
  NetTransport* CurrentTransport() const { return transport_.get(); }
  // The room RejoinRoom can take this client back into; empty when none. The proof of the actor
  // stays in memory and is never logged; leaving for good or Disconnect() forgets it.
  const std::string& RejoinableRoom() const;
  // Null outside a room.
  Room* CurrentRoom() const { return InRoom() ? room_.get() : nullptr; }

  // ---------------------------------------------------------------- callbacks
  // Targets are called in the order they registered; adding twice is ignored.
  void AddCallbackTarget(NetCallbacks* target);
  void RemoveCallbackTarget(NetCallbacks* target);

  // ---------------------------------------------------------------- objects
  // Creates the template's object on every client of the room; this client's copy (returned) is
  // the one whose views are mine. Every NetView of the template gets an id before any Awake runs.
  // Null (warned) outside a room or for an unknown template or one without a NetView.
  GameObject* Instantiate(std::string_view templateName, Vector3 position, Quaternion rotation,
                          std::vector<NetValue> data = {});
  // The same, owned by the room (mine on the master client); master client only.
  GameObject* InstantiateRoomObject(std::string_view templateName, Vector3 position,
                                    Quaternion rotation, std::vector<NetValue> data = {});
  // Removes a networked object (by its root view) on every client, with its buffered calls.
  // Allowed for the owner and the master client. Outside a room the object is only destroyed
  // locally.
  bool Destroy(GameObject* object);
  bool Destroy(NetView* view);
  NetView* FindView(int viewId) const;
  size_t viewCount() const { return views_.size(); }

  // The template table networked instantiation consults: the World's templates.
  bool HasTemplate(std::string_view name) const;
  // Adds the object (as it is now) under name unless the name is present; true when it is
  // present afterwards.
  bool RegisterTemplate(std::string name, const GameObject& object);
  // Registration only applies to the default table, which this service always uses.
  bool UsesDefaultTemplateTable() const { return true; }

  // ---------------------------------------------------------------- remote calls
  // The work behind NetView::RPC. Refused (warned, counted, nothing sent or run) when the local
  // player may not send the method on this view (its sender rule, rpc.h).
  bool SendRpc(NetView& view, std::string_view method, NetTarget target,
               std::span<const NetValue> args);
  // Whether an actor may send a call under a sender rule on a view: the view's owner as this
  // client knows it (a player object's owner never changes; a room object's is the master), and
  // the master as the server stamped it on the call (wasMaster), else as this client knows it.
  bool SenderMay(const NetView& view, RpcSender rule, int actor, std::optional<bool> wasMaster = {}) const;
  // Calls refused for their sender since the service was created: received ones that ran
  // nothing, and local ones that were not sent.
  size_t RefusedCallCount() const { return refusedCalls_; }

  // ---------------------------------------------------------------- state streams
  // Stream sends per second of real time (default 10).
  int SerializationRate() const { return serializationRate_; }
  void SetSerializationRate(int perSecond);
  // Send ticks per second of real time (default 30; 0: every frame): remote calls made between
  // two send ticks leave together in one message. A stream tick is also a send tick.
  int SendRate() const { return sendRate_; }
  void SetSendRate(int perSecond);

  // ---------------------------------------------------------------- scene synchronisation
  // On: the other clients follow the master client's LoadLevel, also when they join later.
  bool AutomaticallySyncScene() const { return autoSyncScene_; }
  void SetAutomaticallySyncScene(bool on) { autoSyncScene_ = on; }
  // Loads a scene (at the end of this frame); the master client with automatic sync on also
  // makes it the room's level, which the others load now and later joiners on joining.
  bool LoadLevel(std::string_view sceneName);
  bool LoadLevel(int buildIndex);
  // While false, arrived events wait (set during a synchronised scene load).
  bool IsMessageQueueRunning() const { return queueRunning_; }
  void SetMessageQueueRunning(bool running) { queueRunning_ = running; }

  // ---------------------------------------------------------------- frame hooks
  int order() const override { return frame_order::kNetService; }
  void OnFrameStart(World& world) override;
  void OnFrameEnd(World& world) override;

  // Used by NetView: scene views register at Awake (instantiated ones before it), every view
  // leaves at OnDestroy. A view id already taken is refused with a warning.
  void RegisterView(NetView& view);
  void UnregisterView(NetView& view);

 private:
  struct Pending {
    NetEvent event;
    bool applied = false;             // state already applied (immediate transports)
    std::shared_ptr<Player> player;   // the player the callback is about
  };

  // Requests.
  bool RequireMaster(std::string_view what) const;
  void AfterRequest();
  void EnterOfflineRoom();
  PlayerInit LocalInit() const;
  void QueueLocal(NetEvent event);
  void SendRejoin();

  // Events.
  void Drain(bool applyOnly);
  void Dispatch();
  bool ApplyState(Pending& p);
  void RunCallbacks(Pending& p);
  void HandleRpc(const net_event::Rpc& e);
  void HandleInstantiate(const net_event::Instantiate& e);
  void HandleDestroy(const net_event::Destroy& e);
  void HandleStream(const net_event::Stream& e);
  template <class Fn>
  void ForEachTarget(Fn&& fn);

  // Room state.
  void EnterRoom(const net_event::JoinedRoom& e);
  void ClearRoom();
  std::shared_ptr<Player> MakePlayer(const PlayerSnapshot& s);
  std::shared_ptr<Player> TakePlayer(int actorNumber);
  void CheckSceneSync();
  bool LoadLevelValue(const NetValue& level);
  bool RequestSceneLoad(const NetValue& level);

  // Objects.
  GameObject* InstantiateAs(std::string_view templateName, Vector3 position, Quaternion rotation,
                            std::vector<NetValue> data, bool roomObject);
  GameObject* Spawn(Template& t, const InstantiateData& d, int creator);
  bool AllocateViewIds(int count, bool roomObject, std::vector<int>& out);
  void DestroyLocally(NetView& root);
  void DestroyObjectsOf(int actorNumber);
  void DestroyAllInstantiated();

  // Calls.
  void RunLocally(NetView& view, std::string_view method, std::span<const NetValue> args,
                  int senderActor, const void* group, std::optional<bool> senderWasMaster = {});
  // Counts a refused call and logs it the first time for this sender and method.
  void RefuseCall(const NetView& view, std::string_view method, int senderActor, RpcSender rule);
  void SerializeViews();

  friend class Player;
  friend class Room;
  bool SendPlayerProperties(Player& player, const PropertyTable& changes);
  bool SendRoomUpdate(const RoomUpdate& update);

  World& world_;
  std::string gameVersion_;
  TransportFactory factory_;
  std::unique_ptr<NetTransport> transport_;
  std::vector<std::unique_ptr<NetTransport>> retired_;  // dropped after the current poll
  ClientState state_ = ClientState::PeerCreated;
  bool offline_ = false;

  std::shared_ptr<Player> local_;
  std::unique_ptr<Room> room_;

  std::vector<NetCallbacks*> targets_;
  int dispatching_ = 0;
  bool targetHoles_ = false;

  std::deque<Pending> pending_;
  std::vector<NetEvent> polled_;
  bool queueRunning_ = true;
  bool resumeAfterLoad_ = false;

  std::map<int, NetView*> views_;
  int nextActorView_ = 1;
  int nextRoomView_ = kViewsPerActor - 1;

  size_t refusedCalls_ = 0;
  std::set<std::pair<int, std::string>, std::less<>> refusedLogged_;  // (sender, method) logged once

  int serializationRate_ = 10;
  double serializeClock_ = 0;
  int sendRate_ = 30;
  double sendClock_ = 0;
  std::vector<NetValue> streamScratch_;

  // What a rejoin needs: kept from the last Joined, in memory only.
  struct RejoinTicket {
    std::string room;
    int actor = 0;
    std::string secret;
  };
  RejoinTicket rejoin_;
  bool rejoining_ = false;        // a RejoinRoom is on its way
  bool rejoinOnConnect_ = false;  // ReconnectAndRejoin: rejoin as soon as connected

  // The local player's properties as the server has them, and the changes sent since that it has
  // not answered yet, oldest first: each is echoed back when applied or refused with an error,
  // and the local table is the confirmed one with the unanswered changes on top.
  PropertyTable confirmedProps_;
  std::deque<PropertyTable> unansweredProps_;
  void RebuildLocalProperties();

  bool autoSyncScene_ = false;
  NetValue syncedLevel_;  // the level this client last loaded or followed
};

}  // namespace zeph
