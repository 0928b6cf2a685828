// Actions: a command with its caption, tick and state in one place; menu items and
// buttons linked to an action follow it. Action lists update on idle.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/Component.h"

class TAction;
class TActionList;

// Whatever shows an action (a menu item, a button) and follows its changes.
class TActionClient {
public:
  virtual ~TActionClient() = default;
  virtual void ActionChanged(TAction* action) = 0;

protected:
  // Moves the client's link (the field `link`) from its action to `action`, either may
  // be null: the old action forgets the client, the new one knows it, `self` hears when
  // it is freed, and the client takes its state at once.
  void LinkAction(TComponent& self, TAction*& link, TAction* action);
};

class TAction : public TComponent {
public:
  explicit TAction(TComponent* owner);
  ~TAction() override;

  const std::wstring& Caption() const { return FCaption; }
  void SetCaption(const std::wstring& v);
  const std::wstring& Category() const { return FCategory; }
  void SetCategory(const std::wstring& v) { FCategory = v; }
  bool Checked() const { return FChecked; }
  // Ticking an action of a group (GroupIndex > 0) unticks the others of its list.
  void SetChecked(bool v);
  bool AutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool v) { FAutoCheck = v; }
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int v) { FGroupIndex = v; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool v);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int v);

  TActionList* ActionList() const { return FActionList; }
  void SetActionList(TActionList* list);

  // Auto-check first (a ticked action of a group stays ticked), then OnExecute.
  // Answers whether a handler ran. Disabled actions do nothing.
  virtual bool Execute();
  // Runs OnUpdate; answers whether there was one.
  virtual bool Update();

  TNotifyEvent OnExecute, OnUpdate;

  void RegisterClient(TActionClient* client);
  void UnregisterClient(TActionClient* client);

private:
  friend class TActionList;
  void FActionListAttach(TActionList* list) { FActionList = list; }
  void FActionListDetach() { FActionList = nullptr; }
  void Changed();
  std::wstring FCaption, FCategory;
  bool FChecked = false, FAutoCheck = false, FVisible = true, FEnabled = true;
  int FGroupIndex = 0;
  int FImageIndex = -1;
  TActionList* FActionList = nullptr;
  std::vector<TActionClient*> FClients;
};

using TActionListUpdateEvent = std::function<void(TComponent* sender, bool& handled)>;

class TActionList : public TComponent {
public:
  explicit TActionList(TComponent* owner);
  ~TActionList() override;

  int ActionCount() const { return static_cast<int>(FActions.size()); }
  TAction* Actions(int index) const { return FActions.at(index); }
  // Creates an action owned by the list's owner and placed in this list.
  TAction* AddAction(const std::wstring& name, const std::wstring& caption = L"",
                     const std::wstring& category = L"");
  void InsertAction(TAction* action);
  void RemoveAction(TAction* action);

  // The idle update: OnUpdate first; unless it reports the update handled, every
  // action's own OnUpdate.
  void UpdateActions();
  TActionListUpdateEvent OnUpdate;
  // The images the actions' image indices refer to.
  class TImageList* Images = nullptr;

private:
  std::vector<TAction*> FActions;
};
