// zeph: the game. Starts in "OpeningScene" (the loader fills the catalogs and loads the main scene
// additively), then the start menu with time stopped.
//
//   zeph                              a window; without a display: headless, and the bot plays
//   zeph --headless                   no window; the bot plays the first mission and prints it
//   zeph --headless --frames N        N frames of the game on the virtual clock (or --seconds S)
//   zeph --bot [--bot-until STAGE]    the bot plays (in a window too), stopping at STAGE
//   zeph --screenshot FILE --frames N renders N frames offscreen and writes the last as a PNG
//   zeph --press PATH [--press PATH…] presses those UI objects, one every 0.5 s, once the bot
//                                     holds (or from the start menu): the docs' pictures
//   zeph --scene RenderTest           one of the front-end's showcase scenes instead of the game
//   zeph --server HOST:PORT --name N  the room server and player name of online play (stored)
//   zeph --settings FILE              the settings store (options and save) in FILE
//   zeph --master URL [--master-cert PEM] [--stun HOST:PORT] [--bind ADDRESS]
//                                     the master server of self-hosted play, its certificate's
//                                     CA, its STUN responder, the hosted game's address (stored)
//   zeph --host-game NAME | --join-game NAME
//                                     hosts a self-hosted game, or joins the listed one, through
//                                     the menu (fresh install unless --settings; headless:
//                                     frames in real time)
//
// Without --settings the bot starts from a fresh install (settings in memory), so it plays the
// first mission and never touches the player's own save; with --settings it keeps its progress
// in FILE and plays the next mission on each run.
#include <CLI/CLI.hpp>
#include <chrono>
#include <thread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "apps/zeph/headless_runner.h"
#include "apps/zeph/mission_bot.h"
#include "apps/zeph/online_bot.h"
#include "apps/zeph/scripted_presses.h"
#include "apps/zeph/self_hosted_script.h"
#include "content/game_content.h"
#include "game/flow/app_context.h"
#include "game/flow/game_manager.h"
#include "game/flow/local_adverts.h"
#include "game/net/self_hosted_play.h"
#include "game/world/local_clock.h"
#include "platform/core/log.h"
#include "platform/engine/reflection.h"
#include "platform/engine/scene.h"
#include "platform/engine/storage/settings_store.h"
#include "platform/engine/world.h"
#include "platform/net/client/net_service.h"
#include "platform/net/enet/enet_transport.h"
#include "platform/render/frontend/run_frontend.h"
#include "platform/render/frontend/showcase.h"
#include "server/vesk/embedded/embedded_server.h"

namespace {

// Virtual seconds the bot may take for the whole mission before the run counts as failed.
constexpr float kBotTimeLimitSeconds = 240;

// $ZEPH_ASSETS, else ./assets, else the source tree's assets the program was built from.
std::string AssetRoot() {
  if (const char* env = std::getenv("ZEPH_ASSETS"); env && *env) return env;
  std::error_code ec;
  if (std::filesystem::is_directory("assets/scenes", ec)) return "assets";
  return ZEPH_BUILT_ASSETS;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zeph;
  CLI::App app{"Zeph — space combat over a small planet"};
  bool headless = false;
  bool bot = false;
  std::string botUntil;
  std::string dumpScene;
  std::vector<std::string> presses;
  HeadlessOptions opt;
  app.add_flag("--headless", headless, "Run without a window (virtual clock)");
  app.add_option("--frames", opt.frames, "Frames to run (headless, or before a screenshot)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--seconds", opt.seconds, "Virtual game seconds to run headless instead of frames")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--seed", opt.seed, "Random seed of the World");
  app.add_option("--scene", opt.scene, "Scene to start in instead of OpeningScene (e.g. RenderTest)");
  app.add_flag("--bot", bot, "A bot plays the next mission through the menus (the first without --settings)");
  app.add_option("--bot-until", botUntil,
                 "The bot stops at this stage: start-menu, consent, level-map, hangar, mission-start, flying, victory");
  app.add_option("--press", presses, "Press this UI object (by path) once the bot holds; repeatable");
  app.add_option("--dump-scene", dumpScene, "Print a scene document made in code (MainScene) and exit");
  render::RunOptions window;
  std::string size;
  app.add_option("--screenshot", window.screenshot, "Render --frames frames offscreen and write the last as PNG");
  app.add_option("--size", size, "Window or screenshot size, WxH (default 1280x720)");
  std::string serverAddress, playerName;
  app.add_option("--server", serverAddress,
                 "Room server for online play, host:port (kept in the settings; default 127.0.0.1:5055)");
  app.add_option("--name", playerName, "Player name offered in the online menu (kept in the settings)");
  bool fillWithBots = false;
  app.add_flag("--bots", fillWithBots,
               "A room this game creates fills its empty slots with bot pilots at the match start");
  bool onlineBot = false;
  OnlineBotOptions online;
  double onlineSeconds = 120;
  app.add_flag("--online-bot", onlineBot,
               "A bot plays an online match through the menus (with --server and --name) until a team wins");
  app.add_option("--online-slot", online.slot, "The lobby slot the online bot picks (0-5)")->check(CLI::Range(0, 5));
  app.add_option("--online-players", online.players, "The online bot, as master, starts with this many players")
      ->check(CLI::Range(1, 6));
  app.add_option("--match-lives", online.lives, "Lives per team of the online match (give every client the same)")
      ->check(CLI::Range(0, 99));
  std::string onlineUntil;
  app.add_option("--online-bot-until", onlineUntil, "The online bot holds there: lobby (ready), heroes (before choosing)");
  app.add_option("--online-hero", online.hero, "The hero (catalog index) the online bot puts on display before Select")
      ->check(CLI::Range(0, 99));
  app.add_option("--online-seconds", onlineSeconds, "Real seconds the online bot may take before the run fails")
      ->check(CLI::PositiveNumber);
  std::string localTime;
  app.add_option("--local-time", localTime,
                 "Fix the clock the sun follows: HH:MM[:SS][@DAY] (day of the year 1-366; default the system clock)");
  std::string settingsFile;
  app.add_option("--settings", settingsFile,
                 "Settings store (options and save) to use; the bot keeps its progress there between runs");
  std::string masterUrl, masterCert, stun, bindAddress, hostGame, joinGame;
  app.add_option("--master", masterUrl, "Master server of self-hosted play, https://host:port (kept in the settings)");
  app.add_option("--master-cert", masterCert, "Extra trusted certificate (PEM) for the master server (kept)");
  app.add_option("--stun", stun, "STUN responder of self-hosted play, host:port (kept in the settings)");
  app.add_option("--bind", bindAddress, "Address a hosted self-hosted game listens on (kept; default 0.0.0.0)");
  app.add_option("--host-game", hostGame, "Host a self-hosted game of this name through the menu");
  app.add_option("--join-game", joinGame, "Join the listed self-hosted game of this name through the menu");
  app.get_option("--host-game")->excludes("--join-game");
  CLI11_PARSE(app, argc, argv);
  std::string stunHost;
  uint16_t stunPort = 0;
  if (!stun.empty() && !ParseServerAddress(stun, stunHost, stunPort)) {
    std::fprintf(stderr, "zeph: bad --stun \"%s\" (want host:port)\n", stun.c_str());
    return 2;
  }
  if (!masterUrl.empty() && masterUrl.rfind("https://", 0) != 0) {
    std::fprintf(stderr, "zeph: bad --master \"%s\" (want https://host:port)\n", masterUrl.c_str());
    return 2;
  }
  const bool selfHostedScript = !hostGame.empty() || !joinGame.empty();
  LocalClockTime fixedTime;
  if (!localTime.empty() && !ParseLocalClockTime(localTime, fixedTime)) {
    std::fprintf(stderr, "zeph: bad --local-time \"%s\" (want HH:MM[:SS][@DAY], e.g. 06:30@172)\n", localTime.c_str());
    return 2;
  }
  if (!serverAddress.empty()) {
    std::string host;
    uint16_t port = 0;
    if (!ParseServerAddress(serverAddress, host, port)) {
      std::fprintf(stderr, "zeph: bad --server \"%s\" (want host:port, e.g. 127.0.0.1:5055)\n", serverAddress.c_str());
      return 2;
    }
  }

  if (!dumpScene.empty()) {
    if (dumpScene != content::kMainScene) {
      std::fprintf(stderr, "zeph: only %s is made in code\n", content::kMainScene);
      return 2;
    }
    std::puts(content::MainSceneDocument().dump(2).c_str());
    return 0;
  }
  if (!size.empty() && !render::ParseSize(size, window.width, window.height)) {
    std::fprintf(stderr, "zeph: bad --size \"%s\" (want WxH, e.g. 1280x720)\n", size.c_str());
    return 2;
  }
  BotStage until = BotStage::Done;
  if (!botUntil.empty()) {
    if (!ParseBotStage(botUntil, until)) {
      std::fprintf(stderr, "zeph: unknown --bot-until stage \"%s\"\n", botUntil.c_str());
      return 2;
    }
    bot = true;
  }
  if (app.count("--frames")) window.frames = opt.frames;

  std::string noWindow;
  if (!headless && !render::WindowAvailable(&noWindow)) {
    std::puts("zeph: no display found, running headless");
    std::fprintf(stderr, "zeph: %s\n", noWindow.c_str());
    headless = true;
  }
  // Headless with nothing else asked for: the bot shows what the game does.
  const bool plainRun = app.count("--frames") || app.count("--seconds") || !opt.scene.empty();
  if (!onlineUntil.empty()) {
    if (!ParseOnlineBotStop(onlineUntil, online.until)) {
      std::fprintf(stderr, "zeph: unknown --online-bot-until stage \"%s\"\n", onlineUntil.c_str());
      return 2;
    }
    onlineBot = true;
  }
  if (headless && !plainRun && !selfHostedScript && window.screenshot.empty() && !onlineBot) bot = true;
  if (onlineBot && (bot || selfHostedScript)) {
    std::fprintf(stderr, "zeph: --online-bot plays online on its own: not with --bot or a self-hosted game\n");
    return 2;
  }
  if (bot && !opt.scene.empty()) {
    std::fprintf(stderr, "zeph: the bot plays the game's own scenes, not --scene\n");
    return 2;
  }

  // Online play against the local default address starts a server in this process if none answers.
  vesk::InstallEmbeddedServer();

  World::Options wo;
  wo.seed = opt.seed;
  wo.headless = headless;
  wo.assetRoot = AssetRoot();
  if (!settingsFile.empty()) {
    wo.settingsPath = settingsFile;
  } else if (bot || selfHostedScript || onlineBot) {
    wo.settingsPath = ":memory:";
  }
  // The types of every library the game uses are registered before main (zeph_register in
  // apps/zeph/CMakeLists.txt); a World refuses to start when that went wrong.
  if (const auto problems = TypeRegistry::Get().StartupProblems(); !problems.empty()) {
    for (const std::string& p : problems) std::fprintf(stderr, "zeph: %s\n", p.c_str());
    return 1;
  }
  World world(wo);
  if (!localTime.empty()) LocalClockSource::Use(world, std::make_shared<FixedLocalClock>(fixedTime));
  // The game's own adverts: full-screen cards, no network.
  LocalAdvertProvider::InstallIn(world);
  if (!serverAddress.empty()) world.settings().SetString(kServerAddressSetting, serverAddress);
  if (!playerName.empty()) world.settings().SetString(kPlayerNameSetting, playerName);
  world.ctx<GameManagerStatics>().botsFillSlots = fillWithBots;
  if (!masterUrl.empty()) {
    while (masterUrl.size() > 8 && masterUrl.back() == '/') masterUrl.pop_back();
    world.settings().SetString(kMasterUrlSetting, masterUrl);
    world.settings().SetString(kMasterWebSocketSetting, "wss://" + masterUrl.substr(8) + "/ws");
  }
  if (!masterCert.empty()) world.settings().SetString(kMasterTrustedCertSetting, masterCert);
  if (!stun.empty()) {
    world.settings().SetString(kStunHostSetting, stunHost);
    world.settings().SetInt(kStunPortSetting, stunPort);
  }
  if (!bindAddress.empty()) world.settings().SetString(kSelfHostedBindSetting, bindAddress);
  content::RegisterGameContent(world);
  render::RegisterShowcaseScenes(world.scenes());
  const std::string sceneName = opt.scene.empty() ? content::kOpeningScene : opt.scene;
  if (std::string error = world.scenes().LoadSceneNow(sceneName); !error.empty()) {
    std::fprintf(stderr, "zeph: cannot start scene '%s': %s\n", sceneName.c_str(), error.c_str());
    return 2;
  }
  MissionBot* player = nullptr;
  if (bot) {
    player = &world.ctx<MissionBot>();
    player->Configure({}, until);
  }
  if (!presses.empty()) world.ctx<ScriptedPresses>().Configure(presses, player);
  if (onlineBot) world.ctx<OnlineBot>().Configure(online);
  if (selfHostedScript)
    world.ctx<SelfHostedScript>().Configure(hostGame.empty() ? SelfHostedScript::Role::Join : SelfHostedScript::Role::Host,
                                            hostGame.empty() ? joinGame : hostGame,
                                            playerName.empty() ? (hostGame.empty() ? "Guest" : "Host") : playerName);

  if (!headless) {
    window.hooks.backPressed = [](World& w) { w.ctx<BackKey>().Press(); };
    window.hooks.qualityLevel = [](World& w) { return w.ctx<ApplicationSettings>().qualityLevel; };
    window.hooks.targetFrameRate = [](World& w) { return w.ctx<ApplicationSettings>().targetFrameRate; };
    return render::RunWindowed(world, window);
  }
  if (!window.screenshot.empty()) {
    std::fprintf(stderr, "zeph: no screenshot without a display\n");
    return 3;
  }

  if (onlineBot) {
    // Online the frames keep pace with real time: the others and the server run on it.
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    const auto end = next + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(onlineSeconds));
    while (!world.quitRequested() && Clock::now() < end) {
      world.Run(1);
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
    }
    if (!world.ctx<OnlineBot>().finished() && !world.ctx<OnlineBot>().holding()) {
      std::printf("zeph: the online bot saw no winner within %.0f s\n", onlineSeconds);
      return 1;
    }
    return 0;
  }
  if (selfHostedScript) {
    // The network runs in real time: so do the frames (--seconds of wall-clock time, 60 a second).
    const auto frame = std::chrono::microseconds(16667);
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<int64_t>((opt.seconds > 0 ? opt.seconds : 60) * 1000));
    auto next = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end && !world.quitRequested()) {
      world.Run(1, opt.frameSeconds);
      next += frame;
      std::this_thread::sleep_until(next);
    }
  } else if (player && !plainRun) {
    // Bounded in virtual time; ends when the bot quits the game (or holds at its stop).
    const int limit = static_cast<int>(kBotTimeLimitSeconds * 60);
    for (int i = 0; i < limit && !world.quitRequested() && !player->holding(); ++i) world.Run(1);
    if (!player->finished() && !player->holding()) {
      std::printf("zeph: the bot did not finish within %.0f s (stuck at %s)\n", kBotTimeLimitSeconds,
                  BotStageName(player->stage()));
      return 1;
    }
    if (player->lost()) {
      std::printf("zeph: the bot lost the mission\n");
      return 1;
    }
  } else if (opt.seconds > 0) {
    const int frames = static_cast<int>(opt.seconds / opt.frameSeconds + 0.5f);
    for (int i = 0; i < frames && !world.quitRequested(); ++i) world.Run(1, opt.frameSeconds);
  } else {
    for (int i = 0; i < opt.frames && !world.quitRequested(); ++i) world.Run(1, opt.frameSeconds);
  }

  HeadlessSummary s;
  s.scene = sceneName;
  s.frames = world.time().frameCount;
  s.gameSeconds = world.time().time;
  s.objects = world.liveObjectCount();
  s.stateHash = HashWorldState(world);
  std::puts(FormatSummary(s).c_str());
  return 0;
}
