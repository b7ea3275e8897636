// SystemMessage: the on-screen notice box. Messages pile up as lines in one box that grows to at
// most three times its height; 5 s of real time after the last message the box empties, shrinks
// back and hides (also while the game is paused). Exists once per World (Instance()).
//
// Keep this component off bgPanel itself: hiding the panel must not stop its Update.
#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/reflect.h"

namespace zeph {

class Text;

class SystemMessage : public Component {
 public:
  static constexpr float kClearAfterSeconds = 5;   // real seconds without a new message
  static constexpr float kPausedCheckSeconds = 6;  // the paused-time clearing routine's wait

  Ref<Text> systemText;     // the notice text
  Ref<GameObject> bgPanel;  // the box behind the text; shown while there is a notice
  float lastUpdate = 0;     // real time of the last message, seconds since start-up
  int count = 1;            // number of the next message in the current box, from 1
  // The box's normal size: the panel's size when the component starts (or, for a box whose
  // size comes from a layout that has not run yet, at the first frame that knows it).
  float boxWidth = 0;
  float boxHeight = 0;

  // The World's notice box: the one created last, else the first found in the loaded scenes.
  static SystemMessage* Instance();

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Adds text as a new line of the box and shows it.
  void UpdateText(const std::string& text);
  // Empties the box, restores its normal size, hides it and starts the count again.
  void ClearBox();

 private:
  Routine ClearWhenPaused();
  // Takes the box's normal size once it is known; false while it is not.
  bool CaptureBoxSize();
  void SetBoxSize(int axis, float size);
  bool sizeKnown_ = false;
};

}  // namespace zeph
