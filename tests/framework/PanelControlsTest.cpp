#include <gtest/gtest.h>

#include "framework/Actions.h"
#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/ImageList.h"
#include "framework/LayeredImage.h"
#include "framework/PanelButtons.h"
#include "tests/framework/MessageRecorder.h"

namespace {

struct Panel : testing::Test {
  TComponentPtr<TForm> Form = MakeComponent<TForm>();
  void SetUp() override {
    Form->SetBounds(50, 50, 400, 300);
    Form->Show();
  }
  // Paints a control into a bitmap through its own WM_PAINT with a DC in wParam.
  static void Capture(TWinControl* c, TBitmap32& into) {
    into.SetSize(c->Width(), c->Height());
    SendMessageW(c->Handle(), WM_PAINT, reinterpret_cast<WPARAM>(into.Canvas()), 0);
    GdiFlush();
  }
  static uint32_t Rgb(uint32_t px) { return px & 0xFFFFFF; }
};

TEST_F(Panel, ImageDrawsIntoItsDestRect) {
  auto* image = TComponent::Create<TImage>(Form.get());
  image->SetParent(Form.get());
  image->SetBounds(0, 0, 115, 65);
  image->SetColor(0x00FF00);  // green background, COLORREF
  image->Picture().SetSize(40, 30);
  image->Picture().Clear(0xFFFF0000);  // red
  image->SetStretch(true);
  image->SetProportional(true);
  image->SetCenter(true);
  TIntRect d = image->DestRect();
  EXPECT_EQ(d, PictureDestRect(40, 30, 115, 65, true, true, true));
  TBitmap32 shot;
  Capture(image, shot);
  EXPECT_EQ(Rgb(shot.Pixel(d.Left + 2, d.Top + 2)), 0xFF0000u);
  EXPECT_EQ(Rgb(shot.Pixel(d.Left - 2, 30)), 0x00FF00u);
  EXPECT_EQ(Rgb(shot.Pixel(d.Right + 1, 30)), 0x00FF00u);
}

TEST_F(Panel, LayersBlendWithPixelAlphaAndLayerOpacity) {
  auto* preview = TComponent::Create<TLayeredImage>(Form.get());
  preview->SetParent(Form.get());
  preview->SetBounds(0, 0, 115, 65);
  preview->SetColor(RGB(145, 131, 111));
  preview->Bitmap().SetSize(200, 100);
  preview->Bitmap().Clear(0xFFFFFFFF);
  TIntRect shown = preview->BitmapRect();
  EXPECT_EQ(shown, (TIntRect{0, 4, 115, 61}));

  TBitmapLayer* selection = preview->AddLayer();
  TBitmapLayer* shade = preview->AddLayer();
  selection->Bitmap().SetSize(20, 10);
  selection->Bitmap().Clear(0);
  selection->Bitmap().FrameRect({0, 0, 20, 10}, 0xFFFFFFFF);
  selection->SetLocation({30, 20, 50, 30});
  shade->Bitmap().SetSize(shown.Width(), shown.Height());
  shade->Bitmap().Clear(MakeArgb(255, 145, 131, 111));
  shade->Bitmap().FillRect({30 - shown.Left, 20 - shown.Top, 50 - shown.Left, 30 - shown.Top}, 0);
  shade->SetLocation(shown);
  shade->SetOpacity(192);

  TBitmap32 frame;
  preview->Compose(frame);
  struct Probe {
    int x, y;
    uint32_t rgb;
  } probes[] = {
      {5, 10, 0xACA293},   // picture under the shade: (172, 162, 147)
      {40, 25, 0xFFFFFF},  // inside the hole: the picture itself
      {30, 25, 0xFFFFFF},  // the selection's frame shows through the hole
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(Rgb(frame.Pixel(p.x, p.y)), p.rgb) << p.x << "," << p.y << " " << std::hex
                                                  << frame.Pixel(p.x, p.y);
  }
  // The letterbox band above the picture keeps the background colour, unshaded.
  EXPECT_EQ(Rgb(frame.Pixel(5, 1)), 0x91836Fu);
  EXPECT_TRUE(selection->HitTest(35, 25));
  EXPECT_FALSE(selection->HitTest(50, 25));
}

TEST_F(Panel, SliderClampsNotifiesAndStepsByLargeChange) {
  auto* slider = TComponent::Create<TSlider>(Form.get());
  slider->SetParent(Form.get());
  slider->SetBounds(0, 0, 311, 20);
  slider->SetRange(0, 300);
  slider->SetLargeChange(20);
  std::vector<int> changes;
  slider->OnChange = [&](TComponent*) { changes.push_back(slider->Position()); };
  slider->SetPosition(40);
  slider->SetPosition(40);   // no change, no notice
  slider->SetPosition(999);  // clamped
  auto handler = slider->OnChange;
  slider->OnChange = nullptr;  // detached: silent
  slider->SetPosition(100);
  slider->OnChange = handler;
  EXPECT_EQ(changes, (std::vector<int>{40, 300}));
  // A press right of the thumb moves one large step towards it.
  SendMessageW(slider->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 10));
  SendMessageW(slider->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(300, 10));
  EXPECT_EQ(slider->Position(), 120);
  // Dragging the thumb follows the pointer: x = thumb centre at position 200.
  int thumb = slider->ThumbLeft(120) + 3;
  SendMessageW(slider->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(thumb, 10));
  SendMessageW(slider->Handle(), WM_MOUSEMOVE, MK_LBUTTON,
               MAKELPARAM(slider->ThumbLeft(200) + TSlider::kThumbWidth / 2, 10));
  SendMessageW(slider->Handle(), WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(slider->Position(), 200);
  slider->SetRange(0, 50);
  EXPECT_EQ(slider->Position(), 50);
}

TEST_F(Panel, ImageButtonFollowsAndExecutesItsAction) {
  auto* list = TComponent::Create<TActionList>(Form.get());
  TAction* play = list->AddAction(L"actPlay", L"Play");
  play->SetAutoCheck(true);
  int runs = 0;
  play->OnExecute = [&](TComponent*) { ++runs; };
  auto* button = TComponent::Create<TImageButton>(Form.get());
  button->SetParent(Form.get());
  button->SetAction(play);
  HWND h = button->Handle();
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(button->State(), TButtonState::bsPressed);
  SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_NE(button->State(), TButtonState::bsPressed);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(play->Checked());
  play->SetEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(h));
  play->SetEnabled(true);
  play->SetVisible(false);  // the panel decides: the button stays visible
  EXPECT_TRUE(button->Visible());
  play->SetImageIndex(3);
  EXPECT_EQ(button->ImageIndex(), 3);
}

TEST_F(Panel, ImageListHoldsSixteenPixelImages) {
  auto* images = TComponent::Create<TImageList>(Form.get());
  TBitmap32 glyph(16, 16);
  glyph.Clear(0xFF0000FF);
  EXPECT_EQ(images->Add(glyph), 0);
  EXPECT_EQ(images->Add(glyph), 1);
  EXPECT_EQ(images->Count(), 2);
  HICON icon = images->GetIcon(1);
  EXPECT_NE(icon, nullptr);
  DestroyIcon(icon);
  TBitmap32 wrong(24, 24);
  EXPECT_THROW(images->Add(wrong), std::invalid_argument);
}

TEST_F(Panel, FadingLabelRestartsOnEveryNewCaption) {
  auto* label = TComponent::Create<TFadingLabel>(Form.get());
  label->SetParent(Form.get());
  EXPECT_EQ(label->FadeLevel(), 255);
  label->SetFadeSteps(4);
  label->SetCaption(L"Created by Kavrin");
  std::vector<int> levels{label->FadeLevel()};
  for (int i = 0; i < 4; ++i) {
    label->StepFade();
    levels.push_back(label->FadeLevel());
  }
  EXPECT_EQ(levels, (std::vector<int>{0, 64, 128, 192, 255}));
  label->SetCaption(L"Created by Kavrin");  // same text: no new fade
  EXPECT_EQ(label->FadeLevel(), 255);
}

}  // namespace
