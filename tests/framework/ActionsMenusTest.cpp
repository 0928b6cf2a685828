/*
 * Drives actions and the menus built from them on a real form and reads the outcome back from the
 * native Windows menus. An action holds the state, its menu items mirror that state, and choosing
 * an item leads back through the form's WM_COMMAND to the action. Other tests cover idle updating,
 * the lending of menu groups for OLE merging and a popup that really opens. The popup test needs a
 * second thread, since an open menu blocks the one that opened it.
 */
#include <gtest/gtest.h>

#include "framework/Actions.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "tests/framework/MessageRecorder.h"

namespace {

// The list's initializer uses Form, so Form must stay declared first: members are initialized in
// the order of their declaration.
struct ActionsFixture : testing::Test {
  TComponentPtr<TForm> Form = MakeComponent<TForm>();
  TActionList* List = TComponent::Create<TActionList>(Form.get());
};

using Actions = ActionsFixture;

TEST_F(Actions, AutoCheckTogglesAndGroupTicksExclusively) {
  TAction* low = List->AddAction(L"actLowQ", L"Low", L"Quality");
  TAction* high = List->AddAction(L"actHighQ", L"High Quality", L"Quality");
  TAction* loop = List->AddAction(L"actLoop", L"Loop", L"Playing");
  for (TAction* a : {low, high, loop}) a->SetAutoCheck(true);
  low->SetGroupIndex(34);
  high->SetGroupIndex(34);
  // High starts ticked and the handlers are attached later, so the first step must untick it and
  // the record holds nothing but the five steps.
  high->SetChecked(true);
  std::vector<std::wstring> ran;
  for (TAction* a : {low, high, loop})
    a->OnExecute = [&ran, a](TComponent*) { ran.push_back(a->Name() + (a->Checked() ? L"+" : L"-")); };

  struct Step {
    TAction* run;
    bool low, high, loop;
  } steps[] = {
      {low, true, false, false},
      {low, true, false, false},   // a ticked group member stays ticked
      {high, false, true, false},
      {loop, false, true, true},
      {loop, false, true, false},  // outside a group the tick toggles
  };
  for (const Step& s : steps) {
    s.run->Execute();
    EXPECT_EQ(low->Checked(), s.low);
    EXPECT_EQ(high->Checked(), s.high);
    EXPECT_EQ(loop->Checked(), s.loop);
  }
  // The tick changes before the handler runs.
  EXPECT_EQ(ran, (std::vector<std::wstring>{L"actLowQ+", L"actLowQ+", L"actHighQ+", L"actLoop+",
                                            L"actLoop-"}));
  low->SetEnabled(false);
  // A disabled action refuses to run and says so by returning false.
  EXPECT_FALSE(low->Execute());
}

TEST_F(Actions, IdleUpdatesOnlyWhenTheQueueIsEmptyAndListCanClaimIt) {
  TAction* play = List->AddAction(L"actPlay", L"Play");
  int listUpdates = 0, actionUpdates = 0;
  bool claim = true;
  // The list is asked before its actions. Setting handled to true ends the round there, so the
  // action's own OnUpdate first runs once claim is false.
  List->OnUpdate = [&](TComponent*, bool& handled) {
    ++listUpdates;
    handled = claim;
  };
  play->OnUpdate = [&](TComponent*) { ++actionUpdates; };
  Application->OnIdle = [](TComponent*, bool& done) { done = false; };  // never wait here

  PumpMessages();
  // The queue was just drained, so this is the one message the next HandleMessage finds, and the
  // call after it meets an empty queue.
  PostMessageW(Form->Handle(), WM_NULL, 0, 0);
  Application->HandleMessage();  // a message: handled, no idle
  EXPECT_EQ(listUpdates, 0);
  Application->HandleMessage();  // empty queue: idle
  EXPECT_EQ(listUpdates, 1);
  EXPECT_EQ(actionUpdates, 0);
  claim = false;
  Application->HandleMessage();
  EXPECT_EQ(listUpdates, 2);
  EXPECT_EQ(actionUpdates, 1);
  Application->OnIdle = nullptr;
}

TEST_F(Actions, MenuItemsFollowTheirAction) {
  auto* menu = TComponent::Create<TMainMenu>(Form.get());
  TAction* play = List->AddAction(L"actPlay", L"Play");
  play->SetAutoCheck(true);
  TMenuItem* control = menu->Items()->Add(L"Control");
  TMenuItem* item = control->Add(L"", play);
  control->AddSeparator();
  Form->SetMenu(menu);
  Form->Show();
  HMENU sub = control->SubMenuHandle();
  ASSERT_TRUE(sub);
  // Asks for the submenu handle on every call instead of keeping one, so the reading stays right
  // even if a change rebuilds the popup.
  auto state = [&] { return GetMenuState(control->SubMenuHandle(), item->Command(), MF_BYCOMMAND); };
  wchar_t text[32] = {};
  GetMenuStringW(sub, item->Command(), text, 32, MF_BYCOMMAND);
  EXPECT_STREQ(text, L"Play");
  EXPECT_FALSE(state() & MF_CHECKED);

  play->SetChecked(true);
  EXPECT_TRUE(state() & MF_CHECKED);
  play->SetEnabled(false);
  EXPECT_TRUE(state() & MF_GRAYED);
  play->SetEnabled(true);
  play->SetVisible(false);
  EXPECT_EQ(state(), static_cast<UINT>(-1));  // not in the menu at all
  EXPECT_FALSE(item->Visible());
  play->SetVisible(true);
  play->SetCaption(L"Pause");
  GetMenuStringW(control->SubMenuHandle(), item->Command(), text, 32, MF_BYCOMMAND);
  EXPECT_STREQ(text, L"Pause");
  // The separator is a disabled item.
  EXPECT_FALSE(control->Items(1)->Enabled());

  // Choosing the item executes the action, auto-tick included.
  int runs = 0;
  play->OnExecute = [&](TComponent*) { ++runs; };
  SendMessageW(Form->Handle(), WM_COMMAND, MAKEWPARAM(item->Command(), 0), 0);
  EXPECT_EQ(runs, 1);
  // The action was ticked above, so running it through the menu toggles the tick off, in the
  // action and in the native item alike.
  EXPECT_FALSE(play->Checked());
  EXPECT_FALSE(state() & MF_CHECKED);
}

TEST_F(Actions, FreedActionIsForgottenByItsItems) {
  auto* menu = TComponent::Create<TPopupMenu>(Form.get());
  TAction* a = List->AddAction(L"actGone", L"Gone");
  TMenuItem* item = menu->Items()->Add(L"", a);
  // Freeing the action has to cut both links to it, the item's pointer and the list's entry, or
  // Click would follow a dangling pointer.
  TComponent::Free(a);
  EXPECT_EQ(item->Action(), nullptr);
  EXPECT_EQ(List->ActionCount(), 0);
  item->Click();  // nothing to run, nothing breaks
}

TEST_F(Actions, MainMenuOffersGroupsZeroTwoAndFourForMerging) {
  auto* menu = TComponent::Create<TMainMenu>(Form.get());
  struct {
    const wchar_t* caption;
    int group;
  } tops[] = {{L"File", 0}, {L"View", 1}, {L"Control", 2}, {L"Window", 4}, {L"Help", 5}};
  for (auto& t : tops) {
    TMenuItem* top = menu->Items()->Add(t.caption);
    top->SetGroupIndex(t.group);
    top->Add(L"entry");
  }
  Form->SetMenu(menu);
  Form->Show();
  HMENU shared = CreateMenu();
  // Filled with 9 so that an untouched slot can be told from one set to 0 or 1.
  LONG widths[6] = {9, 9, 9, 9, 9, 9};
  menu->PopulateOle2Menu(shared, widths);
  EXPECT_EQ(widths[0], 1);
  EXPECT_EQ(widths[2], 1);
  EXPECT_EQ(widths[4], 1);
  EXPECT_EQ(widths[1], 9);  // the object's groups are not the container's to fill
  ASSERT_EQ(GetMenuItemCount(shared), 3);
  wchar_t text[16];
  const wchar_t* expected[] = {L"File", L"Control", L"Window"};
  for (int i = 0; i < 3; ++i) {
    GetMenuStringW(shared, i, text, 16, MF_BYPOSITION);
    EXPECT_STREQ(text, expected[i]);
    // The shared menu borrows the popups themselves, not copies. Positions 0, 1 and 2 match the
    // form's items 0, 2 and 3, because View at index 1 is skipped.
    EXPECT_EQ(GetSubMenu(shared, i), menu->Items()->Items(i == 0 ? 0 : i + 1)->SubMenuHandle());
  }
  menu->SetOle2MenuHandle(shared);
  EXPECT_EQ(GetMenu(Form->Handle()), shared);
  menu->SetOle2MenuHandle(nullptr);
  EXPECT_EQ(GetMenu(Form->Handle()), menu->Handle());
  while (GetMenuItemCount(shared) > 0) RemoveMenu(shared, 0, MF_BYPOSITION);
  // DestroyMenu also destroys attached submenus, so the borrowed popups were detached with
  // RemoveMenu first.
  DestroyMenu(shared);
}

// Picks the first entry of whatever popup menu opens, from another thread.
DWORD WINAPI ChooseFirstEntry(void*) {
  // Looks every 10 ms, up to 200 times, so it gives up after about two seconds. "#32768" is the
  // window class of Windows menus; Down selects the first entry and Return chooses it.
  for (int i = 0; i < 200; ++i) {
    if (HWND popup = FindWindowW(L"#32768", nullptr); popup && IsWindowVisible(popup)) {
      PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
      PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
      return 0;
    }
    Sleep(10);
  }
  return 1;
}

TEST_F(Actions, PopupMenuAtAScreenPointRunsTheChosenItem) {
  auto* popup = TComponent::Create<TPopupMenu>(Form.get());
  TAction* zoom = List->AddAction(L"actZoomIn", L"Zoom In");
  int runs = 0;
  zoom->OnExecute = [&](TComponent*) { ++runs; };
  popup->Items()->Add(L"", zoom);
  popup->Items()->AddSeparator();
  auto* child = TComponent::Create<TRecordingControl>(Form.get());
  child->SetParent(Form.get());
  child->SetPopupMenu(popup);
  Form->Show();
  SetForegroundWindow(Form->Handle());
  // Started before the request is sent, because SendMessageW does not return until the menu has
  // closed. The five seconds of the later wait exceed the two for which the thread searches.
  HANDLE picker = CreateThread(nullptr, 0, ChooseFirstEntry, nullptr, 0, nullptr);
  // The context-menu request of the control pops its menu at the point given.
  SendMessageW(child->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(child->Handle()),
               MAKELPARAM(150, 150));
  WaitForSingleObject(picker, 5000);
  CloseHandle(picker);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(popup->PopupComponent(), child);
}

}  // namespace
