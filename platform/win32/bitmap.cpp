// Picture decoding through WIC: any format WIC reads, converted to straight
// BGRA. The size limits hold before any pixel memory is taken: from the PNG
// header for PNGs, from the decoder's announced frame size for the rest.
#include "platform/bitmap.h"

#include "platform/win32/winapi.h"

#include <objbase.h>
#include <wincodec.h>

namespace fw {

namespace {
template <typename T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p) p->Release();
  }
  T** operator&() { return &p; }
  T* operator->() const { return p; }
};

IWICImagingFactory* Factory() {
  // COM for this thread; S_FALSE (already initialised) is fine.
  static thread_local IWICImagingFactory* factory = [] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IWICImagingFactory* f = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&f))))
      return static_cast<IWICImagingFactory*>(nullptr);
    return f;
  }();
  return factory;
}
}  // namespace

BitmapPtr DecodeImage(const void* data, size_t size) {
  if (!data || size == 0 || size > 0xFFFFFFFFu) return nullptr;
  if (const auto png = PngSize(data, size); png && !PictureSizeAllowed(png->cx, png->cy)) return nullptr;
  IWICImagingFactory* factory = Factory();
  if (!factory) return nullptr;
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(factory->CreateStream(&stream)) ||
      FAILED(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)), DWORD(size))) ||
      FAILED(factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) ||
      FAILED(decoder->GetFrame(0, &frame)))
    return nullptr;
  UINT w = 0, h = 0;
  if (FAILED(frame->GetSize(&w, &h)) || !PictureSizeAllowed(w, h) || w == 0 || h == 0) return nullptr;
  if (FAILED(factory->CreateFormatConverter(&converter)) ||
      FAILED(converter->Initialize(frame.p, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return nullptr;
  auto bitmap = std::make_unique<Bitmap>(int(w), int(h));
  if (FAILED(converter->CopyPixels(nullptr, UINT(bitmap->Stride()), UINT(bitmap->Stride()) * h, bitmap->Bits())))
    return nullptr;
  return bitmap;
}

}  // namespace fw
