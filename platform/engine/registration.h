// Type registration that cannot fail silently.
//
// The registrars of a library's sources (ZEPH_REFLECT, ZEPH_REFLECT_RECORD, ZEPH_REFLECT_STRUCT)
// do not register anything by themselves: they wait for the library's registration call,
// zeph::Register_<library>() (generated for every zeph_library). A program names the libraries
// whose types it uses with zeph_register(target lib ...) in CMake, which links them whole and
// makes their calls before main. At start-up (every World's constructor) TypeRegistry::
// CheckStartup() throws, naming them, when
//  - a type name was registered by two different types (both are named, with their sources);
//  - a library's registrars are linked but its registration call was never made.
// Sources outside any library (a test's own types) and the engine's own types register at once.
#pragma once

#include "platform/engine/reflection.h"

// Declares the registration call of a library: ZEPH_LIBRARY_REGISTRATION(zeph_game_flow).
#define ZEPH_LIBRARY_REGISTRATION(library) \
  namespace zeph {                          \
  void Register_##library();                \
  }
