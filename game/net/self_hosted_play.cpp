/*
 * Runs hosting, joining and rejoining as coroutines: each learns or reuses a local port whose
 * public address STUN reported, then enters a room through it. A host starts a room server on that
 * port, joins it like any player, and lists the game only once the room is open; Update then keeps
 * the listing and the channel alive. Host and Join call Leave first, and Leave raises generation_,
 * so a routine that wakes from a wait with an older number can stop. SelfHostedStatics carries the
 * ports and the chosen game's id between the steps, while roomAddress_ and roomLocalPort_ keep
 * what Rejoin needs.
 */
#include "game/net/self_hosted_play.h"

#include <random>
#include <vector>

#include "game/common/game_statics.h"
#include "game/flow/game_manager.h"
#include "game/net/signalling_client.h"
#include "platform/core/log.h"
#include "platform/engine/game_object.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/enet/enet_transport.h"
#include "platform/net/enet/hosted_server.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"
#include "platform/web/udp.h"
#include "platform/web/web_service.h"

namespace zeph {

ZEPH_REFLECT(MPRoomEntry, Component)
ZEPH_REFLECT(SelfHostedPlay, Component, listStatus, connectStatus, updateSeconds, stepTimeoutSeconds)

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time neither shortens nor stretches a wait.
// Fractions survive down to a millisecond: 0.5 gives 500 ms.
Clock::time_point After(float seconds) {
  return Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
}

// A fresh registration id: positive, 63 bits, never the same on two devices that share a seed.
int64_t FreshServerId() {
  std::random_device rd;
  const uint64_t v = (static_cast<uint64_t>(rd()) << 32) ^ rd();
  // The shift clears the sign bit, so the id is never negative. Zero is replaced because
  // registered_ uses 0 for "not registered".
  const int64_t id = static_cast<int64_t>(v >> 1);
  return id == 0 ? 1 : id;
}

// What a routine waits for: filled by a completion on the main thread.
struct StunWait {
  bool done = false;
  web::StunResult result;
};

// Starts asking the STUN server for the public address of the local port.
std::shared_ptr<StunWait> AskPublicAddress(World& world, int localPort, const std::string& host, int port,
                                           int retries) {
  // Shared between the waiting routine and the completion: if the routine stops early, a late
  // answer still writes into live memory.
  auto stun = std::make_shared<StunWait>();
  web::StunQuery(world.ctx<web::WebService>().queue(), static_cast<uint16_t>(localPort), host,
                 static_cast<uint16_t>(port), retries, 500, [stun](const web::StunResult& r) {
                   stun->result = r;
                   stun->done = true;
                 });
  return stun;
}

// When port 0 was asked for, the real local port is known only from the result. The server or the
// transport must bind that port, because the public address belongs to it.
void KeepPublicAddress(SelfHostedStatics& statics, const web::StunResult& r) {
  statics.publicIP = r.publicIp;
  statics.publicPort = r.publicPort;
  statics.privatePort = r.localPort;
}

const Color kEntry{0.12f / 0.7f, 0.32f / 0.7f, 0.62f / 0.7f, 1};
const Color kEntryChosen{0.95f, 0.62f, 0.15f, 1};

}  // namespace

// ---------------------------------------------------------------- MPRoomEntry

void MPRoomEntry::Start() {
  if (auto* button = GetComponent<Button>()) button->onClick.AddListener([this] { Choose(); });
}

void MPRoomEntry::Choose() {
  if (record.playerCount >= record.maxPlayers) return;  // full: nothing to join
  GameManager* gm = GameManager::Instance(world());
  if (!gm) return;
  gm->serverip = Address(record);
  world().ctx<SelfHostedStatics>().ServerId = record.serverId;
  Log::Info("chosen game {0} at {1}", record.gameName, gm->serverip);
  // The chosen entry stands out; the others are shown as usual.
  if (Transform* list = gameObject().transform().parent())
    for (Transform* child : list->children())
      if (auto* img = child->gameObject().GetComponent<Image>())
        img->color = &child->gameObject() == &gameObject() ? kEntryChosen : kEntry;
}

// ---------------------------------------------------------------- SelfHostedPlay

MasterServerClient* SelfHostedPlay::Rest() { return GetComponent<MasterServerClient>(); }
SignallingClient* SelfHostedPlay::Channel() { return GetComponent<SignallingClient>(); }

void SelfHostedPlay::Awake() { ApplySettings(); }

void SelfHostedPlay::ApplySettings() {
  // Each URL, host and port falls back to its present value, so a setting that is absent leaves
  // the component's default, or the last applied value, in force.
  SettingsStore& st = world().settings();
  if (MasterServerClient* rest = Rest()) rest->baseUrl = st.GetString(kMasterUrlSetting, rest->baseUrl);
  if (SignallingClient* ch = Channel()) ch->websocketUrl = st.GetString(kMasterWebSocketSetting, ch->websocketUrl);
  const std::string cert = st.GetString(kMasterTrustedCertSetting, "");
  auto& web = world().ctx<web::WebService>();
  // The TLS settings are replaced only when the certificate file really changed, as this runs
  // before every use.
  if (cert != web.tls().extraTrustedCertFile) {
    web::TlsSettings tls = web.tls();
    tls.extraTrustedCertFile = cert;
    web.SetTls(tls);
  }
  stunHost_ = st.GetString(kStunHostSetting, stunHost_);
  stunPort_ = st.GetInt(kStunPortSetting, stunPort_);
  bindAddress_ = st.GetString(kSelfHostedBindSetting, bindAddress_);
  localPort_ = st.GetInt(kSelfHostedPortSetting, localPort_);
}

bool SelfHostedPlay::HasChannel() const {
  const auto* ch = GetComponent<SignallingClient>();
  return ch && ch->hasChannel();
}

void SelfHostedPlay::ConnectWS() {
  ApplySettings();
  if (SignallingClient* ch = Channel()) ch->ConnectWS();
}

void SelfHostedPlay::SetStatus(const std::string& text) {
  if (connectStatus) connectStatus->text = text;
}

void SelfHostedPlay::SetListStatus(const std::string& text) {
  if (listStatus) listStatus->text = text;
}

void SelfHostedPlay::FillServerList() {
  ApplySettings();
  MasterServerClient* rest = Rest();
  if (!rest) return;
  SetListStatus("Looking for games...");
  // Numbers each read so that only the newest one fills the list. If read 4 answers after read 5
  // was started, its number no longer matches listGeneration_ and the answer is dropped.
  const int generation = ++listGeneration_;
  Ref<SelfHostedPlay> self(this);
  rest->FetchServerList([self, generation](std::vector<HostDetails> list, std::string error) {
    SelfHostedPlay* me = self.get();
    if (!me || generation != me->listGeneration_) return;  // gone, or a newer read is under way
    GameManager* gm = GameManager::Instance(me->world());
    if (!error.empty()) {
      Log::Warning("server list not read: {0}", error);
      me->SetListStatus("The master server did not answer: " + error.substr(0, 80));
      return;
    }
    if (!gm || !gm->MPRoomList || !gm->MPRoomButton) return;
    // The old entries go only once a good answer is in hand, so a failed refresh leaves the
    // previous list on screen.
    gm->ClearServerList();
    constexpr float kRow = 84;
    int row = 0;
    for (const HostDetails& r : list) {
      GameObject* entry = me->world().Instantiate(*gm->MPRoomButton, &gm->MPRoomList->transform(), false);
      if (!entry) continue;
      entry->SetName("MPRoomButton (" + std::to_string(row + 1) + ")");
      // Rows hang down from the top of the list by their centres: row 0 at -42, row 1 at -126. row
      // advances only for entries that were created, so a failed clone leaves no gap.
      if (auto* rt = dynamic_cast<RectTransform*>(&entry->transform()))
        rt->anchoredPosition = Vector2(0, -kRow * 0.5f - kRow * static_cast<float>(row));
      if (auto* e = entry->GetComponent<MPRoomEntry>()) e->record = r;
      // A full game stays listed and is marked as full; Choose ignores a click on it.
      const bool full = r.playerCount >= r.maxPlayers;
      if (Transform* label = entry->transform().FindDeep("Label"))
        if (auto* t = label->gameObject().GetComponent<Text>())
          t->text = r.gameName + "   " + std::to_string(r.playerCount) + "/" + std::to_string(r.maxPlayers) +
                    (full ? "  full" : "");
      // The entries are new after each refresh, so the earlier choice is found again by its
      // address and coloured.
      if (auto* img = entry->GetComponent<Image>())
        img->color = MPRoomEntry::Address(r) == gm->serverip ? kEntryChosen : kEntry;
      entry->SetActive(true);
      ++row;
    }
    me->SetListStatus(row == 0 ? "No games listed: create one" : row == 1 ? "1 game listed" : std::to_string(row) + " games listed");
  });
}

// The reason goes under the server list, and after Leave, because Leave blanks the status of the
// connecting panel that is being left.
void SelfHostedPlay::Fail(const std::string& why) {
  Log::Warning("self-hosted: {0}", why);
  Leave();
  if (GameManager* gm = GameManager::Instance(world())) {
    gm->ShowMPMenu();
  }
  SetListStatus(why);
}

void SelfHostedPlay::Host(const std::string& gameName) {
  Leave();
  ApplySettings();
  // Set before the routine starts: if a step fails, Leave looks at the phase to decide whether a
  // connection has to be closed. Leave and this call both raise the number, so from 5 the new
  // routine gets 7 and anything still waiting with 5 is out of date.
  phase_ = Phase::Hosting;
  (void)StartCoroutine(Hosting(gameName, ++generation_));
}

void SelfHostedPlay::Join(const std::string& serverip) {
  Leave();
  ApplySettings();
  phase_ = Phase::Joining;
  (void)StartCoroutine(Joining(serverip, ++generation_));
}

// The name is taken by value because the coroutine lives on after the caller's string may be gone.
Routine SelfHostedPlay::Hosting(std::string gameName, int generation) {
  auto& statics = world().ctx<SelfHostedStatics>();
  NetService& net = world().ctx<NetService>();
  SetStatus("Finding this device's public address...");
  auto stun = AskPublicAddress(world(), localPort_, stunHost_, stunPort_, statics.stunretries);
  // Predicates hold plain pointers: GCC 12 destroys lambda captures of a co_await operand twice.
  const StunWait* s = stun.get();
  co_await WaitUntil([s] { return s->done; });
  // Leave, or a newer Host or Join, may have run during the wait. The shared fields then belong to
  // someone else, so the routine ends without calling Fail, which would tear down the newer game.
  if (generation != generation_) co_return;
  if (!stun->result.error.empty()) co_return Fail("Public address unknown: " + stun->result.error);
  KeepPublicAddress(statics, stun->result);
  Log::Info("public address {0}:{1} of local port {2}", statics.publicIP, statics.publicPort, statics.privatePort);

  SetStatus("Starting the game server...");
  std::string error;
  HostedServerRequest request;
  request.bindAddress = bindAddress_;
  // The server takes the very port the STUN query went out from; on another port the public
  // address just learned would not lead to it.
  request.port = static_cast<uint16_t>(statics.privatePort);
  request.gameVersion = kGameVersion;
  request.maxPlayers = kMaxPlayers;
  server_ = StartHostedServer(request, &error);
  if (!server_) co_return Fail("The game server did not start: " + error);
  if (SignallingClient* ch = Channel()) {
    // The channel's datagrams leave through the server's own socket, and so from the game port.
    // The plain pointer stays valid because Leave and OnDestroy clear sendFrom before they release
    // server_.
    HostedRoomServer* srv = server_.get();
    ch->sendFrom = [srv](const std::string& ip, int port, const std::vector<uint8_t>& data) -> std::string {
      // Checked before the narrowing cast, which would otherwise wrap silently: 70000 would become
      // port 4464.
      if (port <= 0 || port > 65535) return "port out of range";
      return srv->SendDatagram(ip, static_cast<uint16_t>(port), data);
    };
  }

  // The host plays in its own room: the usual room flow (connect, no room yet, create one).
  const std::string self = (bindAddress_ == "0.0.0.0" ? std::string("127.0.0.1") : bindAddress_) + ":" +
                           std::to_string(server_->port());
  net.SetGameVersion(kGameVersion);
  if (net.IsConnected() && !net.OfflineMode()) net.Disconnect();
  // A disconnect may take some frames, so the routine waits for it, but no longer than the step
  // timeout. Offline mode is not disconnected; it is switched off just below.
  const Clock::time_point gone = After(stepTimeoutSeconds);
  co_await WaitUntil([&net, gone] { return !net.IsConnected() || net.OfflineMode() || Clock::now() > gone; });
  if (net.OfflineMode()) net.SetOfflineMode(false);
  if (!net.ConnectTo(self)) co_return Fail("Cannot connect to this game's own server");
  roomAddress_ = self;
  // 0 marks a connection to the server in this process: Rejoining then asks for no new burst and
  // fixes no local port.
  roomLocalPort_ = 0;
  const Clock::time_point joined = After(stepTimeoutSeconds);
  co_await WaitUntil([&net, joined] { return net.InRoom() || Clock::now() > joined; });
  if (generation != generation_) co_return;
  if (!net.InRoom()) co_return Fail("The game's own room did not open");

  MasterServerClient* rest = Rest();
  if (!rest) co_return;
  statics.ServerId = FreshServerId();
  // Built only after the room is open, so the first count sent to the master already includes the
  // host.
  HostDetails record{statics.publicPort, RoomPlayerCount(), kMaxPlayers, gameName, "", statics.ServerId};
  rest->RegisterHost(JsonHelper::ToJson(record));
  // The registration counts as finished when no request is pending; only then does lastError tell
  // how it went.
  co_await WaitUntil([rest] { return rest->pending() == 0; });
  if (generation != generation_) co_return;
  if (!rest->lastError().empty()) {
    // The room stays open for whoever knows the address; it is only missing from the list.
    SetListStatus("The game is not listed: " + rest->lastError());
    co_return;
  }
  // A non-zero id switches on the work in Update and makes Leave remove the listing.
  registered_ = statics.ServerId;
  // Remembering the count just registered keeps Update from sending the same number again at once.
  lastCount_ = record.playerCount;
  nextUpdate_ = After(updateSeconds);
  announced_ = false;  // Update announces the channel as the host's once it is open
}

Routine SelfHostedPlay::Joining(std::string serverip, int generation) {
  auto& statics = world().ctx<SelfHostedStatics>();
  NetService& net = world().ctx<NetService>();
  SignallingClient* ch = Channel();
  if (!ch) co_return;
  SetStatus("Finding this device's public address...");
  auto stun = AskPublicAddress(world(), localPort_, stunHost_, stunPort_, statics.stunretries);
  const StunWait* s = stun.get();
  co_await WaitUntil([s] { return s->done; });
  if (generation != generation_) co_return;
  if (!stun->result.error.empty()) co_return Fail("Public address unknown: " + stun->result.error);
  KeepPublicAddress(statics, stun->result);

  SetStatus("Asking the host to let this device in...");
  ch->ConnectWS();
  const Clock::time_point open = After(stepTimeoutSeconds);
  // Ends on success, on a channel that is gone, or on the timeout; the check of channelOpen below
  // tells success from the other two.
  co_await WaitUntil([ch, open] { return ch->channelOpen() || !ch->hasChannel() || Clock::now() > open; });
  if (generation != generation_) co_return;
  if (!ch->channelOpen()) co_return Fail("The master server's channel is not open");
  // Both counters are read before the request is sent, so that its answer can be told from earlier
  // traffic. With 2 bursts so far, only a third one counts as the host being reached.
  const int bursts = ch->burstsStarted();
  const size_t heard = ch->received().size();
  ch->SendConnectRequest(statics.privatePort);
  // The master answers with "connect:" (the burst starts at once) or with an error.
  const Clock::time_point answered = After(stepTimeoutSeconds);
  // Looks only at messages that arrived after the request, so an old error can't refuse this one.
  // The result points into the channel's list and is used before the next wait.
  auto refusal = [ch, heard]() -> const std::string* {
    for (size_t i = heard; i < ch->received().size(); ++i)
      if (ch->received()[i].rfind("error:", 0) == 0) return &ch->received()[i];
    return nullptr;
  };
  // refusal may be captured by reference, since it lives in the coroutine's frame, which lasts
  // through the wait.
  co_await WaitUntil([ch, bursts, answered, &refusal] {
    return ch->burstsStarted() > bursts || refusal() || !ch->channelOpen() || Clock::now() > answered;
  });
  if (generation != generation_) co_return;
  if (const std::string* why = refusal()) {
    // 6 is the length of "error:". For "error: game is full" the search finds position 7 and the
    // player reads "game is full"; an error without text gives an empty reason.
    const size_t text = why->find_first_not_of(' ', 6);
    co_return Fail("The master server refused: " + (text == std::string::npos ? std::string() : why->substr(text)));
  }
  if (ch->burstsStarted() <= bursts) co_return Fail("The host did not answer");
  co_await NextFrame{};  // the burst's routine has ended

  SetStatus("Connecting to the host...");
  if (net.IsConnected() && !net.OfflineMode()) net.Disconnect();
  const Clock::time_point gone = After(stepTimeoutSeconds);
  co_await WaitUntil([&net, gone] { return !net.IsConnected() || net.OfflineMode() || Clock::now() > gone; });
  if (net.OfflineMode()) net.SetOfflineMode(false);
  // From the port both bursts opened; the host's own burst may come a moment later, which the
  // transport's connect retries cover.
  EnetTransportOptions options = EnetTransport::OptionsFromSettings(world().settings());
  // Must be the port used for the STUN query and named in the connect request, because the path
  // through the routers was opened for that port alone.
  options.localPort = static_cast<uint16_t>(statics.privatePort);
  net.SetGameVersion(kGameVersion);
  if (!net.ConnectTo(serverip, std::make_unique<EnetTransport>(options)))
    co_return Fail("Cannot connect to the host at " + serverip);
  roomAddress_ = serverip;
  // The port is kept because a rejoin must come from it again; being non-zero, it also tells
  // Rejoining to ask for new bursts.
  roomLocalPort_ = statics.privatePort;
  const Clock::time_point joined = After(stepTimeoutSeconds);
  co_await WaitUntil([&net, joined] { return net.InRoom() || Clock::now() > joined; });
  if (generation != generation_) co_return;
  if (!net.InRoom()) co_return Fail("The host's game could not be joined");
  // From here on Rejoin is allowed; while the phase is still Joining it returns false.
  phase_ = Phase::Joined;
}

int SelfHostedPlay::RoomPlayerCount() const {
  const NetService& net = world().ctx<NetService>();
  return net.CurrentRoom() ? net.CurrentRoom()->PlayerCount() : 0;
}

void SelfHostedPlay::Update() {
  // Does nothing for a joining player, and nothing for a host until the master has accepted the
  // registration.
  if (phase_ != Phase::Hosting || registered_ == 0) return;
  SignallingClient* ch = Channel();
  if (ch && !ch->hasChannel()) {
    ch->ConnectWS();  // the host stays reachable when its channel drops
    // The announcement belongs to the old channel, so it is repeated when the new one opens.
    announced_ = false;
  }
  if (ch && !announced_ && ch->channelOpen()) {
    ch->AnnounceHost(registered_);
    announced_ = true;
  }
  const int count = RoomPlayerCount();
  MasterServerClient* rest = Rest();
  // A changed player count is sent at once, an unchanged one only as keep-alive. Either restarts
  // the timer: with 20 seconds set, a change at second 5 puts the next keep-alive at second 25.
  if (rest && (count != lastCount_ || Clock::now() >= nextUpdate_)) {
    lastCount_ = count;
    nextUpdate_ = After(updateSeconds);
    rest->UpdateRegistration(registered_, count);
  }
}

bool SelfHostedPlay::Rejoin() {
  // True only means that the attempt has started; a failure to start the reconnection is reported
  // later through OnlineGameLost. The generation is passed on without being raised, as the same
  // game continues and a Leave in the meantime must still stop it.
  if (roomAddress_.empty() || (phase_ != Phase::Hosting && phase_ != Phase::Joined)) return false;
  (void)StartCoroutine(Rejoining(generation_));
  return true;
}

Routine SelfHostedPlay::Rejoining(int generation) {
  // The lost connection's transport closes at the next frame's start and frees the game port.
  co_await NextFrame{};
  if (generation != generation_) co_return;
  NetService& net = world().ctx<NetService>();
  SignallingClient* ch = Channel();
  if (roomLocalPort_ != 0 && ch && ch->channelOpen()) {
    // The path through the routers may have closed while nothing flowed: both sides burst
    // again, as for the first join. Without an answer the old path is tried all the same.
    auto& statics = world().ctx<SelfHostedStatics>();
    // Taken before the request, as in Joining, so that only a new burst ends the wait early.
    const int bursts = ch->burstsStarted();
    ch->SendConnectRequest(statics.privatePort);
    const Clock::time_point answered = After(kRepunchWaitSeconds);
    co_await WaitUntil([ch, bursts, answered] {
      return ch->burstsStarted() > bursts || !ch->channelOpen() || Clock::now() > answered;
    });
    if (generation != generation_) co_return;
    co_await NextFrame{};  // the burst's routine has ended
    if (generation != generation_) co_return;
  }
  Log::Info("self-hosted: taking the room back at {0} from local port {1}", roomAddress_, roomLocalPort_);
  std::unique_ptr<NetTransport> transport;
  // A joined player needs a transport bound to the old port, the one the burst has just reopened.
  // For the host the pointer stays null, since its connection has no fixed port.
  if (roomLocalPort_ != 0) {
    EnetTransportOptions options = EnetTransport::OptionsFromSettings(world().settings());
    options.localPort = static_cast<uint16_t>(roomLocalPort_);
    transport = std::make_unique<EnetTransport>(options);
  }
  net.SetGameVersion(kGameVersion);
  if (!net.ReconnectAndRejoin(roomAddress_, std::move(transport)))
    if (GameManager* gm = GameManager::Instance(world())) gm->OnlineGameLost("the game could not be reached again");
}

void SelfHostedPlay::Leave() {
  // Comes first so that every routine still waiting finds its number out of date when it wakes.
  ++generation_;
  roomAddress_.clear();
  roomLocalPort_ = 0;
  if (registered_ != 0) {
    if (MasterServerClient* rest = Rest()) rest->RemoveRegistration(registered_);
    // Cleared along with the removal, so a second Leave sends no second one and Update stops its
    // keep-alive.
    registered_ = 0;
  }
  announced_ = false;
  lastCount_ = -1;
  NetService& net = world().ctx<NetService>();
  // When the phase is Idle, a connection was not made by self-hosted play and is left alone. This
  // is why phase_ is reset only further down.
  if (phase_ != Phase::Idle && net.IsConnected() && !net.OfflineMode()) net.Disconnect();
  // The callback holds a plain pointer to the server, so it must go before the server does.
  if (SignallingClient* ch = Channel()) ch->sendFrom = nullptr;
  server_.reset();
  phase_ = Phase::Idle;
  SetStatus("");
}

void SelfHostedPlay::OnDestroy() {
  // The scene goes (a restart, the end of the program): the game it hosted goes with it. The
  // removal is sent from the World's own client, which outlives this object.
  if (registered_ != 0)
    if (MasterServerClient* rest = Rest())
      world().ctx<web::WebService>().https().Request(
          "PUT", rest->baseUrl + "/api/servers/delete/" + std::to_string(registered_), "{}",
          {"Content-Type: application/json"}, [](const web::HttpResult&) {});
  registered_ = 0;
  // The same order as in Leave: the channel may outlast the server and must not keep a callback
  // into it.
  if (SignallingClient* ch = Channel()) ch->sendFrom = nullptr;
  server_.reset();
}

}  // namespace zeph
