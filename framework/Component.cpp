#include "framework/Component.h"

#include <algorithm>
#include <cwctype>

namespace {
bool SameName(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towlower(x) == std::towlower(y);
         });
}
}  // namespace

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  FComponentState |= csDestroying;
  for (TComponent* other : FFreeNotifies) {
    auto& list = other->FFreeNotifies;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    other->Notification(this, true);
  }
  FFreeNotifies.clear();
  while (!FComponents.empty()) {
    TComponent* last = FComponents.back();
    FComponents.pop_back();
    last->FOwner = nullptr;
    Free(last);
  }
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::SetDesigning(bool on) {
  if (on)
    FComponentState |= csDesigning;
  else
    FComponentState &= ~csDesigning;
  for (TComponent* c : FComponents) c->SetDesigning(on);
}

TComponent* TComponent::FindComponent(const std::wstring& name) const {
  for (TComponent* c : FComponents)
    if (!name.empty() && SameName(c->FName, name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* child) {
  if (child->FOwner) child->FOwner->RemoveComponent(child);
  child->FOwner = this;
  FComponents.push_back(child);
}

void TComponent::RemoveComponent(TComponent* child) {
  auto it = std::find(FComponents.begin(), FComponents.end(), child);
  if (it != FComponents.end()) FComponents.erase(it);
  child->FOwner = nullptr;
}

void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  auto& theirs = component->FFreeNotifies;
  if (std::find(theirs.begin(), theirs.end(), this) == theirs.end()) theirs.push_back(this);
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end())
    FFreeNotifies.push_back(component);
}

void TComponent::Free(TComponent* component) {
  if (!component) return;
  component->FComponentState |= csDestroying;
  component->BeforeDestruction();
  delete component;
}

void TComponentDeleter::operator()(TComponent* c) const { TComponent::Free(c); }
