// The two halves of a mission announcement: a line in the notice box and a spoken line through
// the "TTS" object, whose errors are shown as a toast.
#pragma once

#include <string>

namespace zeph {

class World;

void ShowMessage(const std::string& text);
void SpeakLine(World& world, const std::string& text);

}  // namespace zeph
