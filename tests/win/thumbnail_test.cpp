// The WIC thumbnail maker on pictures ImageMagick made for this run (thumbnail_fixtures.sh puts
// them in FERRY_THUMB_FIXTURES): a JPEG, a PNG and a photo stored on its side with orientation 6
// each give a JPEG of the edge asked for (96 or 288 pixels) on its longer side, upright; a corrupt
// file and a PNG whose header claims 400 megapixels give none.
#include <gtest/gtest.h>
#include <windows.h>
#include <wincodec.h>
#include <psapi.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/thumbnail.h"

namespace {
struct Decoded {
  UINT width = 0, height = 0;
  std::vector<unsigned char> bgra;
  // The pixel's colour as its strongest channel: 'r', 'g', 'b', or '?' for none clearly so.
  char colour(UINT x, UINT y) const {
    const unsigned char* p = &bgra[4 * (y * width + x)];
    if (p[2] > 150 && p[1] < 100 && p[0] < 100) return 'r';
    if (p[1] > 100 && p[2] < 100 && p[0] < 100) return 'g';
    if (p[0] > 150 && p[2] < 100 && p[1] < 100) return 'b';
    return '?';
  }
};

// Reads a made thumbnail back with WIC: it must be a JPEG.
bool decode_jpeg(const unsigned char* jpeg, size_t length, Decoded* out) {
  IWICImagingFactory* factory = nullptr;
  IWICStream* stream = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  GUID container = GUID_NULL;
  bool ok =
      SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))) &&
      SUCCEEDED(factory->CreateStream(&stream)) &&
      SUCCEEDED(stream->InitializeFromMemory((BYTE*)jpeg, (DWORD)length)) &&
      SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) &&
      SUCCEEDED(decoder->GetContainerFormat(&container)) && IsEqualGUID(container, GUID_ContainerFormatJpeg) &&
      SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&out->width, &out->height)) &&
      SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
      SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                      WICBitmapPaletteTypeCustom));
  if (ok) {
    out->bgra.resize((size_t)out->width * out->height * 4);
    ok = SUCCEEDED(converter->CopyPixels(nullptr, out->width * 4, (UINT)out->bgra.size(), out->bgra.data()));
  }
  for (IUnknown* p :
       {(IUnknown*)converter, (IUnknown*)frame, (IUnknown*)decoder, (IUnknown*)stream, (IUnknown*)factory})
    if (p) p->Release();
  return ok;
}

std::string fixture(const char* name) {
  const char* folder = getenv("FERRY_THUMB_FIXTURES");
  return std::string(folder ? folder : ".") + "\\" + name;
}

// A PNG of only its signature, a header for width x height and its end: what a decompression
// bomb shows before its data.
void write_png_header(const std::string& path, uint32_t width, uint32_t height) {
  auto crc = [](const unsigned char* p, size_t n) {
    uint32_t c = 0xffffffffu;
    for (size_t i = 0; i < n; i++) {
      c ^= p[i];
      for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    }
    return ~c;
  };
  auto be32 = [](unsigned char* p, uint32_t v) {
    p[0] = (unsigned char)(v >> 24), p[1] = (unsigned char)(v >> 16), p[2] = (unsigned char)(v >> 8),
    p[3] = (unsigned char)v;
  };
  unsigned char ihdr[4 + 13] = {'I', 'H', 'D', 'R'};
  be32(ihdr + 4, width);
  be32(ihdr + 8, height);
  ihdr[12] = 8;  // bits per channel
  ihdr[13] = 6;  // RGBA
  unsigned char lengths[4], sum[4];
  be32(lengths, 13);
  be32(sum, crc(ihdr, sizeof ihdr));
  const unsigned char iend[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite("\x89PNG\r\n\x1a\n", 1, 8, f);
  fwrite(lengths, 1, 4, f);
  fwrite(ihdr, 1, sizeof ihdr, f);
  fwrite(sum, 1, 4, f);
  fwrite(iend, 1, sizeof iend, f);
  fclose(f);
}

class ThumbnailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    maker = thumbnail_maker_open();
    ASSERT_NE(maker, nullptr);
  }
  void TearDown() override { thumbnail_maker_close(maker); }
  // The thumbnail of a fixture, decoded; false when none was made.
  bool make(const std::string& path, Decoded* out, int edge = 96) {
    unsigned char* jpeg = nullptr;
    size_t length = 0;
    if (thumbnail_make(maker, path.c_str(), edge, &jpeg, &length) != 0) {
      EXPECT_EQ(jpeg, nullptr);
      return false;
    }
    EXPECT_LE(length, THUMBNAIL_JPEG_LIMIT);
    const bool decoded = decode_jpeg(jpeg, length, out);
    free(jpeg);
    EXPECT_TRUE(decoded) << path << ": not a JPEG";
    return decoded;
  }
  void* maker = nullptr;
};
}  // namespace

TEST_F(ThumbnailTest, PicturesGiveJpegsOfTheEdgeKeepingTheirShape) {
  struct Case {
    const char* name;
    int edge;
    UINT width, height;
    char colour;  // of the whole picture
  } cases[] = {
      {"landscape.jpg", 96, 96, 48, 'r'},     // 400 x 200
      {"landscape.jpg", 288, 288, 144, 'r'},  // the same for a screen of three pixels to each
      {"wide.png", 96, 96, 32, 'g'},          // 300 x 100, with an alpha channel
      {"wide.png", 288, 288, 96, 'g'},       {"small.gif", 96, 40, 20, 'b'},  // 40 x 20: never enlarged
      {"small.gif", 288, 40, 20, 'b'},       {"tall.bmp", 96, 48, 96, 'r'},   // 100 x 200
      {"tall.bmp", 192, 96, 192, 'r'},       {"scan.tif", 96, 96, 72, 'g'},   // 400 x 300
  };
  for (const Case& c : cases) {
    Decoded thumb;
    ASSERT_TRUE(make(fixture(c.name), &thumb, c.edge)) << c.name << " at " << c.edge;
    EXPECT_EQ(thumb.width, c.width) << c.name << " at " << c.edge;
    EXPECT_EQ(thumb.height, c.height) << c.name << " at " << c.edge;
    EXPECT_EQ(thumb.colour(thumb.width / 2, thumb.height / 2), c.colour) << c.name;
  }
  // An edge outside what a thumbnail may be gives none.
  Decoded thumb;
  for (int edge : {0, -96, THUMBNAIL_EDGE_MOST + 1}) EXPECT_FALSE(make(fixture("landscape.jpg"), &thumb, edge)) << edge;
}

// Stored 400 x 200, red over blue, with orientation 6 ("turn 90 degrees clockwise to show"), as a
// JPEG's EXIF block and as a TIFF's tag: shown upright it is 200 x 400, blue on the left and red
// on the right.
TEST_F(ThumbnailTest, APhotoStoredOnItsSideComesOutUpright) {
  Decoded thumb;
  for (const char* name : {"oriented.jpg", "oriented.tif"}) {
    ASSERT_TRUE(make(fixture(name), &thumb)) << name;
    EXPECT_EQ(thumb.width, 48u) << name;
    EXPECT_EQ(thumb.height, 96u) << name;
    EXPECT_EQ(thumb.colour(8, thumb.height / 2), 'b') << name;
    EXPECT_EQ(thumb.colour(thumb.width - 8, thumb.height / 2), 'r') << name;
  }
  // The same picture stored upright (orientation 1) is left as it is.
  ASSERT_TRUE(make(fixture("plain.jpg"), &thumb));
  EXPECT_EQ(thumb.width, 96u);
  EXPECT_EQ(thumb.colour(thumb.width / 2, 8), 'r');
  EXPECT_EQ(thumb.colour(thumb.width / 2, thumb.height - 8), 'b');
}

TEST_F(ThumbnailTest, NoThumbnailOfWhatCannotOrMustNotBeDecoded) {
  const std::string huge = fixture("huge.png"), bomb = fixture("bomb.png");
  write_png_header(huge, 100000, 100000);
  write_png_header(bomb, 20000, 20000);  // 400 megapixels, 1.6 GB decoded
  PROCESS_MEMORY_COUNTERS before = {}, after = {};
  GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);
  for (const std::string& path :
       {fixture("corrupt.jpg"), fixture("truncated.png"), huge, bomb, fixture("missing.jpg"), fixture("notes.txt")}) {
    Decoded thumb;
    EXPECT_FALSE(make(path, &thumb)) << path;
  }
  GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
  EXPECT_LT(after.PeakPagefileUsage, before.PeakPagefileUsage + (64u << 20)) << "a refused picture was decoded";
}

TEST_F(ThumbnailTest, TheMakerKnowsItsDecoders) {
  for (const char* extension : {"jpg", "JPEG", "png", "gif", "bmp", "tif", "tiff"})
    EXPECT_TRUE(thumbnail_maker_reads(maker, extension)) << extension;
  for (const char* extension : {"pdf", "", "jp", "a-much-too-long-extension"})
    EXPECT_FALSE(thumbnail_maker_reads(maker, extension)) << extension;
}
