#include <gtest/gtest.h>

#include <objbase.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <vector>

#include "base/MemoryStream.h"
#include "framework/JpegImage.h"

using Microsoft::WRL::ComPtr;

namespace {

// Writes a JPEG with WIC's encoder: the left half red, the right half blue.
std::vector<uint8_t> MakeJpeg(UINT w, UINT h) {
  ComPtr<IWICImagingFactory> factory;
  EXPECT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_PPV_ARGS(&factory)));
  ComPtr<IStream> out;
  EXPECT_HRESULT_SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &out));
  ComPtr<IWICBitmapEncoder> encoder;
  EXPECT_HRESULT_SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder));
  EXPECT_HRESULT_SUCCEEDED(encoder->Initialize(out.Get(), WICBitmapEncoderNoCache));
  ComPtr<IWICBitmapFrameEncode> frame;
  EXPECT_HRESULT_SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr));
  EXPECT_HRESULT_SUCCEEDED(frame->Initialize(nullptr));
  EXPECT_HRESULT_SUCCEEDED(frame->SetSize(w, h));
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  EXPECT_HRESULT_SUCCEEDED(frame->SetPixelFormat(&format));
  EXPECT_TRUE(IsEqualGUID(format, GUID_WICPixelFormat24bppBGR));
  UINT stride = (w * 3 + 3) & ~3u;
  std::vector<BYTE> pixels(stride * h);
  for (UINT y = 0; y < h; ++y)
    for (UINT x = 0; x < w; ++x) {
      BYTE* p = &pixels[y * stride + x * 3];
      bool left = x < w / 2;
      p[0] = left ? 0 : 255;  // blue
      p[1] = 0;
      p[2] = left ? 255 : 0;  // red
    }
  EXPECT_HRESULT_SUCCEEDED(frame->WritePixels(h, stride, static_cast<UINT>(pixels.size()), pixels.data()));
  EXPECT_HRESULT_SUCCEEDED(frame->Commit());
  EXPECT_HRESULT_SUCCEEDED(encoder->Commit());
  HGLOBAL mem = nullptr;
  GetHGlobalFromStream(out.Get(), &mem);
  STATSTG st{};
  out->Stat(&st, STATFLAG_NONAME);
  auto* bytes = static_cast<uint8_t*>(GlobalLock(mem));
  std::vector<uint8_t> result(bytes, bytes + st.cbSize.QuadPart);
  GlobalUnlock(mem);
  return result;
}

struct Jpeg : testing::Test {
  void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(Jpeg, DecodesIntoATopDownOpaqueBitmap) {
  std::vector<uint8_t> bytes = MakeJpeg(64, 48);
  ASSERT_GT(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);
  TJPEGImage jpeg;
  jpeg.LoadFromMemory(bytes.data(), bytes.size());
  EXPECT_EQ(jpeg.Width(), 64);
  EXPECT_EQ(jpeg.Height(), 48);
  auto similar = [](uint32_t px, int r, int g, int b) {
    return std::abs(int((px >> 16) & 0xFF) - r) < 40 && std::abs(int((px >> 8) & 0xFF) - g) < 40 &&
           std::abs(int(px & 0xFF) - b) < 40;
  };
  const TBitmap32& bmp = jpeg.Bitmap();
  EXPECT_TRUE(similar(bmp.Pixel(4, 4), 255, 0, 0)) << std::hex << bmp.Pixel(4, 4);
  EXPECT_TRUE(similar(bmp.Pixel(60, 44), 0, 0, 255)) << std::hex << bmp.Pixel(60, 44);
  EXPECT_EQ(bmp.Pixel(4, 4) >> 24, 0xFFu);
}

TEST_F(Jpeg, LoadsFromAStreamPosition) {
  std::vector<uint8_t> bytes = MakeJpeg(20, 10);
  TMemoryStream stream;
  stream.WriteBuffer("junk", 4);
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(4);
  TJPEGImage jpeg;
  jpeg.LoadFromStream(stream);
  EXPECT_EQ(jpeg.Width(), 20);
  EXPECT_EQ(jpeg.Height(), 10);
}

TEST_F(Jpeg, RefusesWhatIsNotAJpeg) {
  std::vector<uint8_t> truncated = MakeJpeg(20, 10);
  truncated.resize(20);
  const std::vector<uint8_t> cases[] = {
      {}, {'G', 'I', 'F', '8', '9', 'a', 0, 0}, truncated};
  for (const auto& bytes : cases) {
    TJPEGImage jpeg;
    EXPECT_THROW(jpeg.LoadFromMemory(bytes.data(), bytes.size()), EInvalidGraphic) << bytes.size();
    EXPECT_TRUE(jpeg.Empty());
  }
}

}  // namespace
