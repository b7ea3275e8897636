// online_match_traffic: what a 3v3 online match of the real game costs on the wire, and how long
// its start takes. Six headless game Worlds (the game's content, booted like the program) go
// online through EnetTransport, each with its own ENet host, to a vesk server in this process on
// loopback; they go through the menus as players do (online menu, lobby, ready, the master's
// start, hero selection), and in the match every pilot holds both sticks: turning, and the
// right one past the fire deflection, so every ship fires its two weapons whenever they are
// ready. Frames run at 60 a second of real time.
//
// Printed: the time from the master's start (its hero-selection countdown running out) to every
// client's ship spawned, then bytes per player per second up and down (ENet payload, and with
// the 28 bytes of IPv4/UDP headers per datagram), the master apart, and the remote calls a
// player sends a second.
//
// With --bots one client alone starts the match with the room option that fills the five free
// slots with bots; its own ship is flown by the same bot pilot, lives are 0, and the frames run
// as fast as they go until a team wins. Printed: game seconds, real seconds and their ratio, the
// winner, and the process's CPU seconds.
//
//   online_match_traffic [--seconds 5] [--bots]
#include <CLI/CLI.hpp>
#include <ctime>
#include <chrono>
#include <cmath>
#include <functional>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "content/game_content.h"
#include "game/ai/slot_bots.h"
#include "game/flight/pilot_sticks.h"
#include "game/net/match_state.h"
#include "game/flight/third_person_input.h"
#include "game/flow/game_manager.h"
#include "game/net/hero_select.h"
#include "platform/core/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/enet/enet_transport.h"
#include "platform/ui/event_system.h"
#include "platform/ui/input_field.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/touch_point.h"
#include "server/vesk/server.h"
#include "bench/support/loopback_traffic.h"

namespace zeph {
namespace {

using Clock = std::chrono::steady_clock;
int kPlayers = 6;
constexpr int kLeftPointer = 11, kRightPointer = 12, kTap = 13;
const std::string kLobby = "Canvas/MPLobbyPanel/";
const std::string kHeroes = "Canvas/HeroSelectPanel/";

World::Options MakeOptions(uint64_t seed) {
  World::Options o;
  o.seed = seed;
  o.settingsPath = ":memory:";
  o.assetRoot = std::string(ZEPH_SOURCE_DIR) + "/assets";
  return o;
}

struct Pilot {
  Pilot(const std::string& address, int index)
      : world(MakeOptions(100 + static_cast<uint64_t>(index))), host(std::make_shared<net::VeskClientHost>()) {
    World::Scope scope(world);
    content::RegisterGameContent(world);
    world.settings().SetString(kServerAddressSetting, address);
    bench::UseHost(world.ctx<NetService>(), host, &transport);
    name = "Pilot" + std::to_string(index + 1);
  }
  bool Boot() {
    World::Scope scope(world);
    if (!world.scenes().LoadSceneNow(content::kOpeningScene).empty()) return false;
    // Up once the main scene is in and the loading scene gone.
    auto up = [&] {
      return world.scenes().GetSceneByName(content::kMainScene) &&
             !world.scenes().GetSceneByName(content::kOpeningScene) && GameManager::Instance(world);
    };
    for (int i = 0; i < 600 && !up(); ++i) world.Run(1);
    return up();
  }
  NetService& net() { return world.ctx<NetService>(); }
  GameManager* gm() { return GameManager::Instance(world); }
  bool Shown(const std::string& path) {
    GameObject* go = world.Find(path);
    return go && go->activeInHierarchy();
  }
  // A tap on the widget's middle, as a player's finger; false when it is not on screen.
  bool Tap(const std::string& path) {
    GameObject* go = world.Find(path);
    if (!go || !go->activeInHierarchy()) {
      std::fprintf(stderr, "online_match_traffic: %s is not on screen\n", path.c_str());
      return false;
    }
    EventSystem& es = world.ctx<EventSystem>();
    Vector2 at;
    if (!TouchPoint(es, *go, at)) {
      std::fprintf(stderr, "online_match_traffic: %s is not laid out or is covered\n", path.c_str());
      return false;
    }
    es.PointerDown(kTap, at);
    es.PointerUp(kTap, at);
    return true;
  }
  // Holds a stick deflected by axis (the first call puts the finger down in its middle).
  void Hold(const std::string& path, int pointer, bool& held, Vector2 axis) {
    HoldStick(world.ctx<EventSystem>(), world.Find(path), pointer, held, axis);
  }

  World world;
  std::shared_ptr<net::VeskClientHost> host;
  EnetTransport* transport = nullptr;
  std::string name;
  bool leftHeld = false, rightHeld = false;
};

using Pilots = std::vector<std::unique_ptr<Pilot>>;

// One frame on every client, paced to 60 a second of real time.
void Frame(Pilots& all, Clock::time_point& next) {
  for (auto& p : all) {
    World::Scope s(p->world);
    p->world.Tick(1.0f / 60.0f);
  }
  next += std::chrono::microseconds(16667);
  std::this_thread::sleep_until(next);
}

bool RunUntil(Pilots& all, const std::function<bool()>& done, double limitS, const char* what) {
  auto next = Clock::now();
  const auto end = next + std::chrono::duration<double>(limitS);
  while (Clock::now() < end) {
    Frame(all, next);
    if (done()) return true;
  }
  std::fprintf(stderr, "online_match_traffic: %s did not happen\n", what);
  return false;
}

}  // namespace
}  // namespace zeph

int main(int argc, char** argv) {
  using namespace zeph;
  double seconds = 5;
  CLI::App app{"Bytes per player and the start time of a 3v3 online match of the game"};
  app.add_option("--seconds", seconds, "measured seconds of the match")->capture_default_str();
  bool bots = false;
  app.add_flag("--bots", bots, "one client and five bots in empty slots, played to a victory unpaced");
  CLI11_PARSE(app, argc, argv);
  if (bots) kPlayers = 1;
  Log::SetConsole(false);

  std::unique_ptr<vesk::VeskServer> server = bench::StartQuietServer("online_match_traffic");
  if (!server) return 1;
  const std::string address = bench::AddressOf(*server);

  Pilots all;
  for (int i = 0; i < kPlayers; ++i) {
    all.push_back(std::make_unique<Pilot>(address, i));
    if (!all.back()->Boot()) {
      std::fprintf(stderr, "online_match_traffic: client %d did not boot\n", i + 1);
      return 1;
    }
  }
  if (bots) {
    World::Scope s(all[0]->world);
    all[0]->world.ctx<GameManagerStatics>().botsFillSlots = true;
    MPGameManager* m = MPGameManager::Instance(all[0]->world);
    if (m) m->Lives = m->blueLeft = m->redLeft = m->blueLeftSync = m->redLeftSync = 0;
  }
  // Online menu, consent, name, Play online; one after another, so slots follow join order.
  for (int i = 0; i < kPlayers; ++i) {
    Pilot& p = *all[static_cast<size_t>(i)];
    World::Scope s(p.world);
    bool pressed = p.Tap("Canvas/StartCanvas/OnlineButton");
    for (int f = 0; f < 120 && !p.Shown("Canvas/PolicyPanel") && !p.Shown("Canvas/VESKMPPanel"); ++f) p.world.Run(1);
    if (p.Shown("Canvas/PolicyPanel")) pressed = pressed && p.Tap("Canvas/PolicyPanel/AgreeButton");
    for (int f = 0; f < 120 && !p.Shown("Canvas/VESKMPPanel"); ++f) p.world.Run(1);
    if (GameObject* field = p.world.Find("Canvas/VESKMPPanel/NameField"))
      if (auto* input = field->GetComponent<InputField>()) input->text = p.name;
    pressed = pressed && p.Tap("Canvas/VESKMPPanel/ConnectButton");
    if (!pressed) {
      std::fprintf(stderr, "online_match_traffic: client %d could not go through the online menu\n", i + 1);
      return 1;
    }
    if (!RunUntil(all, [&] {
          Room* room = p.net().CurrentRoom();
          return room && room->PlayerCount() == i + 1 && p.gm()->gameState == GameState::INROOM;
        }, 10, "a join"))
      return 1;
  }
  if (!RunUntil(all, [&] { return all.back()->Shown(kLobby + "ReadyButton"); }, 10, "the ready button")) return 1;
  for (auto& p : all) {
    World::Scope s(p->world);
    p->Tap(kLobby + "ReadyButton");
  }
  Pilot& master = *all[0];
  if (!RunUntil(all, [&] { return master.Shown(kLobby + "StartButton"); }, 10, "the start button")) return 1;
  {
    World::Scope s(master.world);
    master.Tap(kLobby + "StartButton");
  }
  if (!RunUntil(all, [&] {
        for (auto& p : all)
          if (!p->Shown(kHeroes + "SelectButton")) return false;
        return true;
      }, 10, "hero selection"))
    return 1;
  for (size_t i = 0; i < all.size(); ++i) {
    World::Scope s(all[i]->world);
    all[i]->Tap(kHeroes + "HeroesPanel/HeroSlot (" + std::to_string(i % 5 + 1) + ")");
    all[i]->world.Run(1);
    all[i]->Tap(kHeroes + "SelectButton");
  }
  // The master's start: its countdown (cut to 5 s once all committed) runs out.
  HeroSelectManager* masterHeroes = HeroSelectManager::Instance(master.world);
  if (!RunUntil(all, [&] { return masterHeroes && masterHeroes->timeLeft < 1; }, 20, "the master's start")) return 1;
  const auto startedAt = Clock::now();
  int frames = 0;
  if (!RunUntil(all, [&] {
        ++frames;
        for (auto& p : all)
          if (!ThirdPersonInput::LocalPlayerInstance(p->world)) return false;
        return true;
      }, 10, "every ship spawned"))
    return 1;
  const double spawnMs = std::chrono::duration<double, std::milli>(Clock::now() - startedAt).count();
  if (bots) {
    Pilot& p = *all[0];
    World::Scope s(p.world);
    GameObject* ship = ThirdPersonInput::LocalPlayerInstance(p.world);
    ship->AddComponent<PilotSticks>();
    ship->AddComponent<SlotBotPilot>();
    MPGameManager* m = MPGameManager::Instance(p.world);
    const float game0 = p.world.time().time;
    const auto wall0 = Clock::now();
    const std::clock_t cpu0 = std::clock();
    for (int f = 0; f < 60 * 60 * 30 && m->winningTeam == 0; ++f) p.world.Tick(1.0f / 60.0f);
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    const double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
    const double game = p.world.time().time - game0;
    std::printf("slot_bots_match teams=3v3 bots=6 winner=%d game_s=%.1f wall_s=%.2f cpu_s=%.2f x_real_time=%.0f\n",
                m->winningTeam, game, wall, cpu, wall > 0 ? game / wall : 0.0);
    const int winner = m->winningTeam;
    while (!all.empty()) all.pop_back();
    return winner != 0 ? 0 : 1;
  }

  // The hangar comes 3 s after the start; each pilot leaves it and flies, firing throughout.
  auto next = Clock::now();
  for (int f = 0; f < 4 * 60; ++f) Frame(all, next);
  for (auto& p : all) {
    World::Scope s(p->world);
    p->Tap("Canvas/MenuMusic/InventoryPanel/ResumeButton");
  }
  int step = 0;
  auto fly = [&](double untilS) {
    const auto end = Clock::now() + std::chrono::duration<double>(untilS);
    while (Clock::now() < end) {
      const float t = static_cast<float>(step++) / 60.0f;
      for (size_t i = 0; i < all.size(); ++i) {
        Pilot& p = *all[i];
        World::Scope s(p.world);
        const float a = t + 0.9f * static_cast<float>(i);
        p.Hold("Canvas/PlayerPanel/LeftJoystick", kLeftPointer, p.leftHeld, {0.6f * std::sin(a), 0.5f});
        p.Hold("Canvas/PlayerPanel/RightJoystick", kRightPointer, p.rightHeld, {0.9f * std::cos(a), 0.9f * std::sin(a)});
      }
      Frame(all, next);
    }
  };
  fly(1.0);  // warm-up
  std::vector<net::TrafficCounters> before;
  std::vector<uint64_t> callsBefore;
  for (auto& p : all) {
    before.push_back(p->host->HostTraffic());
    callsBefore.push_back(p->transport->connection().SentMessages().calls);
  }
  const auto t0 = Clock::now();
  fly(seconds);
  const double dt = std::chrono::duration<double>(Clock::now() - t0).count();

  bench::TrafficSum sum;
  double masterUp = 0, masterDown = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    const auto [su, sd] = sum.Add(before[i], all[i]->host->HostTraffic());
    if (i == 0) masterUp = su / dt, masterDown = sd / dt;
  }
  // Each ship's own calls (its weapons' "VeskRpcFire" and its animations): the fewest shows that
  // every ship took part.
  uint64_t calls = 0, fewest = UINT64_MAX;
  for (size_t i = 0; i < all.size(); ++i) {
    const uint64_t c = all[i]->transport->connection().SentMessages().calls - callsBefore[i];
    calls += c;
    fewest = std::min(fewest, c);
  }
  const double n = kPlayers * dt;
  std::printf(
      "online_match_traffic players=6 teams=3v3 seconds=%.1f start_to_all_spawned_ms=%.0f start_to_all_spawned_frames=%d "
      "up_bytes_per_s=%.0f down_bytes_per_s=%.0f up_wire_bytes_per_s=%.0f down_wire_bytes_per_s=%.0f "
      "master_up_bytes_per_s=%.0f master_down_bytes_per_s=%.0f calls_per_player_per_s=%.1f fewest_calls_per_s=%.1f\n",
      dt, spawnMs, frames, sum.up / n, sum.down / n, sum.upWire / n, sum.downWire / n, masterUp, masterDown,
      static_cast<double>(calls) / n, static_cast<double>(fewest) / dt);
  while (!all.empty()) all.pop_back();  // in reverse order
  return 0;
}
