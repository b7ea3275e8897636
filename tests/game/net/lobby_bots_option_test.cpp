// The lobby's bots option: every member sees the room's "BotsFillSlots", only the master's tap
// changes it (another member's send is refused by its sender rule), and after the master leaves
// the next master can change it. Three clients on a real vesk server on loopback, through the UI.
#include <gtest/gtest.h>

#include <string>

#include "game/flight/pilot_sticks.h"
#include "game/common/game_statics.h"
#include "game/flight/third_person_input.h"
#include "platform/net/client/player.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"
#include "support/online_match.h"

namespace zeph::test {
namespace {

class LobbyBotsOption : public OnlineMatchTest {
 protected:
  static constexpr const char* kButton = "Canvas/MPLobbyPanel/BotsButton";
  // The room's option as this client's room has it: -1 absent, else 0 or 1.
  static int Option(GameWorld& g) {
    Room* room = Net(g).CurrentRoom();
    const NetValue* v = room ? room->CustomProperties().Find(kBotsFillSlotsOption) : nullptr;
    const bool* on = v ? v->get<bool>() : nullptr;
    return on ? (*on ? 1 : 0) : -1;
  }
  static std::string Label(GameWorld& g) {
    GameObject* label = ui::Find(g.world, std::string(kButton) + "/Label");
    Text* text = label ? label->GetComponent<Text>() : nullptr;
    return text ? text->text : "(no label)";
  }
  static bool Tappable(GameWorld& g) {
    GameObject* go = ui::Find(g.world, kButton);
    Button* button = go ? go->GetComponent<Button>() : nullptr;
    return go && go->activeInHierarchy() && button && button->interactable;
  }
  bool Everywhere(int option) {
    return PumpUntil([&] {
      for (auto& c : clients)
        if (Net(*c).InRoom() && Option(*c) != option) return false;
      return true;
    });
  }
};

TEST_F(LobbyBotsOption, OnlyTheMasterChangesItEveryoneSeesItAndTheNextMasterTakesOver) {
  GameWorld& ann = Join("Ann");
  GameWorld& bob = Join("Bob");
  GameWorld& cy = Join("Cy");
  ASSERT_TRUE(Net(ann).IsMasterClient());
  for (GameWorld* g : {&ann, &bob, &cy}) {
    EXPECT_TRUE(Shown(g->world, kButton)) << "every member sees the option";
    EXPECT_EQ(Label(*g).rfind("Bots in empty slots: Off", 0), 0u) << Label(*g);
  }
  EXPECT_TRUE(Tappable(ann));
  EXPECT_FALSE(Tappable(bob));
  EXPECT_EQ(Label(bob), "Bots in empty slots: Off (master decides)");

  // Bob taps the option: the button takes no tap, and his call made anyway is refused.
  const size_t refusedBefore = Net(bob).RefusedCallCount();
  EXPECT_TRUE(ui::Click(bob.world, kButton));
  if (LobbyUIManager* lobby = LobbyUIManager::Instance(bob.world)) {
    World::Scope s(bob.world);
    lobby->SetBotsFillSlots(true);
  }
  EXPECT_EQ(Net(bob).RefusedCallCount(), refusedBefore + 1);
  Pump(40);
  for (auto& c : clients) EXPECT_EQ(Option(*c), -1) << "a member who is not the master changed the option";

  // Ann taps it: on for everyone, and every label says so.
  ASSERT_TRUE(ui::Click(ann.world, kButton));
  ASSERT_TRUE(Everywhere(1));
  Pump(5);
  EXPECT_EQ(Label(ann), "Bots in empty slots: On");
  EXPECT_EQ(Label(cy), "Bots in empty slots: On (master decides)");

  // The master leaves: Bob is the next master and may turn the option off; Cy sees it.
  {
    World::Scope s(ann.world);
    Net(ann).Disconnect();
  }
  ASSERT_TRUE(PumpUntil([&] { return Net(bob).IsMasterClient() && Net(cy).CurrentRoom()->PlayerCount() == 2; }));
  Pump(5);
  EXPECT_TRUE(Tappable(bob));
  EXPECT_FALSE(Tappable(cy));
  EXPECT_EQ(Label(bob), "Bots in empty slots: On");
  ASSERT_TRUE(ui::Click(bob.world, kButton));
  ASSERT_TRUE(Everywhere(0));
  Pump(5);
  EXPECT_EQ(Label(cy), "Bots in empty slots: Off (master decides)");
}

TEST_F(LobbyBotsOption, TheMastersTapFillsTheFreeSlotsAtTheStart) {
  GameWorld& ann = Join("Ann");
  Join("Bob");
  ASSERT_TRUE(ui::Click(ann.world, kButton));
  ASSERT_TRUE(Everywhere(1));
  ReadyAndStart();
  auto bots = [](GameWorld& g) {
    int n = 0;
    for (ThirdPersonInput* s : g.world.FindObjectsOfType<ThirdPersonInput>()) n += IsSlotBot(s->gameObject()) ? 1 : 0;
    return n;
  };
  EXPECT_TRUE(PumpUntil([&] { return bots(*clients[0]) == 4 && bots(*clients[1]) == 4; }))
      << "bots on the clients: " << bots(*clients[0]) << " and " << bots(*clients[1]);
}

}  // namespace
}  // namespace zeph::test
