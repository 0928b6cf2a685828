// TfrmSplash: the payload's JPEG on a borderless topmost form while the player starts.
#pragma once

#include "base/MemoryStream.h"
#include "framework/ExtCtrls.h"
#include "framework/Forms.h"

class TfrmSplash : public TForm {
public:
  explicit TfrmSplash(TComponent* owner);

  // Decodes the JPEG (raises EReadError when it cannot be decoded), sizes the form to
  // the picture, at most the screen in each dimension, and puts the picture, stretched,
  // into the image control.
  void LoadPicture(TMemoryStream& jpeg);
  // Shows it topmost and paints it at once.
  void FormShow();
  TImage* Image() const { return FImage; }

protected:
  void CreateParams(TCreateParams& params) override;

private:
  TImage* FImage;
};
