#include "player/PlayerWindow.h"

#include "base/HandleStream.h"
#include "base/ModuleFileName.h"
#include "base/StartupTrace.h"
#include "base/TextConversion.h"
#include "payload/PayloadReader.h"
#include "payload/SettingsFields.h"
#include "player/MappedMovie.h"
#include "player/PlayerState.h"
#include "player/WindowLayout.h"
#include "player/WindowPosition.h"

#include <shellapi.h>

namespace {

constexpr TColor kShadeColour = PanelColors::Shade;

std::string SettingsText(const uint8_t* field, size_t width) { return ReadSettingsText(field, width); }

template <typename T>
T* Make(TComponent* owner, TWinControl* parent, const wchar_t* name) {
  T* c = TComponent::Create<T>(owner);
  c->SetName(name);
  if (parent)
    c->SetParent(parent);
  return c;
}

}  // namespace

TfrmPlr::TfrmPlr(TComponent* owner) : TForm(owner) {
  SetName(L"frmPlr");
  SetCaption(kDefaultPlayerCaption);
  SetBorderStyle(TFormBorderStyle::bsSingle);
  SetKeyPreview(true);
  SetPosition(TPosition::poDefault);
  SetBounds(Left(), Top(), 650, 480);
  CreateControls();
  CreateActions();
  CreateMenus();
  SetMenu(mnMain);

  OnCreate = [this](TComponent*) { FormCreate(); };
  OnShow = [this](TComponent*) { FormShow(); };
  OnActivate = [this](TComponent*) { FormActivate(); };
  OnResize = [this](TComponent*) { FormResize(); };
  OnDestroy = [this](TComponent*) { FormDestroy(); };
  OnCloseQuery = [this](TComponent*, bool& canClose) { FormCloseQuery(canClose); };
  OnKeyPress = [this](TComponent*, wchar_t& key) { FormKeyPress(key); };
}

void TfrmPlr::CreateControls() {
  pnPlayer = Make<TPanel>(this, this, L"pnPlayer");
  pnPlayer->SetColor(clWhite);
  pnControls = Make<TPanel>(this, this, L"pnControls");
  pnControls->SetColor(PanelColors::Back);
  pnControls->SetHeight(ScaleForDpi(133));
  pnControls->SetAlign(TAlign::alBottom);
  pnPlayer->SetAlign(TAlign::alClient);

  plr = Make<TMoviePlayer>(this, pnPlayer, L"plr");
  plr->SetAlign(TAlign::alClient);
  plr->PutQuality(1);
  plr->PutScaleMode(0);
  plr->PutAlignMode(0);
  plr->PutBackgroundColor(-1);
  plr->PutLoop(VARIANT_TRUE);
  plr->PutWMode(L"Window");
  plr->PutMenu(VARIANT_TRUE);
  plr->PutScale(L"ShowAll");
  plr->PutDeviceFont(VARIANT_FALSE);
  plr->PutEmbedMovie(VARIANT_FALSE);
  plr->PutQuality2(L"High");
  plr->OnMouseDown = [this](TComponent*, TMouseButton, TShiftState, int, int) { plrMouseDown(); };

  imgLeftBottom = Make<TImage>(this, pnControls, L"imgLeftBottom");
  imgControlsBottom = Make<TImage>(this, pnControls, L"imgControlsBottom");
  imgSeparatorBottom = Make<TImage>(this, pnControls, L"imgSeparatorBottom");
  imgRightBottom = Make<TImage>(this, pnControls, L"imgRightBottom");
  for (TImage* img : {imgLeftBottom, imgControlsBottom, imgSeparatorBottom, imgRightBottom}) {
    img->SetStretch(true);
    img->OnMouseDown = [this](TComponent*, TMouseButton, TShiftState, int, int) { imgDetailsBottomMouseDown(); };
  }

  struct TButtonDesign {
    TPanelButton*& Button;
    const wchar_t* Name;
    const wchar_t* Caption;
    TGlyph Glyph;
  };
  const TButtonDesign buttons[] = {
      {btnRewind, L"btnRewind", L"Rewind", TGlyph::Rewind}, {btnBack, L"btnBack", L"Back", TGlyph::Back},
      {btnStop, L"btnStop", L"Stop", TGlyph::Stop},         {btnPlay, L"btnPlay", L"Play", TGlyph::Play},
      {btnPause, L"btnPause", L"Pause", TGlyph::Pause},     {btnForward, L"btnForward", L"Forward", TGlyph::Forward},
      {btnEnd, L"btnEnd", L"End", TGlyph::End},
  };
  for (const TButtonDesign& d : buttons) {
    d.Button = Make<TPanelButton>(this, pnControls, d.Name);
    // The caption is the window's text: what accessibility tools and tests read.
    d.Button->SetCaption(d.Caption);
    d.Button->SetGlyph(d.Glyph);
    d.Button->SetBounds(0, 0, ScaleForDpi(32), ScaleForDpi(32));
  }
  btnPlay->SetPrimary(true);
  btnPause->SetPrimary(true);

  ProgressSlider = Make<TPanelSlider>(this, pnControls, L"ProgressSlider");
  ProgressSlider->OnChange = [this](TComponent*) { ProgressSliderChange(); };
  zoom_slider = Make<TPanelSlider>(this, pnControls, L"zoom_slider");
  zoom_slider->SetColor(PanelColors::Right);
  zoom_slider->SetRange(0, 300);
  zoom_slider->SetLargeChange(20);

  image = Make<TLayeredImage>(this, pnControls, L"image");
  image->SetColor(kShadeColour);
  image->SetBounds(0, 0, ScaleForDpi(115), ScaleForDpi(65));
  image->OnMouseDown = [this](TComponent*, TMouseButton b, TShiftState, int x, int y) { imageMouseDown(b, x, y); };
  image->OnMouseMove = [this](TComponent*, TShiftState, int x, int y) { imageMouseMove(x, y); };
  image->OnMouseUp = [this](TComponent*, TMouseButton, TShiftState, int, int) { imageMouseUp(); };

  lblMovieName = Make<TFadingLabel>(this, pnControls, L"lblMovieName");
  TFont font = lblMovieName->Font();
  font.SetName(L"Segoe UI");
  font.SetHeight(ScaleForDpi(13));
  font.SetStyle(fsBold);
  font.SetColor(clWhite);
  lblMovieName->SetFont(font);
  lblMovieName->SetCaption(kDefaultMovieLabel);

  btnSoundOn = Make<TPanelButton>(this, pnControls, L"btnSoundOn");
  btnSoundOn->SetCaption(L"Sound on");
  btnSoundOn->SetGlyph(TGlyph::SoundOn);
  btnSoundOff = Make<TPanelButton>(this, pnControls, L"btnSoundOff");
  btnSoundOff->SetCaption(L"Sound off");
  btnSoundOff->SetGlyph(TGlyph::SoundOff);
  for (TPanelButton* b : {btnSoundOn, btnSoundOff}) {
    b->SetColor(PanelColors::Right);
    b->SetBounds(0, 0, ScaleForDpi(24), ScaleForDpi(20));
  }
  btnSoundOff->Hide();

  tmrRefresher = TComponent::Create<TTimer>(this);
  tmrRefresher->SetName(L"tmrRefresher");
  tmrRefresher->SetEnabled(false);
  tmrRefresher->SetInterval(333);
  tmrRefresher->OnTimer = [this](TComponent*) { tmrRefresherTimer(); };

  ImageList16 = TComponent::Create<TImageList>(this, 16, 16);
  ImageList16->SetName(L"ImageList16");
  FillThumbnailImages(*ImageList16);
  ttControls.OnClick = [this](int tag) { ttControlsThumbnailClick(tag); };
}

void TfrmPlr::FormCreate() {
  const TPlayerSettings& s = PlayerSettings;
  // 1.
  FFulScreen = false;
  // 2. Every control the window owns takes the payload's cursor choice.
  SetCursor(UseCustomCursor);
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* control = dynamic_cast<TControl*>(Components(i)))
      control->SetCursor(UseCustomCursor);
  StartupMark("player: form created");
  // 3. The movie block, from the executable (shared: it is running). Mapped, it goes to
  // the component in pieces from where it lies, so its first frame shows while a large
  // movie is still going in; read into memory where the file cannot be mapped.
  if (std::shared_ptr<TMappedMovie> mapped = TMappedMovie::Open(ModuleFileName())) {
    const uint8_t* data = mapped->Data();
    const size_t size = mapped->Size();
    plr->LoadInPieces(std::move(mapped), data, size);  // the result is not examined
    plr->Rewind();
  } else {
    TFileStream exe(ModuleFileName(), fmOpenRead | fmShareDenyNone);
    if (std::unique_ptr<TMemoryStream> movie = ReadMovieBlock(exe)) {
      movie->Seek(0, TSeekOrigin::soBeginning);
      LoadMovie(*movie);
    }
  }
  StartupMark("player: movie handed over");
  // 4.
  if (const std::string title = SettingsText(s.TitleText, sizeof s.TitleText); !title.empty()) {
    const std::wstring caption = MultiByteToWide(title, kAnsiCodePage);
    SetCaption(caption);
    Application->SetTitle(caption);
  }
  // 5. The same object as start-up's: page-file backed, 1024 bytes, named after the
  // executable's file name. Its result is not examined.
  if (s.SingleInstance) {
    const std::wstring path = ModuleFileName();
    const auto slash = path.find_last_of(L"\\/");
    const std::wstring name = path.substr(slash == std::wstring::npos ? 0 : slash + 1);
    FInstanceMapping.Reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1024, name.c_str()));
  }
  // 6.-8.
  if (s.TrayIcon)
    CreateTrayIcon();
  plr->SetKeybInteract(s.AllowKeyboard != 0);
  plr->SetMouseInteract(s.AllowMouse != 0);
  pnControls->SetVisible(s.ShowControls != 0);
  // 9. The preview's layers: the selection's frame under the shade with its hole.
  SelectionLayer = image->AddLayer();
  ShadeLayer = image->AddLayer();
  ShadeLayer->Bitmap().Clear(ColorToArgb(kShadeColour));
  ShadeLayer->SetOpacity(192);
  // 10.-11.
  SetMenu(s.ShowMainMenu ? mnMain : nullptr);
  if (s.ShowPopupMenu) {
    plr->SetPopupMenu(mnPopup);
    pnControls->SetPopupMenu(mnPopup);
  }
  // 12.
  actMuteSound->SetChecked(false);
  actLoop->SetChecked(s.LoopMovie != 0);
  actPlay->SetChecked(s.AutoPlay != 0);
  // 13. The mask hides commands from the menus; Stop goes with Play.
  const uint16_t mask = s.CommandMask;
  const std::pair<TAction*, TMaskedCommand> masked[] = {
      {actZoomIn, TMaskedCommand::ZoomIn},   {actZoomOut, TMaskedCommand::ZoomOut},
      {actZoomAll, TMaskedCommand::ZoomAll}, {actPlay, TMaskedCommand::Play},
      {actLoop, TMaskedCommand::Loop},       {actRewind, TMaskedCommand::Rewind},
      {actForward, TMaskedCommand::Forward}, {actBack, TMaskedCommand::Back},
      {actEnd, TMaskedCommand::End},         {actPrint, TMaskedCommand::Print},
      {actMuteSound, TMaskedCommand::MuteSound}, {actClose, TMaskedCommand::Close},
      {actAbout, TMaskedCommand::About},     {actFileInfo, TMaskedCommand::FileInfo},
  };
  for (const auto& [action, command] : masked)
    action->SetVisible(CommandVisible(mask, command));
  actStop->SetVisible(actPlay->Visible());
  const bool quality = CommandVisible(mask, TMaskedCommand::QualityMenu);
  mnQuality->SetVisible(quality);
  mnPopupQuality->SetVisible(quality);
  // 14. The panel's buttons stay usable whatever the mask says.
  for (TPanelButton* b : {btnPlay, btnPause, btnStop, btnForward, btnBack, btnRewind, btnEnd, btnSoundOn})
    b->Show();
  // 15. A top-level entry shows only with an enabled, visible item (separators do not count).
  for (TMenuItem* top : {mnFile, mnView, mnControl, mnHelp}) {
    top->SetVisible(false);
    for (int i = 0; i < top->Count(); ++i)
      if (top->Items(i)->Enabled() && top->Items(i)->Visible()) {
        top->SetVisible(true);
        break;
      }
  }
  // 16.
  SetScreenSnap(s.ScreenSnapOn != 0);
  SetSnapBuffer(s.SnapDistance);
  // 17.
  HWND h = Handle();
  const auto style = static_cast<uint32_t>(GetWindowLongW(h, GWL_STYLE));
  const uint32_t framed = ApplyFrameStyle(style, s.SizeableFrame != 0, s.CaptionStyle);
  // The same style keeps the frame it has: recomputing it would only resize and
  // re-lay out every child once more before the first paint.
  if (framed != style) {
    SetWindowLongW(h, GWL_STYLE, static_cast<LONG>(framed));
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // 18.-20.
  ApplyWindowLayout();
  OrigRect = {0, 0, plr->MovieWidth() * 20, plr->MovieHeight() * 20};
  MovieRect = OrigRect;
  bmp = std::make_unique<TBitmap32>();
  StartupMark("player: window laid out");
  // 21.
  ProgressSlider->OnChange = nullptr;
  try {
    ProgressSlider->SetMax(plr->GetTotalFrames() - 1);
  } catch (...) {
    ProgressSlider->OnChange = [this](TComponent*) { ProgressSliderChange(); };
    throw;
  }
  ProgressSlider->OnChange = [this](TComponent*) { ProgressSliderChange(); };
  // 22.-25.
  plr->Rewind();
  if (const std::string label = SettingsText(s.MovieLabel, sizeof s.MovieLabel); !label.empty())
    lblMovieName->SetCaption(MultiByteToWide(label, kAnsiCodePage));
  plr->PutLoop(actLoop->Checked() ? VARIANT_TRUE : VARIANT_FALSE);
  if (actPlay->Checked())
    plr->Play();
  tmrRefresher->SetEnabled(true);
}

void TfrmPlr::LoadMovie(TStream& stream) {
  plr->Load(stream, false);  // the result is not examined
  plr->Rewind();
}

void TfrmPlr::CreateTrayIcon() {
  const TPlayerSettings& s = PlayerSettings;
  std::string tip = SettingsText(s.TrayTip, sizeof s.TrayTip);
  if (tip.empty())
    tip = WideToMultiByte(Application->Title(), kAnsiCodePage);
  FIconData = MakeTrayIconData(Handle(), Application->Icon(), tip, s.TrayBalloon != 0,
                               SettingsText(s.BalloonTitle, sizeof s.BalloonTitle),
                               SettingsText(s.BalloonText, sizeof s.BalloonText));
  FTrayAdded = AddTrayIcon(FIconData);
}

void TfrmPlr::ApplyWindowLayout() {
  const TPlayerSettings& s = PlayerSettings;
  APPBARDATA bar{};
  bar.cbSize = sizeof bar;
  const int taskbar = SHAppBarMessage(ABM_GETTASKBARPOS, &bar) ? bar.rc.bottom - bar.rc.top : 0;
  TLayoutMetrics m;
  m.CXFrame = GetSystemMetrics(SM_CXFRAME);
  m.CYFrame = GetSystemMetrics(SM_CYFRAME);
  m.CXDlgFrame = GetSystemMetrics(SM_CXDLGFRAME);
  m.CYDlgFrame = GetSystemMetrics(SM_CYDLGFRAME);
  m.CXBorder = GetSystemMetrics(SM_CXBORDER);
  m.CYBorder = GetSystemMetrics(SM_CYBORDER);
  m.CYCaption = GetSystemMetrics(SM_CYCAPTION);
  m.CYMenu = GetSystemMetrics(SM_CYMENU);
  m.ScreenWidth = Screen->Width();
  m.ScreenHeight = Screen->Height();
  m.TaskbarHeight = taskbar;

  TLayoutInput in;
  in.Settings = &s;
  in.MovieWidth = MovieSize.width;
  in.MovieHeight = MovieSize.height;
  in.ControlsVisible = pnControls->Visible();
  in.ControlsHeight = pnControls->Height();
  in.ControlsMinWidth = ScaleForDpi(650);
  in.Left = Left();
  in.Top = Top();
  in.Width = Width();
  in.Height = Height();
  if (s.RememberPosition)
    in.StoredPosition = LoadWindowPosition({-1, -1});
  const TWindowLayout layout = ComputeWindowLayout(in, m);

  SetConstraints({layout.MinWidth, layout.MinHeight, 0, 0});
  if (layout.PlayerMinSize) {
    FPlayerMinWidth = layout.PlayerMinSize->first;
    FPlayerMinHeight = layout.PlayerMinSize->second;
  }
  if (layout.NoBorder)
    SetBorderStyle(TFormBorderStyle::bsNone);
  SetBounds(layout.Left, layout.Top, layout.Width, layout.Height);
  if (layout.Show != TLayoutShow::Normal)
    SetWindowState(TWindowState::wsMaximized);
  if (layout.Show == TLayoutShow::FullScreen)
    FFulScreen = true;
}

void TfrmPlr::FormShow() {
  if (PlayerSettings.HideTaskbarButton && Application->Handle())
    ShowWindow(Application->Handle(), SW_HIDE);  // the taskbar button goes with it
  const int images[TThumbnailToolbar::kButtonCount] = {22, 14, 23, 20};
  if (!ttControls.Added())
    ttControls.Attach(Application->MainFormOnTaskBar() ? Handle() : Application->Handle(), ImageList16, images);
  LayoutPanel();
}

void TfrmPlr::FormActivate() {
  if (PlayerSettings.StayOnTop)
    SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
}

void TfrmPlr::FormResize() {
  if (pnControls->Visible() && pnPlayer->Height() <= FPlayerMinHeight)
    pnPlayer->SetHeight(FPlayerMinHeight);
  if (bmp)
    bmp->SetSize(plr->Width(), plr->Height());
  LayoutPanel();
}

void TfrmPlr::LayoutPanel() {
  if (!pnControls->Visible())
    return;
  const int w = pnControls->Width(), h = pnControls->Height();
  const int edge = ScaleForDpi(13), right = ScaleForDpi(156);
  const int controlsLeft = edge, controlsWidth = std::max(0, w - 2 * edge - right);
  const auto place = [](TImage* img, TPanelPart part, int l, int width, int height) {
    if (img->Left() != l || img->Width() != width || img->Height() != height || img->Picture().Empty()) {
      img->SetBounds(l, 0, width, height);
      PaintPanelPart(img->Picture(), part, width, height);
      img->PictureChanged();
    }
  };
  place(imgLeftBottom, TPanelPart::Left, 0, edge, h);
  place(imgControlsBottom, TPanelPart::Controls, controlsLeft, controlsWidth, h);
  place(imgSeparatorBottom, TPanelPart::Separator, controlsLeft + controlsWidth, edge, h);
  place(imgRightBottom, TPanelPart::Right, w - right, right, h);

  const int pad = ScaleForDpi(6);
  lblMovieName->SetBounds(controlsLeft + pad, ScaleForDpi(10), std::max(0, controlsWidth - 2 * pad), ScaleForDpi(22));
  ProgressSlider->SetBounds(controlsLeft + pad, ScaleForDpi(42), std::max(0, controlsWidth - 2 * pad),
                            ScaleForDpi(20));
  // The button row is centred on the stretched image, in design pixels.
  const auto lefts = TransportButtonLefts(UnscaleForDpi(imgControlsBottom->Left()),
                                          UnscaleForDpi(imgControlsBottom->Width()));
  TPanelButton* row[] = {btnRewind, btnBack, btnStop, btnPause, btnForward, btnEnd};
  const int top = ScaleForDpi(80), size = ScaleForDpi(32);
  for (size_t i = 0; i < 6; ++i)
    row[i]->SetBounds(ScaleForDpi(lefts[i]), top, size, size);
  btnPlay->SetBounds(btnPause->Left(), top, size, size);

  const int rightLeft = w - right;
  image->SetBounds(rightLeft + (right - ScaleForDpi(115)) / 2, ScaleForDpi(32), ScaleForDpi(115), ScaleForDpi(65));
  zoom_slider->SetBounds(image->Left(), ScaleForDpi(104), image->Width(), ScaleForDpi(20));
  for (TPanelButton* b : {btnSoundOn, btnSoundOff})
    b->SetBounds(w - ScaleForDpi(24) - ScaleForDpi(6), ScaleForDpi(6), ScaleForDpi(24), ScaleForDpi(20));
  // The background parts lie under everything else on the panel.
  for (TImage* img : {imgRightBottom, imgSeparatorBottom, imgControlsBottom, imgLeftBottom})
    if (img->HandleAllocated())
      SetWindowPos(img->WindowHandle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TfrmPlr::FormDestroy() {
  StopMoveThread();
  ttControls.Detach();
  if (HandleAllocated())
    RemoveTrayIcon(WindowHandle());
  FTrayAdded = false;
  if (PlayerSettings.RememberPosition)
    SaveWindowPosition(Left(), Top());
  bmp.reset();
}

void TfrmPlr::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_NCHITTEST:
      TForm::Dispatch(m);
      // The uncovered client area moves the window like its caption.
      if (PlayerSettings.DragByClient && m.Result == HTCLIENT)
        m.Result = HTCAPTION;
      return;
    case WM_TRAYICON:
      TrayMessage(m.LParam);
      return;
  }
  TForm::Dispatch(m);
}
