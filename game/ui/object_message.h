// Messages to a scene object by name: how the phone's side reaches a component (the speech
// object reporting an error to "TTS".OnError). Delivered on the main thread, inside a frame.
#pragma once

#include <string>
#include <string_view>

namespace zeph {

class World;

// Implemented by components that take messages by method name.
class MessageReceiver {
 public:
  virtual ~MessageReceiver() = default;
  // True when the component handles method (then argument is consumed).
  virtual bool ReceiveMessage(std::string_view method, const std::string& argument) = 0;
};

// Hands method(argument) to every receiving component of the active object named objectName.
// False, with a warning, when there is no such object or none of its components takes method.
bool SendObjectMessage(World& world, std::string_view objectName, std::string_view method,
                       const std::string& argument);

}  // namespace zeph
