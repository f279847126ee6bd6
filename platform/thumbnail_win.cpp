// Thumbnails by Windows' imaging component (WIC): decode the first frame, read its EXIF
// orientation, scale, turn upright and encode as JPEG into memory.
#include "platform/thumbnail.h"

#include <windows.h>
#include <wincodec.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "platform/utf16.h"

namespace {
const float JPEG_QUALITY = 0.8f;
const int EXTENSION_SIZE = 16;       // one extension as the maker is asked about it, with its dots
const int DECODER_EXTENSIONS = 256;  // one decoder's list of extensions
const int HEADER_PEEK = 32;          // bytes read to find a PNG's or GIF's size
const int EXIF_PEEK = 64 * 1024;     // bytes read to find a JPEG's EXIF block, which lies near its start

struct Maker {
  IWICImagingFactory* factory;
  bool com;  // CoInitializeEx succeeded, to be paired with CoUninitialize
  // ",.jpg,.jpeg,...,": every decoder's extensions, lower case, each between commas.
  wchar_t extensions[THUMBNAIL_EXTENSIONS_SIZE];
};

template <class T>
void release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

void append(wchar_t* out, size_t cap, const wchar_t* text) {
  size_t len = wcslen(out), add = wcslen(text);
  if (len + add + 1 > cap) return;
  memcpy(out + len, text, (add + 1) * sizeof(wchar_t));
}

void list_extensions(Maker* m) {
  wcscpy(m->extensions, L",");
  IEnumUnknown* decoders = nullptr;
  if (FAILED(m->factory->CreateComponentEnumerator(WICDecoder, WICComponentEnumerateDefault, &decoders))) return;
  IUnknown* item = nullptr;
  ULONG got = 0;
  while (decoders->Next(1, &item, &got) == S_OK && got == 1) {
    IWICBitmapDecoderInfo* info = nullptr;
    wchar_t listed[DECODER_EXTENSIONS];
    UINT actual = 0;
    if (SUCCEEDED(item->QueryInterface(IID_PPV_ARGS(&info))) &&
        SUCCEEDED(info->GetFileExtensions(DECODER_EXTENSIONS, listed, &actual))) {
      append(m->extensions, THUMBNAIL_EXTENSIONS_SIZE, listed);
      append(m->extensions, THUMBNAIL_EXTENSIONS_SIZE, L",");
    }
    release(info);
    release(item);
  }
  release(decoders);
  // Wine separates some decoders' extensions with ';'.
  for (wchar_t* c = m->extensions; *c; c++) *c = *c == L';' ? L',' : towlower(*c);
}

// Wine's PNG and GIF decoders decode the whole picture as they open it, before its size can be
// asked: their header's size is read here first.
bool header_size_allowed(const wchar_t* path) {
  FILE* file = _wfopen(path, L"rb");
  if (!file) return false;
  unsigned char h[HEADER_PEEK] = {0};
  const size_t got = fread(h, 1, sizeof h, file);
  fclose(file);
  int64_t width = -1, height = -1;
  if (got >= 24 && memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0 && memcmp(h + 12, "IHDR", 4) == 0) {
    width = ((int64_t)h[16] << 24) | (h[17] << 16) | (h[18] << 8) | h[19];
    height = ((int64_t)h[20] << 24) | (h[21] << 16) | (h[22] << 8) | h[23];
  } else if (got >= 10 && memcmp(h, "GIF8", 4) == 0) {
    width = h[6] | (h[7] << 8);
    height = h[8] | (h[9] << 8);
  }
  return width < 0 || width * height <= THUMBNAIL_PIXEL_LIMIT;
}

// The bits one pixel of the format takes, or 0 when unknown.
UINT bits_per_pixel(IWICImagingFactory* factory, const WICPixelFormatGUID& format) {
  IWICComponentInfo* info = nullptr;
  IWICPixelFormatInfo* pixel = nullptr;
  UINT bits = 0;
  if (SUCCEEDED(factory->CreateComponentInfo(format, &info)) && SUCCEEDED(info->QueryInterface(IID_PPV_ARGS(&pixel))))
    pixel->GetBitsPerPixel(&bits);
  release(pixel);
  release(info);
  return bits;
}

unsigned read16(const unsigned char* p, bool big) { return big ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8); }
uint32_t read32(const unsigned char* p, bool big) {
  return big ? ((uint32_t)p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]
             : p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}

// Tag 274 of the first IFD of the TIFF structure in tiff[0, len); 0 when absent.
UINT16 tiff_orientation(const unsigned char* tiff, size_t len) {
  if (len < 8 || (memcmp(tiff, "II*\0", 4) != 0 && memcmp(tiff, "MM\0*", 4) != 0)) return 0;
  const bool big = tiff[0] == 'M';
  const uint32_t ifd = read32(tiff + 4, big);
  if (ifd > len - 2) return 0;
  const unsigned entries = read16(tiff + ifd, big);
  for (unsigned i = 0; i < entries && ifd + 2 + 12 * (i + 1) <= len; i++) {
    const unsigned char* entry = tiff + ifd + 2 + 12 * i;
    if (read16(entry, big) == 274 && read16(entry + 2, big) == 3) return (UINT16)read16(entry + 8, big);
  }
  return 0;
}

// The orientation as the file itself stores it, in a TIFF's first IFD or a JPEG's EXIF block:
// wine's imaging component has no query for it. 0 when none is found.
UINT16 stored_orientation(const wchar_t* path) {
  FILE* file = _wfopen(path, L"rb");
  if (!file) return 0;
  unsigned char* head = (unsigned char*)malloc(EXIF_PEEK);
  const size_t len = head ? fread(head, 1, EXIF_PEEK, file) : 0;
  fclose(file);
  UINT16 orientation = tiff_orientation(head, len);
  // A JPEG: its segments up to the first APP1 that holds "Exif\0\0" and a TIFF structure.
  for (size_t at = 2; !orientation && len > 4 && head[0] == 0xFF && head[1] == 0xD8 && at + 4 <= len;) {
    if (head[at] != 0xFF || head[at + 1] == 0xDA) break;  // not a marker, or the picture's data
    const size_t size = read16(head + at + 2, true);
    if (head[at + 1] == 0xE1 && size >= 8 && at + 2 + size <= len && memcmp(head + at + 4, "Exif\0\0", 6) == 0)
      orientation = tiff_orientation(head + at + 10, size - 8);
    at += 2 + size;
  }
  free(head);
  return orientation;
}

// The EXIF orientation (1 to 8) of the frame; 1 when it has none.
UINT16 exif_orientation(IWICBitmapDecoder* decoder, IWICBitmapFrameDecode* frame, const wchar_t* path) {
  GUID container = GUID_NULL;
  decoder->GetContainerFormat(&container);
  IWICMetadataQueryReader* reader = nullptr;
  if (FAILED(frame->GetMetadataQueryReader(&reader))) reader = nullptr;
  PROPVARIANT value;
  PropVariantInit(&value);
  const wchar_t* query =
      IsEqualGUID(container, GUID_ContainerFormatTiff) ? L"/ifd/{ushort=274}" : L"/app1/ifd/{ushort=274}";
  UINT16 orientation = 0;
  if (reader && SUCCEEDED(reader->GetMetadataByName(query, &value)) && value.vt == VT_UI2) orientation = value.uiVal;
  PropVariantClear(&value);
  release(reader);
  if (orientation == 0) orientation = stored_orientation(path);
  return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

// What turns a picture stored with this orientation upright: the turn, then the flip.
WICBitmapTransformOptions upright(UINT16 orientation) {
  switch (orientation) {
    case 2: return WICBitmapTransformFlipHorizontal;
    case 3: return WICBitmapTransformRotate180;
    case 4: return WICBitmapTransformFlipVertical;
    case 5: return (WICBitmapTransformOptions)(WICBitmapTransformRotate90 | WICBitmapTransformFlipHorizontal);
    case 6: return WICBitmapTransformRotate90;
    case 7: return (WICBitmapTransformOptions)(WICBitmapTransformRotate270 | WICBitmapTransformFlipHorizontal);
    case 8: return WICBitmapTransformRotate270;
    default: return WICBitmapTransformRotate0;
  }
}

// The source's pixels as a JPEG in a new heap block. 0 or -1.
int encode_jpeg(IWICImagingFactory* factory, IWICBitmapSource* source, unsigned char** jpeg, size_t* length) {
  IStream* stream = nullptr;
  IWICBitmapEncoder* encoder = nullptr;
  IWICBitmapFrameEncode* frame = nullptr;
  IPropertyBag2* options = nullptr;
  UINT width = 0, height = 0;
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  bool done = SUCCEEDED(source->GetSize(&width, &height)) && SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) &&
              SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder)) &&
              SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
              SUCCEEDED(encoder->CreateNewFrame(&frame, &options));
  if (done) {
    PROPBAG2 option = {};
    option.pstrName = (LPOLESTR)L"ImageQuality";
    VARIANT quality;
    VariantInit(&quality);
    quality.vt = VT_R4;
    quality.fltVal = JPEG_QUALITY;
    options->Write(1, &option, &quality);  // the encoder's default quality, should it refuse
    done = SUCCEEDED(frame->Initialize(options)) && SUCCEEDED(frame->SetSize(width, height)) &&
           SUCCEEDED(frame->SetPixelFormat(&format)) && IsEqualGUID(format, GUID_WICPixelFormat24bppBGR) &&
           SUCCEEDED(frame->WriteSource(source, nullptr)) && SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
  }
  HGLOBAL memory = nullptr;
  STATSTG stat = {};
  done = done && SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) && stat.cbSize.QuadPart > 0 &&
         stat.cbSize.QuadPart <= THUMBNAIL_JPEG_LIMIT && SUCCEEDED(GetHGlobalFromStream(stream, &memory));
  const void* bytes = done ? GlobalLock(memory) : nullptr;
  if (bytes) {
    *length = (size_t)stat.cbSize.QuadPart;
    *jpeg = (unsigned char*)malloc(*length);
    if (*jpeg) memcpy(*jpeg, bytes, *length);
    GlobalUnlock(memory);
  }
  release(options);
  release(frame);
  release(encoder);
  release(stream);
  return bytes && *jpeg ? 0 : -1;
}

bool scales_directly(const WICPixelFormatGUID& format) {
  return IsEqualGUID(format, GUID_WICPixelFormat24bppBGR) || IsEqualGUID(format, GUID_WICPixelFormat32bppBGR) ||
         IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA);
}

// The pixel of a stored picture (w x h, 3 bytes each) that shows at (x, y) once it is turned
// upright as the EXIF orientation says.
const unsigned char* stored_pixel(const unsigned char* rows, UINT w, UINT h, UINT16 orientation, UINT x, UINT y) {
  UINT sx = x, sy = y;
  switch (orientation) {
    case 2: sx = w - 1 - x; break;
    case 3: sx = w - 1 - x, sy = h - 1 - y; break;
    case 4: sy = h - 1 - y; break;
    case 5: sx = y, sy = x; break;
    case 6: sx = y, sy = h - 1 - x; break;
    case 7: sx = w - 1 - y, sy = h - 1 - x; break;
    case 8: sx = w - 1 - y, sy = x; break;
    default: break;
  }
  return rows + ((size_t)sy * w + sx) * 3;
}

// The small picture turned upright: by the imaging component's flip-rotator, or where it cannot
// turn by a quarter (wine's flips only top to bottom), pixel by pixel here. A heap block of
// *out_w x *out_h 24-bit pixels, or null.
unsigned char* upright_pixels(IWICImagingFactory* factory, IWICBitmapSource* small, UINT16 orientation, UINT* out_w,
                              UINT* out_h) {
  UINT w = 0, h = 0;
  if (FAILED(small->GetSize(&w, &h))) return nullptr;
  const bool quarter = orientation >= 5;
  *out_w = quarter ? h : w;
  *out_h = quarter ? w : h;
  const size_t bytes = (size_t)w * h * 3;
  unsigned char* turned = (unsigned char*)malloc(bytes);
  IWICBitmapFlipRotator* turn = nullptr;
  if (turned && SUCCEEDED(factory->CreateBitmapFlipRotator(&turn)) &&
      SUCCEEDED(turn->Initialize(small, upright(orientation))) &&
      SUCCEEDED(turn->CopyPixels(nullptr, *out_w * 3, (UINT)bytes, turned))) {
    release(turn);
    return turned;
  }
  release(turn);
  unsigned char* stored = turned ? (unsigned char*)malloc(bytes) : nullptr;
  if (!stored || FAILED(small->CopyPixels(nullptr, w * 3, (UINT)bytes, stored))) {
    free(stored);
    free(turned);
    return nullptr;
  }
  for (UINT y = 0; y < *out_h; y++)
    for (UINT x = 0; x < *out_w; x++)
      memcpy(turned + ((size_t)y * *out_w + x) * 3, stored_pixel(stored, w, h, orientation, x, y), 3);
  free(stored);
  return turned;
}

// Decoded frame -> scaled -> 24-bit BGR -> upright -> JPEG. The scaler pulls from the frame only
// the rows it needs; the small picture alone is held in memory.
int make_from_frame(IWICImagingFactory* factory, IWICBitmapDecoder* decoder, IWICBitmapFrameDecode* frame,
                    const wchar_t* path, int edge_asked, unsigned char** jpeg, size_t* length) {
  UINT width = 0, height = 0;
  WICPixelFormatGUID format = GUID_NULL;
  if (FAILED(frame->GetSize(&width, &height)) || FAILED(frame->GetPixelFormat(&format))) return -1;
  const int64_t pixels = (int64_t)width * height;
  const UINT bits = bits_per_pixel(factory, format);
  if (pixels <= 0 || pixels > THUMBNAIL_PIXEL_LIMIT || bits == 0 || pixels * bits / 8 > THUMBNAIL_DECODE_LIMIT)
    return -1;
  const UINT longer = width > height ? width : height;
  const UINT edge = longer > (UINT)edge_asked ? (UINT)edge_asked : longer;
  UINT out_width = (UINT)((uint64_t)width * edge / longer), out_height = (UINT)((uint64_t)height * edge / longer);
  if (out_width == 0) out_width = 1;
  if (out_height == 0) out_height = 1;

  IWICFormatConverter* wide = nullptr;  // for formats the scaler may not take as they are
  IWICBitmapScaler* scaler = nullptr;
  IWICFormatConverter* bgr = nullptr;
  IWICBitmap* small = nullptr;
  IWICBitmapSource* scaled_from = frame;
  bool ok = true;
  if (!scales_directly(format)) {
    ok = SUCCEEDED(factory->CreateFormatConverter(&wide)) &&
         SUCCEEDED(wide->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                    WICBitmapPaletteTypeCustom));
    scaled_from = wide;
  }
  ok = ok && SUCCEEDED(factory->CreateBitmapScaler(&scaler)) &&
       SUCCEEDED(scaler->Initialize(scaled_from, out_width, out_height, WICBitmapInterpolationModeFant)) &&
       SUCCEEDED(factory->CreateFormatConverter(&bgr)) &&
       SUCCEEDED(bgr->Initialize(scaler, GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr, 0,
                                 WICBitmapPaletteTypeCustom));
  UINT up_w = 0, up_h = 0;
  unsigned char* pixels_up =
      ok ? upright_pixels(factory, bgr, exif_orientation(decoder, frame, path), &up_w, &up_h) : nullptr;
  ok = pixels_up && SUCCEEDED(factory->CreateBitmapFromMemory(up_w, up_h, GUID_WICPixelFormat24bppBGR, up_w * 3,
                                                              up_w * up_h * 3, pixels_up, &small));
  const int result = ok ? encode_jpeg(factory, small, jpeg, length) : -1;
  free(pixels_up);
  release(small);
  release(bgr);
  release(scaler);
  release(wide);
  return result;
}
}  // namespace

bool thumbnail_maker_exists() { return true; }

void* thumbnail_maker_open() {
  Maker* m = (Maker*)calloc(1, sizeof(Maker));
  if (!m) return nullptr;
  m->com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  // A decode takes a core for a second or more: the server's thread goes first.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m->factory)))) {
    thumbnail_maker_close(m);
    return nullptr;
  }
  list_extensions(m);
  return m;
}

bool thumbnail_maker_reads(void* maker, const char* extension) {
  const Maker* m = (const Maker*)maker;
  wchar_t wanted[EXTENSION_SIZE] = L",.";
  size_t len = 2;
  for (const char* c = extension; *c; c++) {
    if (len + 2 >= (size_t)EXTENSION_SIZE) return false;
    wanted[len++] = (wchar_t)towlower((unsigned char)*c);
  }
  wanted[len++] = L',';
  wanted[len] = L'\0';
  return m && wcsstr(m->extensions, wanted) != nullptr;
}

int thumbnail_make(void* maker, const char* utf8_path, int edge, unsigned char** jpeg, size_t* length) {
  Maker* m = (Maker*)maker;
  *jpeg = nullptr;
  *length = 0;
  wchar_t* path = m ? utf8_to_wide(utf8_path) : nullptr;
  if (!path || edge < 1 || edge > THUMBNAIL_EDGE_MOST) {
    free(path);
    return -1;
  }
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  int result = -1;
  if (header_size_allowed(path) &&
      SUCCEEDED(m->factory->CreateDecoderFromFilename(path, nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                      &decoder)) &&
      SUCCEEDED(decoder->GetFrame(0, &frame)))
    result = make_from_frame(m->factory, decoder, frame, path, edge, jpeg, length);
  release(frame);
  release(decoder);
  free(path);
  if (result != 0) {
    free(*jpeg);
    *jpeg = nullptr;
    *length = 0;
  }
  return result;
}

void thumbnail_maker_close(void* maker) {
  Maker* m = (Maker*)maker;
  if (!m) return;
  release(m->factory);
  if (m->com) CoUninitialize();
  free(m);
}
