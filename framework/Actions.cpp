#include "framework/Actions.h"

#include <algorithm>

#include "framework/Forms.h"

TAction::TAction(TComponent* owner) : TComponent(owner) {}

TAction::~TAction() {
  if (FActionList) FActionList->RemoveAction(this);
  // Clients forget the action (they hold no ownership).
  for (TActionClient* c : std::vector<TActionClient*>(FClients)) c->ActionChanged(nullptr);
}

void TActionClient::LinkAction(TComponent& self, TAction*& link, TAction* action) {
  if (action == link) return;
  if (link) link->UnregisterClient(this);
  link = action;
  if (action) {
    action->RegisterClient(this);
    self.FreeNotification(action);
    ActionChanged(action);
  }
}

void TAction::RegisterClient(TActionClient* client) {
  if (std::find(FClients.begin(), FClients.end(), client) == FClients.end())
    FClients.push_back(client);
}

void TAction::UnregisterClient(TActionClient* client) {
  FClients.erase(std::remove(FClients.begin(), FClients.end(), client), FClients.end());
}

void TAction::Changed() {
  for (TActionClient* c : std::vector<TActionClient*>(FClients)) c->ActionChanged(this);
}

void TAction::SetCaption(const std::wstring& v) {
  if (v == FCaption) return;
  FCaption = v;
  Changed();
}

void TAction::SetChecked(bool v) {
  if (v == FChecked) return;
  FChecked = v;
  if (v && FGroupIndex > 0 && FActionList) {
    for (int i = 0; i < FActionList->ActionCount(); ++i) {
      TAction* other = FActionList->Actions(i);
      if (other != this && other->FGroupIndex == FGroupIndex && other->FChecked) {
        other->FChecked = false;
        other->Changed();
      }
    }
  }
  Changed();
}

void TAction::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  Changed();
}

void TAction::SetEnabled(bool v) {
  if (v == FEnabled) return;
  FEnabled = v;
  Changed();
}

void TAction::SetImageIndex(int v) {
  if (v == FImageIndex) return;
  FImageIndex = v;
  Changed();
}

void TAction::SetActionList(TActionList* list) {
  if (list == FActionList) return;
  if (FActionList) FActionList->RemoveAction(this);
  if (list) list->InsertAction(this);
}

bool TAction::Execute() {
  if (!FEnabled) return false;
  if (FAutoCheck && !(FGroupIndex > 0 && FChecked)) SetChecked(!FChecked);
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

bool TAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

TActionList::TActionList(TComponent* owner) : TComponent(owner) {
  if (Application) Application->RegisterActionList(this);
}

TActionList::~TActionList() {
  if (Application) Application->UnregisterActionList(this);
  for (TAction* a : FActions) a->FActionListDetach();
  FActions.clear();
}

TAction* TActionList::AddAction(const std::wstring& name, const std::wstring& caption,
                                const std::wstring& category) {
  auto* a = TComponent::Create<TAction>(Owner() ? Owner() : this);
  a->SetName(name);
  a->SetCaption(caption);
  a->SetCategory(category);
  InsertAction(a);
  return a;
}

void TActionList::InsertAction(TAction* action) {
  if (action->ActionList() == this) return;
  if (action->ActionList()) action->ActionList()->RemoveAction(action);
  FActions.push_back(action);
  action->FActionListAttach(this);
}

void TActionList::RemoveAction(TAction* action) {
  auto it = std::find(FActions.begin(), FActions.end(), action);
  if (it == FActions.end()) return;
  FActions.erase(it);
  action->FActionListDetach();
}

void TActionList::UpdateActions() {
  bool handled = false;
  if (OnUpdate) OnUpdate(this, handled);
  if (handled) return;
  for (TAction* a : std::vector<TAction*>(FActions)) a->Update();
}
