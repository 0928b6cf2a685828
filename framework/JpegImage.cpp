/*
 * Decodes JPEG bytes through a chain of WIC objects: stream, decoder, first frame, and a converter
 * to the bitmap's pixel layout. Check turns a failed HRESULT into EInvalidGraphic, naming the
 * step. Pixels go into a local bitmap and reach FBitmap only at the end, so a decoding failure
 * leaves the previous picture in place. LoadFromStream reads the remaining bytes into memory and
 * joins the same path.
 */
#include "framework/JpegImage.h"

#include <objbase.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cstdio>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {
// COM for the duration of a decode, balanced whatever the thread had before.
class TComScope {
public:
  TComScope() : FHr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~TComScope() {
    // S_FALSE, meaning COM was already initialised, is a success too and needs its own
    // CoUninitialize. A failure such as a different apartment mode must not be balanced.
    if (SUCCEEDED(FHr)) CoUninitialize();
  }
  TComScope(const TComScope&) = delete;
  TComScope& operator=(const TComScope&) = delete;

private:
  HRESULT FHr;
};

void Check(HRESULT hr, const char* what) {
  if (FAILED(hr)) {
    char text[96];
    std::snprintf(text, sizeof text, "JPEG image: %s failed (0x%08lX)", what,
                  static_cast<unsigned long>(hr));
    throw EInvalidGraphic(text);
  }
}
}  // namespace

void TJPEGImage::LoadFromMemory(const void* data, size_t size) {
  if (!data || size == 0 || size > 0x7FFFFFFF) throw EInvalidGraphic("JPEG image: no data");
  // Declared before the ComPtrs so that it is destroyed after them; interfaces must be released
  // before COM is uninitialised.
  TComScope com;
  ComPtr<IWICImagingFactory> factory;
  Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                         IID_PPV_ARGS(&factory)),
        "creating the imaging factory");
  ComPtr<IWICStream> stream;
  Check(factory->CreateStream(&stream), "creating a stream");
  // The stream refers to the caller's bytes without copying them, so they must stay valid until
  // the decode ends.
  Check(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)),
                                     static_cast<DWORD>(size)),
        "reading the bytes");
  ComPtr<IWICBitmapDecoder> decoder;
  Check(factory->CreateDecoder(GUID_ContainerFormatJpeg, nullptr, &decoder), "creating a decoder");
  Check(decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand), "decoding");
  ComPtr<IWICBitmapFrameDecode> frame;
  Check(decoder->GetFrame(0, &frame), "reading the picture");
  ComPtr<IWICFormatConverter> converter;
  Check(factory->CreateFormatConverter(&converter), "creating a converter");
  // BGRA in byte order is a 0xAARRGGBB word on a little-endian machine, which is what TBitmap32
  // holds.
  Check(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                              nullptr, 0.0, WICBitmapPaletteTypeCustom),
        "converting");
  UINT w = 0, h = 0;
  Check(converter->GetSize(&w, &h), "reading the size");
  // The limit also keeps the buffer size below in 32 bits: 32767 * 32767 * 4 is 4294705156, just
  // under 2^32.
  if (w == 0 || h == 0 || w > 32767 || h > 32767) throw EInvalidGraphic("JPEG image: bad size");
  TBitmap32 bitmap(static_cast<int>(w), static_cast<int>(h));
  Check(converter->CopyPixels(nullptr, w * 4, w * h * 4, reinterpret_cast<BYTE*>(bitmap.Bits())),
        "copying the pixels");
  bitmap.SetAlpha(0xFF);
  FBitmap.Assign(bitmap);
}

void TJPEGImage::LoadFromStream(TStream& stream) {
  int64_t left = stream.Size() - stream.Position();
  // Tested before the cast, which would turn a negative remainder into a huge size.
  if (left <= 0) throw EInvalidGraphic("JPEG image: no data");
  std::vector<uint8_t> bytes(static_cast<size_t>(left));
  stream.ReadBuffer(bytes.data(), left);
  LoadFromMemory(bytes.data(), bytes.size());
}
