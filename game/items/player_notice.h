// A notice to the local player in the HUD's message box (a refused purchase, a full bag).
#pragma once

#include <string>

#include "game/ui/system_message.h"

namespace zeph {

inline void TellPlayer(const std::string& text) {
  if (SystemMessage* line = SystemMessage::Instance()) line->UpdateText(text);
}

}  // namespace zeph
