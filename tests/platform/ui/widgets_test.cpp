// Sliders, scrollbars, scroll views, text fields and toggles.
#include <string>
#include <vector>

#include "platform/ui/input_field.h"
#include "platform/ui/layout.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/slider.h"
#include "platform/ui/toggle.h"
#include "support/ui_driver.h"
#include "ui_fixture.h"

namespace zeph::test {
namespace {

// ---------------------------------------------------------------- slider

class SliderTest : public UiTest {
 protected:
  void SetUp() override {
    GameObject* canvas = MakeCanvas("Canvas");
    GameObject* s = Box("Thrust", canvas, {}, {400, 40});  // (760, 520) .. (1160, 560)
    // Stretched with no margins, the areas are as wide as the slider. The fill's width is
    // therefore the value's share of 400 units, and the pointer tests can work from the slider's
    // own edges.
    GameObject* area = Node("Fill Area", s, {0, 0}, {1, 1}, {}, {});
    GameObject* fill = Node("Fill", area, {0, 0}, {1, 1}, {}, {});
    fill->AddComponent<Image>();
    GameObject* handleArea = Node("Handle Slide Area", s, {0, 0}, {1, 1}, {}, {});
    // Its anchors meet at one x, so it stays 20 wide while the slider moves them to place it.
    GameObject* handle = Node("Handle", handleArea, {0, 0}, {0, 1}, {}, {20, 0});
    handle->AddComponent<Image>();
    slider = s->AddComponent<Slider>();
    slider->fillRect = RectTransformOf(*fill);
    slider->handleRect = RectTransformOf(*handle);
    // With the range 0 to 100 over 400 units, one unit of value is 4 units on the screen.
    slider->maxValue = 100;
    // Records each notification, so tests can tell a value that changed with an event from one
    // that changed silently.
    slider->onValueChanged.AddListener([this](float v) { changes.push_back(v); });
    Frames(1);
  }
  Slider* slider = nullptr;
  std::vector<float> changes;
};

// The value reaches the screen through the anchors, which the slider updates during a frame. That
// is why a frame runs before the rects are read, while the value after SetValue can be read at
// once.
TEST_F(SliderTest, ValueDrivesTheFillAndTheHandle) {
  slider->SetValue(50);
  Frames(1);
  EXPECT_EQ(changes, std::vector<float>{50});
  EXPECT_FLOAT_EQ(slider->fillRect->anchorMax.x, 0.5f);
  EXPECT_NEAR(slider->fillRect->canvasRect().width, 200, 1e-3f);
  // 760 + 0.5 * 400 = 960.
  EXPECT_NEAR(slider->handleRect->canvasRect().center().x, 960, 1e-3f);
  slider->value = 150;  // written straight into the field: clamped, not notified
  Frames(1);
  EXPECT_FLOAT_EQ(slider->value, 100);
  EXPECT_EQ(changes.size(), 1u);
  slider->wholeNumbers = true;
  slider->SetValue(33.4f);
  EXPECT_FLOAT_EQ(slider->value, 33);
  // The fill now grows from the right edge: at 33 of 100 it spans 1 - 0.33 = 0.67 to 1.
  slider->direction = SliderDirection::RightToLeft;
  Frames(1);
  EXPECT_NEAR(slider->fillRect->anchorMin.x, 0.67f, 1e-5f);
  EXPECT_FLOAT_EQ(slider->fillRect->anchorMax.x, 1);
  // A filled image shows the value as its fill amount instead.
  Image* img = slider->fillRect->gameObject().GetComponent<Image>();
  img->imageType = ImageType::Filled;
  img->fillMethod = FillMethod::Horizontal;
  Frames(1);
  EXPECT_NEAR(img->fill(), 0.33f, 1e-5f);
}

TEST_F(SliderTest, PointerAndKeysSetTheValue) {
  // (1060 - 760) / 400 = 0.75, so the press alone jumps to 75 without any drag.
  es().PointerDown(0, {1060, 540});  // three quarters along
  Frames(1);
  EXPECT_NEAR(slider->value, 75, 1e-3f);
  es().PointerMove(0, {860, 545});   // dragged back to a quarter, no threshold
  Frames(1);
  EXPECT_NEAR(slider->value, 25, 1e-3f);
  // Left of the slider's start at 760: the drag goes on outside the rect and the value clamps to
  // 0. The move and the release are handled in the same frame.
  es().PointerMove(0, {100, 540});   // past the end
  es().PointerUp(0, {100, 540});
  Frames(1);
  EXPECT_NEAR(slider->value, 0, 1e-3f);
  EXPECT_EQ(es().currentSelectedGameObject(), &slider->gameObject());
  // One key step is a tenth of the range. It reaches the slider because the earlier press selected
  // it.
  ui::Navigate(world, MoveDirection::Right);
  EXPECT_NEAR(slider->value, 10, 1e-3f);
  // The same press that gave 75 above now changes nothing.
  slider->interactable = false;
  es().PointerDown(0, {1060, 540});
  es().PointerUp(0, {1060, 540});
  Frames(1);
  EXPECT_NEAR(slider->value, 10, 1e-3f);
}

// Clamping has to work with the ends in either order. With minValue 100 and maxValue 0, -5 becomes
// 0, which is the maxValue end, so the normalized value is (0 - 100) / (0 - 100) = 1.
TEST_F(SliderTest, ReversedAndEmptyRanges) {
  slider->minValue = 100;
  slider->maxValue = 0;
  slider->SetValue(-5);
  EXPECT_FLOAT_EQ(slider->value, 0);
  EXPECT_FLOAT_EQ(slider->normalizedValue(), 1);
  // A range without width has only one valid value, 7. Its normalized value is defined as 0, since
  // the usual formula would divide by zero.
  slider->minValue = slider->maxValue = 7;
  slider->SetValue(3);
  EXPECT_FLOAT_EQ(slider->value, 7);
  EXPECT_FLOAT_EQ(slider->normalizedValue(), 0);
  // Comparisons with NaN are false, so a plain clamp may let it through; the value must still be 7
  // after a frame has run.
  slider->SetValue(NAN);
  Frames(1);
  EXPECT_FLOAT_EQ(slider->value, 7);
}

// ---------------------------------------------------------------- scroll view

class ScrollTest : public UiTest {
 protected:
  // Builds a chat window whose content sizes itself: the text sets a preferred height, the layout
  // group passes it on and the fitter applies it to the content. The scroll rect then compares
  // that height with the view's 200 and drives the bar.
  void SetUp() override {
    GameObject* canvas = MakeCanvas("Canvas");
    view = Box("Chat", canvas, {}, {400, 200});  // (760, 440) .. (1160, 640)
    view->AddComponent<RectMask2D>();
    // Pivot and anchors are at the top, so added lines make the content grow downwards.
    content = Node("Content", view, {0, 1}, {1, 1}, {}, {0, 0}, {0.5f, 1});
    auto* group = content->AddComponent<VerticalLayoutGroup>();
    group->childControlHeight = true;
    // Keeps the history at its text height instead of stretching it over spare space.
    group->childForceExpandHeight = false;
    content->AddComponent<ContentSizeFitter>()->verticalFit = FitMode::PreferredSize;
    GameObject* historyObj = Node("History", content, {}, {}, {}, {});
    history = historyObj->AddComponent<Text>();
    history->fontSize = 10;  // 11.7 units a line
    history->raycastTarget = false;
    // A child of the canvas, not of the view, so the mask does not clip it. It spans x 1165 to
    // 1185, just right of the view's edge at 1160.
    GameObject* barObj = Node("Scrollbar", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {215, 0}, {20, 200});
    barObj->AddComponent<Image>();
    GameObject* handle = Node("Handle", barObj, {0, 0}, {1, 1}, {}, {});
    handle->AddComponent<Image>();
    bar = barObj->AddComponent<Scrollbar>();
    // Puts bar value 0 at the bottom, matching a vertical normalized position of 0, so the two can
    // be compared directly.
    bar->direction = ScrollbarDirection::BottomToTop;
    bar->handleRect = RectTransformOf(*handle);
    scroll = view->AddComponent<ScrollRect>();
    scroll->content = RectTransformOf(*content);
    scroll->horizontal = false;
    scroll->verticalScrollbar = bar;
    Frames(1);
  }
  // The counter runs on across calls, so line numbers do not repeat. Every line ends in a newline,
  // so the text has one more, empty, line than were added.
  void AppendLines(int n) {
    for (int i = 0; i < n; ++i) history->text += "<color=blue>Bo: </color> line " + std::to_string(lines++) + "\n";
  }
  // y grows upwards, so a rect's y is its lower edge.
  float ContentBottom() { return Rt(content).canvasRect().y; }
  GameObject* view = nullptr;
  GameObject* content = nullptr;
  Text* history = nullptr;
  Scrollbar* bar = nullptr;
  ScrollRect* scroll = nullptr;
  int lines = 0;
};

TEST_F(ScrollTest, TheHistoryScrollbarIsAtTheBottomTwoFramesAfterEachMessage) {
  // Four lines with the empty one, about 47 units, which fit into the 200 of the view.
  AppendLines(3);
  Frames(2);
  EXPECT_FLOAT_EQ(bar->size, 1);  // all of it in view
  for (int message = 0; message < 3; ++message) {
    // The first round makes 24 lines of 11.7, about 281 units, so the content now overflows and
    // the bar shrinks to about 200 / 281 = 0.71.
    AppendLines(20);
    Frames(2);  // the layout has grown
    EXPECT_GT(Rt(content).rect().height, 200) << message;
    // Written after the content has grown, because 0 refers to the bottom of the current height.
    // The scroll rect picks up the plain field write in the next frame, without an event.
    bar->value = 0;  // as the chat window does: the newest line in view
    Frames(1);
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0, 1e-3f) << message;
    EXPECT_NEAR(ContentBottom(), 440, 1e-2f) << message;  // content bottom on the view's bottom
    EXPECT_FLOAT_EQ(bar->value, 0) << message;
    EXPECT_NEAR(bar->size, 200 / Rt(content).rect().height, 1e-4f) << message;
    EXPECT_FLOAT_EQ(bar->handleRect->anchorMin.y, 0) << message;
    // The handle starts at the value and covers the visible share of the content, so at the bottom
    // it spans from 0 to size.
    EXPECT_NEAR(bar->handleRect->anchorMax.y, bar->size, 1e-5f) << message;
  }
  // Back to the top through the bar's own event.
  bar->SetValue(1);
  Frames(1);
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1, 1e-3f);
  EXPECT_NEAR(Rt(content).canvasRect().yMax(), 640, 1e-2f);
  EXPECT_FLOAT_EQ(bar->handleRect->anchorMax.y, 1);
}

TEST_F(ScrollTest, ContentIsKeptCoveringTheView) {
  AppendLines(40);
  Frames(2);
  // Written past the scroll rect's own methods, so the limit has to be enforced during the frame.
  // Too far up, the content stops with its bottom edge on the view's bottom.
  Rt(content).anchoredPosition.y = 99999;
  Frames(1);
  EXPECT_NEAR(ContentBottom(), 440, 1e-2f);
  // Too far down, it stops with its top edge on the view's top, at 640.
  Rt(content).anchoredPosition.y = -99999;
  Frames(1);
  EXPECT_NEAR(Rt(content).canvasRect().yMax(), 640, 1e-2f);
  // Set from code, the position must also carry over to the linked bar.
  scroll->SetVerticalNormalizedPosition(0.5f);
  Frames(1);
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.5f, 1e-3f);
  EXPECT_NEAR(bar->value, 0.5f, 1e-3f);
}

TEST_F(ScrollTest, DraggingScrollsAndCancelsTheClickUnderneath) {
  AppendLines(40);
  Button* entry = MakeButton("Entry", content, {}, {400, 30});
  // Puts the entry at the top of the column, where it is in view before any scrolling; the group
  // orders children by sibling position.
  entry->gameObject().transform().SetAsFirstSibling();
  // The group controls heights, so the 30 passed to MakeButton would not hold without a preferred
  // height.
  entry->gameObject().AddComponent<LayoutElement>()->preferredHeight = 30;
  int clicks = 0;
  entry->onClick.AddListener([&] { ++clicks; });
  Frames(2);
  // Taken before the drag: the content moves under the pointer, and the pointer path must not move
  // with it.
  const Rect e = Rt(&entry->gameObject()).worldRect();
  // Shows first that the entry can be clicked, so that a missing click after the drag is due to
  // the drag.
  ASSERT_TRUE(ui::Click(world, "Canvas/Chat/Content/Entry"));
  EXPECT_EQ(clicks, 1);
  // Press on the entry and drag upwards by 120 pixels: the view scrolls, no click.
  const float before = ContentBottom();
  es().PointerDown(0, e.center());
  // Spread over four frames in steps of 30, so the view follows a moving pointer rather than one
  // jump.
  for (int i = 1; i <= 4; ++i) {
    es().PointerMove(0, e.center() + Vector2{0, 30.0f * i});
    Frames(1);
  }
  es().PointerUp(0, e.center() + Vector2{0, 120});
  Frames(1);
  EXPECT_EQ(clicks, 1);
  // The content follows the full 120 units; no part of the way is lost to a drag threshold. The
  // hidden part is taller than that, so no clamping interferes.
  EXPECT_NEAR(ContentBottom() - before, 120, 1e-2f);
  EXPECT_LT(bar->value, 1);
  // Scrolled out of the view, the entry is clipped and takes no hits.
  EXPECT_FALSE(ui::Click(world, "Canvas/Chat/Content/Entry"));
  // The wheel scrolls back up.
  es().Scroll({960, 540}, {0, 10});
  Frames(1);
  // At 20 units a step the wheel asks for 200, more than the 120 scrolled, so the view ends
  // exactly at the top.
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1, 1e-3f);
}

// ---------------------------------------------------------------- text field

class InputFieldTest : public UiTest {
 protected:
  // The label and the hint both cover the whole field and take no hits, so a press lands on the
  // field itself. The listeners keep changes, submits and ended edits apart, so a test can check
  // which events came and how often.
  void SetUp() override {
    GameObject* canvas = MakeCanvas("Canvas");
    GameObject* go = Box("Name", canvas, {}, {300, 40});
    Text* label = Node("Text", go, {0, 0}, {1, 1}, {}, {})->AddComponent<Text>();
    label->raycastTarget = false;
    Text* hint = Node("Placeholder", go, {0, 0}, {1, 1}, {}, {})->AddComponent<Text>();
    hint->text = "Enter a name";
    hint->raycastTarget = false;
    field = go->AddComponent<InputField>();
    field->textComponent = label;
    field->placeholder = hint;
    field->onValueChanged.AddListener([this](const std::string& s) { changes.push_back(s); });
    field->onSubmit.AddListener([this](const std::string& s) { submitted.push_back(s); });
    field->onEndEdit.AddListener([this](const std::string& s) { ended.push_back(s); });
    Frames(1);
  }
  InputField* field = nullptr;
  std::vector<std::string> changes, submitted, ended;
};

// Keys and typed text are queued and handled in order within a frame: backspace turns "Ana" into
// "An" before the markup is added.
TEST_F(InputFieldTest, TypingEditingAndSubmitting) {
  EXPECT_TRUE(ui::TypeInto(world, "Canvas/Name", "Ana"));
  Frames(1);
  EXPECT_EQ(field->text, "Ana");
  EXPECT_EQ(ui::LabelText(world, "Canvas/Name/Text"), "Ana");
  EXPECT_FALSE(field->placeholder->enabled());
  // Text typed in one go gives one notification, not one per character.
  EXPECT_EQ(changes, std::vector<std::string>{"Ana"});
  es().Key(UiKey::Backspace);
  es().TypeText("<color=red>x");
  es().Key(UiKey::Return);
  Frames(1);
  EXPECT_EQ(field->text, "An<color=red>x");
  EXPECT_EQ(submitted, std::vector<std::string>{"An<color=red>x"});
  // Return also ends the edit, once and with the same text.
  EXPECT_EQ(ended, submitted);
  EXPECT_EQ(field->textComponent->plainText(), "An<color=red>x");  // typed markup shows as typed
  // Cleared through the field (as the chat does after sending): the placeholder returns.
  field->text.clear();
  Frames(1);
  EXPECT_TRUE(field->placeholder->enabled());
  EXPECT_EQ(ui::LabelText(world, "Canvas/Name/Text"), "");
}

// The caret sits after the last typed character, one line high, only while the field has focus.
TEST_F(InputFieldTest, TheCaretFollowsTheTextWhileFocused) {
  Rect caret;
  // Left and middle alignment make the expected caret position easy to state: the rect's left edge
  // and its vertical centre.
  field->textComponent->alignment = TextAnchor::MiddleLeft;
  field->textComponent->fontSize = 20;
  Frames(1);
  EXPECT_FALSE(field->CaretRect(caret)) << "no caret before the field is chosen";
  // Typing nothing still selects the field, which is what brings up the caret.
  ASSERT_TRUE(ui::TypeInto(world, "Canvas/Name", ""));
  Layout();
  ASSERT_TRUE(field->CaretRect(caret));
  const Rect text = RectTransformOf(field->textComponent->gameObject())->canvasRect();
  EXPECT_NEAR(caret.x, text.x, 0.01f) << "empty: at the left edge";
  EXPECT_GT(caret.height, 15.0f);
  EXPECT_NEAR(caret.center().y, text.center().y, 0.5f);
  es().TypeText("Ana");
  Frames(1);
  Rect after;
  ASSERT_TRUE(field->CaretRect(after));
  // Measured with the label's own metrics, so the expected position holds whatever character
  // widths are in use.
  const float width = field->textComponent->metrics().width("Ana", 20, false);
  EXPECT_NEAR(after.x, text.x + width, 0.01f);
  es().SetSelectedGameObject(nullptr);
  Frames(1);
  EXPECT_FALSE(field->CaretRect(caret)) << "gone once the field lets go";
}

// The filter works as text is typed, dropping single characters and keeping the rest. "-12a3-4"
// loses the letter and the later minus, "3.1.4x" the second point and the letter. The limit counts
// characters, not bytes: "añ✓" is 3 characters in 6 bytes. A limit of 0 means none.
TEST_F(InputFieldTest, LimitsAndContentTypes) {
  struct Case {
    ContentType type;
    int limit;
    std::string typed;
    std::string text;
    // The label's text, which differs from the stored text only for passwords, where it has one
    // star per character.
    std::string shown;
  };
  const Case cases[] = {
      {ContentType::Standard, 5, "hello world", "hello", "hello"},
      {ContentType::Standard, 3, "añ✓✓", "añ✓", "añ✓"},
      {ContentType::IntegerNumber, 0, "-12a3-4", "-1234", "-1234"},
      {ContentType::DecimalNumber, 0, "3.1.4x", "3.14", "3.14"},
      {ContentType::Alphanumeric, 0, "a b_c9!", "abc9", "abc9"},
      {ContentType::Password, 0, "s3cr3t", "s3cr3t", "******"},
      {ContentType::Standard, 0, "line\nbreak\ttab", "linebreaktab", "linebreaktab"},
  };
  for (const Case& c : cases) {
    // Text left from the previous row would use up part of this row's limit.
    field->text.clear();
    field->contentType = c.type;
    field->characterLimit = c.limit;
    EXPECT_TRUE(ui::TypeInto(world, "Canvas/Name", c.typed));
    Frames(1);
    EXPECT_EQ(field->text, c.text) << c.typed;
    EXPECT_EQ(field->textComponent->text, c.shown) << c.typed;
  }
  field->characterLimit = 4;
  // Setting the text from code obeys the limit as well, by cutting the end off. The last row left
  // the content type at Standard.
  field->SetText("truncated");
  EXPECT_EQ(field->text, "trun");
}

TEST_F(InputFieldTest, OnlyTheSelectedFieldTakesTextAndLeavingEndsTheEdit) {
  // No field has been selected yet, so the text goes nowhere and is not kept for later.
  es().TypeText("ignored");
  Frames(1);
  EXPECT_EQ(field->text, "");
  EXPECT_TRUE(ui::TypeInto(world, "Canvas/Name", "Bo"));
  Tap({10, 10});  // elsewhere
  EXPECT_FALSE(field->isFocused());
  // Losing the selection ends the edit just as Return does.
  EXPECT_EQ(ended, std::vector<std::string>{"Bo"});
  es().TypeText("x");
  Frames(1);
  EXPECT_EQ(field->text, "Bo");
}

TEST_F(InputFieldTest, AHundredThousandCharacters) {
  EXPECT_TRUE(ui::TypeInto(world, "Canvas/Name", std::string(100000, 'z')));
  Frames(1);
  EXPECT_EQ(field->text.size(), 100000u);
  EXPECT_EQ(field->textComponent->text.size(), 100000u);
  field->characterLimit = 10;
  es().TypeText("more");
  Frames(1);
  EXPECT_EQ(field->text.size(), 100000u);  // already over the new limit: nothing is added
}

// ---------------------------------------------------------------- toggles

TEST_F(UiTest, ToggleGroupKeepsOneOn) {
  GameObject* canvas = MakeCanvas("Canvas");
  auto* group = canvas->AddComponent<ToggleGroup>();
  std::vector<Toggle*> toggles;
  std::vector<std::string> events;
  for (int i = 0; i < 3; ++i) {
    GameObject* go = Box("Tab" + std::to_string(i), canvas, {-300.0f + 300 * i, 0}, {100, 50});
    GameObject* check = Box("Checkmark", go, {}, {20, 20});
    // The checkmark lies on top of the tab and must leave the hits to it.
    check->GetComponent<Image>()->raycastTarget = false;
    auto* t = go->AddComponent<Toggle>();
    // Set before the first frame and before the listener is added, so the starting state adds
    // nothing to the event list.
    t->isOn = i == 0;
    t->group = group;
    t->graphic = check->GetComponent<Image>();
    // The index is captured by value because it changes with each pass of the loop, the event list
    // by reference because it is shared.
    t->onValueChanged.AddListener([&events, i](bool on) { events.push_back(std::to_string(i) + (on ? "+" : "-")); });
    toggles.push_back(t);
  }
  Frames(1);
  EXPECT_TRUE(ui::Click(world, "Canvas/Tab1"));
  EXPECT_FALSE(toggles[0]->isOn);
  EXPECT_TRUE(toggles[1]->isOn);
  // The order matters: the old toggle reports off before the new one reports on.
  EXPECT_EQ(events, (std::vector<std::string>{"0-", "1+"}));
  EXPECT_TRUE(ui::Click(world, "Canvas/Tab1"));  // the last one on stays on
  EXPECT_TRUE(toggles[1]->isOn);
  // The checkmarks follow the state: hidden on the tab that went off, shown on the one that is on.
  EXPECT_FALSE(toggles[0]->graphic->enabled());
  EXPECT_TRUE(toggles[1]->graphic->enabled());
  // With this set, the click that had no effect just above turns the last toggle off.
  group->allowSwitchOff = true;
  EXPECT_TRUE(ui::Click(world, "Canvas/Tab1"));
  EXPECT_FALSE(group->AnyTogglesOn());
  ui::Submit(world);  // Tab1 is still selected
  EXPECT_TRUE(toggles[1]->isOn);
}

}  // namespace
}  // namespace zeph::test
