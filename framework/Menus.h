// Menus: a tree of items over a native menu handle rebuilt when an item changes.
// Items may follow an action. The main menu takes part in OLE menu merging.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "framework/Actions.h"
#include "framework/Component.h"

class TMenu;

class TMenuItem : public TComponent, public TActionClient {
public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;

  // "-" makes a separator, which counts as a disabled item.
  const std::wstring& Caption() const { return FCaption; }
  void SetCaption(const std::wstring& v);
  bool IsSeparator() const { return FCaption == L"-"; }
  bool Checked() const { return FChecked; }
  void SetChecked(bool v);
  bool Enabled() const { return FEnabled && !IsSeparator(); }
  void SetEnabled(bool v);
  bool Visible() const { return FVisible; }
  void SetVisible(bool v);
  bool RadioItem() const { return FRadioItem; }
  void SetRadioItem(bool v);
  // The OLE menu group of a top-level item (0 File, 2 Container, 4 Window ...).
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int v) { FGroupIndex = v; }
  int ImageIndex() const { return FImageIndex; }

  TAction* Action() const { return FAction; }
  // The item takes the action's caption, tick, enabled, visible and image; a
  // click executes the action.
  void SetAction(TAction* action);
  void ActionChanged(TAction* action) override;

  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Items(int index) const { return FItems.at(index); }
  TMenuItem* Parent() const { return FParent; }
  // Creates a child item (owned by this item) at the end.
  TMenuItem* Add(const std::wstring& caption, TAction* action = nullptr);
  TMenuItem* AddSeparator() { return Add(L"-"); }
  void Remove(TMenuItem* item);

  WORD Command() const { return FCommand; }
  // The submenu handle of an item with children (valid after the menu was built).
  HMENU SubMenuHandle() const { return FSubMenu; }
  virtual void Click();
  TNotifyEvent OnClick;

  static TMenuItem* FindByCommand(WORD command);

protected:
  void Notification(TComponent* component, bool removing) override;

private:
  friend class TMenu;
  void Changed();
  TMenu* RootMenu() const;
  void Build(HMENU into);

  std::wstring FCaption;
  bool FChecked = false, FEnabled = true, FVisible = true, FRadioItem = false;
  int FGroupIndex = 0;
  int FImageIndex = -1;
  TAction* FAction = nullptr;
  std::vector<TMenuItem*> FItems;
  TMenuItem* FParent = nullptr;
  TMenu* FMenu = nullptr;  // set on the root item only
  WORD FCommand = 0;
  HMENU FSubMenu = nullptr;
};

class TMenu : public TComponent {
public:
  TMenu(TComponent* owner, bool popup);
  ~TMenu() override;
  TMenuItem* Items() const { return FItems; }
  HMENU Handle();
  // Rebuilds the native menu from the items (done automatically on changes).
  void Rebuild();

protected:
  virtual void MenuChanged() {}
  HMENU FHandle = nullptr;

private:
  friend class TMenuItem;
  TMenuItem* FItems;
  bool FPopup;
  bool FUpdating = false;
};

class TMainMenu : public TMenu {
public:
  explicit TMainMenu(TComponent* owner);
  // The form window showing this menu bar (redrawn after changes).
  void SetWindow(HWND window) { FWindow = window; }
  HWND Window() const { return FWindow; }
  // Appends the popups of the visible top-level items of groups 0, 2 and 4 to a
  // shared menu and fills widths[0], [2], [4] with their counts.
  void PopulateOle2Menu(HMENU shared, LONG widths[6]);
  // Shows a shared menu handle in the form's menu bar; null restores this menu.
  void SetOle2MenuHandle(HMENU shared);

protected:
  void MenuChanged() override;

private:
  HWND FWindow = nullptr;
};

class TPopupMenu : public TMenu {
public:
  explicit TPopupMenu(TComponent* owner);
  // Shows the menu at a screen point and runs the chosen item.
  virtual void Popup(int x, int y);
  TComponent* PopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent* c) { FPopupComponent = c; }
  TNotifyEvent OnPopup;
  // The item chosen by the last Popup, or null.
  TMenuItem* LastChosen() const { return FLastChosen; }

private:
  TComponent* FPopupComponent = nullptr;
  TMenuItem* FLastChosen = nullptr;
};
