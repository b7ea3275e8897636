// Every system's place in the frame, in one table. World::Tick walks the phases in this order:
//
//   phase                      | who runs (order value, lowest first within the phase)
//   ---------------------------|-----------------------------------------------------------------
//    1 clocks                  | the World
//    2 OnFrameStart            | NetService (network events in), WebService (web completions),
//                              | FrontendInput (window input),
//                              | SpeechService (finished utterances), BackKey, MissionBot,
//                              | EventSystem (input into the UI), ControlBindings
//    3 Start                   | components enabled since the last flush
//    4 fixed steps             | FixedUpdate, then OnFixedStep: PhysicsWorld (step, contacts)
//    5 Update                  | components
//    6 routines and timers     | the World's routine scheduler
//    7 LateUpdate              | components
//    8 event queue             | the World's EventQueue delivers the news posted so far
//    9 OnRender                | RenderRegistry, ImmediateGui, EventSystem (layout), FrontendRender
//   10 end-of-frame routines   | the World's routine scheduler
//   11 destruction, scene loads| the World
//   12 OnFrameEnd              | NetService (send tick), AudioSystem
//
// A WorldSystem's order() returns its entry below; a new system adds a line here, never a bare
// number in its own header.
#pragma once

namespace zeph::frame_order {

inline constexpr int kNetService = -1000;  // frame start and frame end: before everything else
inline constexpr int kWebService = -900;  // frame start: web completions, after the room service
inline constexpr int kRenderRegistry = -100;
inline constexpr int kImmediateGui = -50;
inline constexpr int kFrontendInput = 0;
inline constexpr int kPhysicsWorld = 0;     // the only fixed-step system
inline constexpr int kAudioSystem = 0;      // frame end, after the network's send tick
inline constexpr int kSpeechService = 5;    // after window input
inline constexpr int kBackKey = 10;         // after window input, before the UI routes events
inline constexpr int kMissionBot = 20;      // after the back key, before the UI routes its taps
inline constexpr int kEventSystem = 50;
inline constexpr int kControlBindings = 60;  // after the UI, so a focused field keeps its keys
inline constexpr int kFrontendRender = 100;  // draws last, after the UI's layout

}  // namespace zeph::frame_order
