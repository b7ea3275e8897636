// QuitConfirm: "Quit Zeph?" with Yes and No, asked before the game quits from its root menu (the
// back key there) or from the pause menu. Enter answers Yes (the selected button), Escape No.
// It lives on the "GameManager" object; its panel sits over every other panel of the canvas.
#pragma once

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace zeph {

class Button;
class World;

class QuitConfirm : public Component {
 public:
  Ref<GameObject> panel;  // the question with its two buttons, hidden until asked
  Ref<Button> yesButton;  // selected when asked, so Enter answers Yes

  static QuitConfirm* Of(World& world);  // the one on "GameManager", if any

  void Ask();
  void Yes();  // the program quits
  void No();   // the question goes away; nothing else changes
  bool open() const;
};

}  // namespace zeph
