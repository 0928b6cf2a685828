// TfrmPlr: the player's main window. For now it takes its caption, application title
// and cursor from the settings; the movie and the control panel come with the host.
#pragma once

#include "framework/Forms.h"

class TfrmPlr : public TForm {
public:
  explicit TfrmPlr(TComponent* owner);
};

inline constexpr wchar_t kDefaultPlayerCaption[] = L"Zelkor Flash Player";
