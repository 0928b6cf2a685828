// Component tree: an owner frees what it owns, in reverse order of insertion.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TComponent;
using TNotifyEvent = std::function<void(TComponent* sender)>;

enum TComponentStateFlag : unsigned { csDesigning = 1, csDestroying = 2, csLoading = 4 };

class TComponent;
// Frees through TComponent::Free, so BeforeDestruction runs.
struct TComponentDeleter {
  void operator()(TComponent* c) const;
};
template <typename T>
using TComponentPtr = std::unique_ptr<T, TComponentDeleter>;

class TComponent {
public:
  explicit TComponent(TComponent* owner);
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  // Frees every owned component (last inserted first), then leaves the owner.
  virtual ~TComponent();

  TComponent* Owner() const { return FOwner; }
  const std::wstring& Name() const { return FName; }
  void SetName(const std::wstring& name) { FName = name; }
  int Tag() const { return FTag; }
  void SetTag(int tag) { FTag = tag; }

  unsigned ComponentState() const { return FComponentState; }
  bool Designing() const { return (FComponentState & csDesigning) != 0; }
  bool Destroying() const { return (FComponentState & csDestroying) != 0; }
  // The design state is always off at run time; tests switch it on.
  void SetDesigning(bool on);

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int index) const { return FComponents.at(index); }
  TComponent* FindComponent(const std::wstring& name) const;

  // Moves a component to another owner (nullptr: nobody frees it but its creator).
  void InsertComponent(TComponent* child);
  void RemoveComponent(TComponent* child);

  // Run right after the most derived constructor and right before the destructor,
  // while the whole object exists (virtual calls reach the most derived class).
  virtual void AfterConstruction() {}
  virtual void BeforeDestruction() {}

  // Creates a component that its owner frees; the one place where ownership passes
  // from a smart pointer to the tree.
  template <typename T, typename... Args>
  static T* Create(TComponent* owner, Args&&... args) {
    auto object = std::make_unique<T>(owner, std::forward<Args>(args)...);
    if (owner) {
      T* raw = object.release();  // the owner frees it from now on
      raw->AfterConstruction();
      return raw;
    }
    object->AfterConstruction();
    return object.release();  // an unowned one: MakeComponent wraps it at once
  }
  // Frees a component the way its owner would.
  static void Free(TComponent* component);

  // Links this component and 'component' both ways, so that whichever is freed first
  // tells the other (Notification) and the other can forget it.
  void FreeNotification(TComponent* component);

protected:
  // Told when a component this one refers to is going away, so the reference can be
  // cleared (menus of controls, actions of menu items).
  virtual void Notification(TComponent* component, bool removing) {}

private:
  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
  std::wstring FName;
  int FTag = 0;
  unsigned FComponentState = 0;
  std::vector<TComponent*> FFreeNotifies;  // who asked to hear of this one's end
};

// A component without an owner, freed when the pointer goes.
template <typename T, typename... Args>
TComponentPtr<T> MakeComponent(Args&&... args) {
  return TComponentPtr<T>(TComponent::Create<T>(nullptr, std::forward<Args>(args)...));
}
