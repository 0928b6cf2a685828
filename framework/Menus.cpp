#include "framework/Menus.h"

#include <algorithm>
#include <map>

#include "framework/Forms.h"

namespace {
// Command numbers of all live items of the thread (menus are UI-thread objects).
// Made on first use; empty again once the last item is gone, before exit.
std::map<WORD, TMenuItem*>& CommandTable() {
  static std::map<WORD, TMenuItem*> table;
  return table;
}
WORD NextCommand = 0;

WORD AllocateCommand(TMenuItem* item) {
  auto& t = CommandTable();
  for (int tries = 0; tries < 0xEFFF; ++tries) {
    NextCommand = static_cast<WORD>(NextCommand % 0xEFFF + 1);  // 1 .. 0xEFFF
    if (!t.count(NextCommand)) {
      t[NextCommand] = item;
      return NextCommand;
    }
  }
  return 0;
}
}  // namespace

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) { FCommand = AllocateCommand(this); }

TMenuItem::~TMenuItem() {
  if (FAction) FAction->UnregisterClient(this);
  CommandTable().erase(FCommand);
  if (FParent) FParent->Remove(this);
  for (TMenuItem* child : FItems) child->FParent = nullptr;
}

TMenuItem* TMenuItem::FindByCommand(WORD command) {
  auto& t = CommandTable();
  auto it = t.find(command);
  return it == t.end() ? nullptr : it->second;
}

TMenu* TMenuItem::RootMenu() const {
  const TMenuItem* i = this;
  while (i->FParent) i = i->FParent;
  return i->FMenu;
}

void TMenuItem::Changed() {
  if (TMenu* m = RootMenu()) m->Rebuild();
}

void TMenuItem::SetCaption(const std::wstring& v) {
  if (v == FCaption) return;
  FCaption = v;
  Changed();
}
void TMenuItem::SetChecked(bool v) {
  if (v == FChecked) return;
  FChecked = v;
  Changed();
}
void TMenuItem::SetEnabled(bool v) {
  if (v == FEnabled) return;
  FEnabled = v;
  Changed();
}
void TMenuItem::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  Changed();
}
void TMenuItem::SetRadioItem(bool v) {
  FRadioItem = v;
  Changed();
}

void TMenuItem::SetAction(TAction* action) {
  LinkAction(*this, FAction, action);
}

void TMenuItem::ActionChanged(TAction* a) {
  if (!a) {
    FAction = nullptr;
    return;
  }
  FCaption = a->Caption();
  FChecked = a->Checked();
  FEnabled = a->Enabled();
  FVisible = a->Visible();
  FImageIndex = a->ImageIndex();
  FRadioItem = a->GroupIndex() > 0;
  Changed();
}

void TMenuItem::Notification(TComponent* component, bool removing) {
  if (removing && component == FAction) FAction = nullptr;
}

TMenuItem* TMenuItem::Add(const std::wstring& caption, TAction* action) {
  auto* item = TComponent::Create<TMenuItem>(this);
  item->FCaption = caption;
  item->FParent = this;
  FItems.push_back(item);
  if (action) item->SetAction(action);
  Changed();
  return item;
}

void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it == FItems.end()) return;
  FItems.erase(it);
  item->FParent = nullptr;
  Changed();
}

void TMenuItem::Click() {
  if (FAction) {
    FAction->Execute();
    return;
  }
  if (OnClick) OnClick(this);
}

// Appends this item's children to a native menu.
void TMenuItem::Build(HMENU into) {
  for (TMenuItem* item : FItems) {
    item->FSubMenu = nullptr;
    if (!item->FVisible) continue;
    MENUITEMINFOW mi{};
    mi.cbSize = sizeof(mi);
    mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
    if (item->IsSeparator()) {
      mi.fMask = MIIM_FTYPE | MIIM_ID;
      mi.fType = MFT_SEPARATOR;
    } else {
      mi.fType = item->FRadioItem ? MFT_RADIOCHECK : MFT_STRING;
      mi.fState = (item->FChecked ? MFS_CHECKED : 0) | (item->Enabled() ? 0 : MFS_DISABLED);
      mi.dwTypeData = const_cast<wchar_t*>(item->FCaption.c_str());
    }
    mi.wID = item->FCommand;
    if (!item->FItems.empty()) {
      item->FSubMenu = CreatePopupMenu();
      item->Build(item->FSubMenu);
      mi.fMask |= MIIM_SUBMENU;
      mi.hSubMenu = item->FSubMenu;
    }
    InsertMenuItemW(into, GetMenuItemCount(into), TRUE, &mi);
  }
}

TMenu::TMenu(TComponent* owner, bool popup) : TComponent(owner), FPopup(popup) {
  FItems = TComponent::Create<TMenuItem>(this);
  FItems->FMenu = this;
}

TMenu::~TMenu() {
  FItems->FMenu = nullptr;
  if (FHandle) DestroyMenu(FHandle);
}

HMENU TMenu::Handle() {
  if (!FHandle) {
    FHandle = FPopup ? CreatePopupMenu() : CreateMenu();
    Rebuild();
  }
  return FHandle;
}

void TMenu::Rebuild() {
  if (!FHandle || FUpdating || Destroying()) return;
  FUpdating = true;
  // Refill the same handle: a window showing it keeps showing it. Deleting an item
  // destroys its submenu.
  while (GetMenuItemCount(FHandle) > 0) DeleteMenu(FHandle, 0, MF_BYPOSITION);
  FItems->Build(FHandle);
  FUpdating = false;
  MenuChanged();
}

TMainMenu::TMainMenu(TComponent* owner) : TMenu(owner, false) {}

void TMainMenu::MenuChanged() {
  if (FWindow) DrawMenuBar(FWindow);
}

void TMainMenu::PopulateOle2Menu(HMENU shared, LONG widths[6]) {
  Handle();
  for (int group : {0, 2, 4}) {
    LONG count = 0;
    for (int i = 0; i < Items()->Count(); ++i) {
      TMenuItem* item = Items()->Items(i);
      if (!item->Visible() || item->GroupIndex() != group) continue;
      UINT flags = MF_STRING | (item->SubMenuHandle() ? MF_POPUP : 0) |
                   (item->Enabled() ? 0 : MF_GRAYED);
      UINT_PTR id = item->SubMenuHandle() ? reinterpret_cast<UINT_PTR>(item->SubMenuHandle())
                                          : item->Command();
      AppendMenuW(shared, flags, id, item->Caption().c_str());
      ++count;
    }
    widths[group] = count;
  }
}

void TMainMenu::SetOle2MenuHandle(HMENU shared) {
  if (!FWindow) return;
  if (auto* form = dynamic_cast<TForm*>(TWinControl::FromHandle(FWindow)))
    form->SetMenuHandle(shared);
  else
    ::SetMenu(FWindow, shared ? shared : Handle());
}

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner, true) {}

void TPopupMenu::Popup(int x, int y) {
  FLastChosen = nullptr;
  if (OnPopup) OnPopup(this);
  HWND owner = Application ? Application->Handle() : nullptr;
  if (auto* control = dynamic_cast<TControl*>(FPopupComponent))
    if (TForm* form = control->ParentForm(); form && form->HandleAllocated())
      owner = form->WindowHandle();
  // Without the foreground the menu would not close when clicked elsewhere.
  if (owner) SetForegroundWindow(owner);
  UINT cmd = TrackPopupMenu(Handle(), TPM_RETURNCMD | TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, 0,
                            owner, nullptr);
  if (owner) PostMessageW(owner, WM_NULL, 0, 0);
  if (cmd == 0) return;
  if (TMenuItem* item = TMenuItem::FindByCommand(static_cast<WORD>(cmd))) {
    FLastChosen = item;
    item->Click();
  }
}
