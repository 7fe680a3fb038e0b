// Fonts on FreeType, faces found through fontconfig.
//
// GDI's rules kept here: a positive height is the cell (win ascent + win
// descent), a width scales the face so its average character is that wide,
// and every byte of text advances the pen by that width, so a two-byte
// character takes two. Bold and italic are synthesised when the face found
// has neither.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/encoding.h"
#include "platform/font.h"
#include "platform/sjis.h"

namespace plat {
namespace {

// The face the system asks for by default, and what stands in for it.
constexpr const char* kGothicAliasUtf8 = "ＭＳ ゴシック";
// Stands behind the alias above and replaces a requested face that is not installed.
constexpr const char* kDefaultFamily = "IPAGothic";

// Sizes past this are clamped: a glyph bitmap grows with the square.
constexpr int kMaxPixels = 2048;
// Passing this triggers eviction, but sizes still held by a font stay, so it is no hard limit.
constexpr size_t kMaxSizes = 64;
// Counted separately for the one-bit and the grey cache of a size.
constexpr size_t kMaxGlyphsPerSize = 4096;
// Bounds both the table of resolved names and the set of names already reported.
constexpr size_t kMaxNames = 256;

// Unicode of a character code (byte, or lead << 8 | trail); 0 when the code
// is no CP932 character. Each code is converted once.
uint32_t CodeToUnicode(uint32_t code) {
  if (code < 0x80) return code;
  if (code > 0xFFFF) return 0;
  // Never destroyed: text may still be drawn while the process exits.
  static std::vector<int32_t>& table = *new std::vector<int32_t>(0x10000, -1);
  // -1 means not tried yet, while 0 is a stored answer, so codes without a character are not
  // converted again.
  int32_t& slot = table[code];
  if (slot >= 0) return uint32_t(slot);
  char bytes[2];
  size_t n = 0;
  // Code 0x82A0 becomes bytes 82 A0, in UTF-8 E3 81 82, and the three-byte case below puts
  // together 0x3000 | 0x40 | 0x02 = U+3042.
  if (code > 0xFF) bytes[n++] = char(code >> 8);
  bytes[n++] = char(code & 0xFF);
  std::string utf8;
  uint32_t cp = 0;
  if (Cp932ToUtf8(std::string_view(bytes, n), utf8) && !utf8.empty()) {
    auto u = reinterpret_cast<const uint8_t*>(utf8.data());
    size_t len = utf8.size();
    // The length must fit the lead byte exactly; a result of several characters matches no case
    // and leaves cp at 0.
    if (u[0] < 0x80 && len == 1) cp = u[0];
    else if ((u[0] & 0xE0) == 0xC0 && len == 2) cp = (u[0] & 0x1Fu) << 6 | (u[1] & 0x3Fu);
    else if ((u[0] & 0xF0) == 0xE0 && len == 3)
      cp = (u[0] & 0x0Fu) << 12 | (u[1] & 0x3Fu) << 6 | (u[2] & 0x3Fu);
    else if ((u[0] & 0xF8) == 0xF0 && len == 4)
      cp = (u[0] & 0x07u) << 18 | (u[1] & 0x3Fu) << 12 | (u[2] & 0x3Fu) << 6 | (u[3] & 0x3Fu);
  }
  slot = int32_t(cp);
  return cp;
}

// FreeType itself, shared by the font service and each opened face. It is closed when the last
// holder goes, which may be after the service.
struct Library {
  FT_Library ft = nullptr;
  Library() {
    if (FT_Init_FreeType(&ft) != 0) ft = nullptr;
  }
  ~Library() {
    if (ft) FT_Done_FreeType(ft);
  }
};

// One opened font file, shared by every size made from it.
struct FaceEntry {
  // Released after the destructor's body has run, so FT_Done_Face still has its library.
  std::shared_ptr<Library> lib;
  FT_Face face = nullptr;
  bool bold = false;
  bool italic = false;
  // Font units; the defaults serve when no face could be opened at all.
  int upem = 2048;
  // These add up to upem, so without a face the cell is as high as the em and a half-width
  // character is half of it.
  int cell_ascent = 1792;
  int cell_descent = 256;
  int avg_width = 1024;
  int strike_pos = 600;
  int strike_size = 100;
  ~FaceEntry() {
    if (face) FT_Done_Face(face);
  }
};

// A glyph rendered at one size: 1-bit coverage (0/1) or grey levels (0..64),
// one byte per pixel, rows width bytes long.
struct GlyphImage {
  // left runs from the pen to the image's first column, top from the baseline up to its first row.
  int left = 0;
  int top = 0;
  int width = 0;
  int rows = 0;
  std::vector<uint8_t> bits;
  bool Blank() const { return width <= 0 || rows <= 0; }
};

// One face at one pixel size and style, shared by the fonts that ask for it. The measures are
// filled in even when FreeType refuses the size, so text still advances; ok then stays false and
// its glyphs are blank.
struct SizeEntry {
  std::shared_ptr<FaceEntry> face;
  FT_Size size = nullptr;
  bool ok = false;
  bool synth_bold = false;
  bool synth_italic = false;
  int cell = 0;     // cell height in pixels
  int ascent = 0;
  int em = 0;
  int advance = 0;  // half-width advance
  int underline_top = 0;  // relative to the cell top
  int underline_size = 1;
  int strike_top = 0;
  int strike_size = 1;
  std::unordered_map<uint32_t, GlyphImage> mono;
  std::unordered_map<uint32_t, GlyphImage> grey;

  // A size belongs to its face, so it must go first; the face reference is dropped after this
  // body.
  ~SizeEntry() {
    if (size) FT_Done_Size(size);
  }

  // Looks a glyph up and renders it on the first request. Blank results are cached as well, so a
  // missing character costs one attempt. The reference lasts until a later miss in the same cache,
  // which may empty it.
  const GlyphImage& Glyph(uint32_t code, bool one_bit) {
    auto& cache = one_bit ? mono : grey;
    auto it = cache.find(code);
    if (it != cache.end()) return it->second;
    // Drops the whole cache at once instead of tracking use; glyphs still needed are rendered
    // again.
    if (cache.size() >= kMaxGlyphsPerSize) cache.clear();
    GlyphImage& img = cache[code];
    Render(code, one_bit, img);
    return img;
  }

 private:
  // Each early return leaves img at its defaults, which callers read as a blank glyph.
  void Render(uint32_t code, bool one_bit, GlyphImage& img) {
    if (!ok) return;
    FT_Face f = face->face;
    uint32_t cp = CodeToUnicode(code);
    // Index 0 is the face's missing-character glyph, often a box; it is left blank instead.
    FT_UInt index = cp ? FT_Get_Char_Index(f, cp) : 0;
    if (index == 0) return;
    // A FreeType face has one active size at a time, and other entries may have switched it since
    // the last render.
    if (FT_Activate_Size(size) != 0) return;
    // Embedded bitmaps are refused, because slanting and emboldening below work on outlines.
    FT_Int32 load = FT_LOAD_NO_BITMAP | (one_bit ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Glyph(f, index, load) != 0) return;
    FT_GlyphSlot slot = f->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return;
    // Both change the outline in the slot, so they must come before it is rendered.
    if (synth_italic) FT_GlyphSlot_Oblique(slot);
    if (synth_bold) FT_GlyphSlot_Embolden(slot);
    if (FT_Render_Glyph(slot, one_bit ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.width == 0 || bm.rows == 0 || !bm.buffer) return;
    img.left = slot->bitmap_left;
    img.top = slot->bitmap_top;
    img.width = int(bm.width);
    img.rows = int(bm.rows);
    // The pixels are copied out because the slot's bitmap is reused by the next glyph loaded.
    img.bits.assign(size_t(img.width) * size_t(img.rows), 0);
    for (int y = 0; y < img.rows; ++y) {
      // The pitch is negative for bottom-up bitmaps.
      const uint8_t* src = bm.pitch >= 0 ? bm.buffer + size_t(y) * size_t(bm.pitch)
                                         : bm.buffer + size_t(img.rows - 1 - y) * size_t(-bm.pitch);
      uint8_t* dst = &img.bits[size_t(y) * size_t(img.width)];
      for (int x = 0; x < img.width; ++x) {
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
          // Mono rows hold eight pixels a byte, leftmost in the top bit: x = 10 reads byte 1
          // shifted right by 5.
          dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
        } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
          unsigned v = src[x];
          unsigned levels = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
          // Scales to 0..64 with rounding: out of 255, 128 gives (8192 + 127) / 255 = 32 and 255
          // gives 64.
          dst[x] = uint8_t((v * 64 + levels / 2) / levels);
        }
      }
    }
  }
};

// Fills a rectangle cut to the buffer; one lying wholly outside gives empty loops. The pitch
// counts pixels, not bytes.
void PutRect(const PixelBuffer& dst, int64_t x, int64_t y, int64_t w, int64_t h, uint32_t pixel) {
  int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  int64_t x1 = std::min<int64_t>(x + w, dst.width), y1 = std::min<int64_t>(y + h, dst.height);
  for (int64_t row = y0; row < y1; ++row) {
    size_t base = size_t(row) * size_t(dst.pitch);
    for (int64_t col = x0; col < x1; ++col) {
      if (dst.format == PixelFormat::kRgb555)
        static_cast<uint16_t*>(dst.pixels)[base + size_t(col)] = uint16_t(pixel);
      else
        static_cast<uint32_t*>(dst.pixels)[base + size_t(col)] = pixel;
    }
  }
}

// Pairs a shared size with the description it was asked for. Lines through the text come from the
// description, glyphs and measures from the size, so fonts differing just in underline share one
// glyph cache.
class FreeTypeFont : public Font {
 public:
  FreeTypeFont(std::shared_ptr<SizeEntry> size, const FontDesc& desc)
      : size_(std::move(size)), desc_(desc) {}

  void DrawText(const PixelBuffer& dst, int x, int y, const char* text, size_t len,
                uint32_t colour) override {
    if (!text || !dst.pixels || dst.width <= 0 || dst.height <= 0 || dst.pitch < dst.width)
      return;
    SizeEntry& s = *size_;
    uint32_t pixel = ColourToPixel(colour, dst.format);
    int64_t pen = x;
    // y is the top of the character cell, while glyphs are placed from the baseline.
    int64_t baseline = int64_t(y) + s.ascent;
    for (size_t i = 0; i < len;) {
      // A lead byte with nothing after it is taken as a single byte, so the text is not read past
      // len.
      size_t n = (IsLeadByte(text[i]) && i + 1 < len) ? 2 : 1;
      uint32_t code = n == 2 ? (uint8_t(text[i]) << 8 | uint8_t(text[i + 1])) : uint8_t(text[i]);
      // Text is drawn from one-bit images, without smoothing.
      const GlyphImage& g = s.Glyph(code, true);
      if (!g.Blank()) Blit(dst, g, pen + g.left, baseline - g.top, pixel);
      // Moves by whole cells whatever the glyph's own width, and also for blanks, so columns stay
      // in line.
      pen += int64_t(s.advance) * int64_t(n);
      i += n;
    }
    // Drawn after the loop, when pen marks the end of the text; spaces are underlined too.
    if (desc_.underline)
      PutRect(dst, x, int64_t(y) + s.underline_top, pen - x, s.underline_size, pixel);
    if (desc_.strike_out)
      PutRect(dst, x, int64_t(y) + s.strike_top, pen - x, s.strike_size, pixel);
  }

  // Fills last - first + 1 entries, each with a + b + c equal to the advance. a and c turn
  // negative where the ink sticks out of the cell.
  bool CharAbcWidths(uint32_t first, uint32_t last, AbcWidth* out) override {
    if (!out || last < first) return false;
    for (uint32_t c = first;; ++c) {
      int adv = Advance(c);
      const GlyphImage& g = size_->Glyph(c, false);
      AbcWidth& abc = out[c - first];
      if (g.Blank()) {
        // Blank characters report their whole advance as b: an advance of 8 gives 0, 8, 0.
        int b = std::max(adv, 1);
        abc = {0, uint32_t(b), adv - b};
      } else {
        abc.a = g.left;
        abc.b = uint32_t(g.width);
        abc.c = adv - g.left - g.width;
      }
      // Tested at the bottom, so a range ending at the largest uint32_t stops instead of wrapping
      // to 0.
      if (c == last) break;
    }
    return true;
  }

  void Metrics(TextMetrics* out) override {
    if (!out) return;
    const SizeEntry& s = *size_;
    *out = {};
    out->height = s.cell;
    out->ascent = s.ascent;
    out->descent = s.cell - s.ascent;
    // The part of the cell beyond the em: a cell of 24 with an em of 20 gives 4. Zero when the em
    // is the taller one.
    out->internal_leading = std::max(s.cell - s.em, 0);
    out->ave_char_width = s.advance;
    out->max_char_width = 2 * s.advance;
    out->weight = desc_.weight > 0 ? desc_.weight : 400;
    out->italic = desc_.italic;
    out->underlined = desc_.underline;
    out->struck_out = desc_.strike_out;
    out->charset = desc_.charset;
  }

  // Works in two steps: without a buffer it returns the bytes needed, with one it fills them. The
  // metrics are written in both cases, and also when the buffer turns out too small.
  uint32_t GlyphOutlineGray(uint32_t code, GlyphMetrics* gm, uint32_t size,
                            void* buffer) override {
    const GlyphImage& g = size_->Glyph(code, false);
    GlyphMetrics m;
    m.cell_inc_x = int16_t(std::min(Advance(code), 0x7FFF));
    if (g.Blank()) {
      // A blank glyph reports a 1 x 1 box and no data, but keeps its advance, so the caller can
      // still move on.
      m.black_box_x = m.black_box_y = 1;
      if (gm) *gm = m;
      return 0;
    }
    m.black_box_x = uint32_t(g.width);
    m.black_box_y = uint32_t(g.rows);
    m.origin_x = g.left;
    m.origin_y = g.top;
    if (gm) *gm = m;
    // Rows are padded to four bytes: a width of 13 takes 16. The clearing below zeroes the
    // padding.
    size_t pitch = (size_t(g.width) + 3) & ~size_t(3);
    size_t need = pitch * size_t(g.rows);
    if (need > 0xFFFFFFF0u) return kGlyphError;
    if (!buffer) return uint32_t(need);
    if (size < need) return kGlyphError;
    auto* p = static_cast<uint8_t*>(buffer);
    std::memset(p, 0, need);
    for (int y = 0; y < g.rows; ++y)
      std::memcpy(p + size_t(y) * pitch, &g.bits[size_t(y) * size_t(g.width)], size_t(g.width));
    return uint32_t(need);
  }

 private:
  // Codes above 0xFF are two-byte characters and take two half-width cells.
  int Advance(uint32_t code) const { return size_->advance * (code > 0xFF ? 2 : 1); }

  static void Blit(const PixelBuffer& dst, const GlyphImage& g, int64_t x, int64_t y,
                   uint32_t pixel) {
    // Limits the loops to rows and columns inside the buffer: a glyph placed at y = -3 starts with
    // its row 3.
    int64_t r0 = std::max<int64_t>(0, -y), r1 = std::min<int64_t>(g.rows, dst.height - y);
    int64_t c0 = std::max<int64_t>(0, -x), c1 = std::min<int64_t>(g.width, dst.width - x);
    for (int64_t r = r0; r < r1; ++r) {
      const uint8_t* src = &g.bits[size_t(r) * size_t(g.width)];
      size_t base = size_t(y + r) * size_t(dst.pitch) + size_t(x);
      if (dst.format == PixelFormat::kRgb555) {
        auto* row = static_cast<uint16_t*>(dst.pixels) + base;
        for (int64_t c = c0; c < c1; ++c)
          if (src[c]) row[c] = uint16_t(pixel);
      } else {
        auto* row = static_cast<uint32_t*>(dst.pixels) + base;
        for (int64_t c = c0; c < c1; ++c)
          if (src[c]) row[c] = pixel;
      }
    }
  }

  std::shared_ptr<SizeEntry> size_;
  FontDesc desc_;
};

std::string FoldAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// Goes from a description to a font through three caches: name and style to face, file and index
// to face, and face with dimensions to size. Different names that lead to one file share its face.
class FreeTypeFonts : public FontService {
 public:
  FreeTypeFonts() : lib_(std::make_shared<Library>()) {
    config_ = FcInitLoadConfigAndFonts();
    alias_cp932_ = ToCp932(kGothicAliasUtf8);
  }
  ~FreeTypeFonts() override {
    sizes_.clear();
    faces_.clear();
    if (config_) FcConfigDestroy(config_);
  }

  std::unique_ptr<Font> Create(const FontDesc& desc) override {
    // Weights from 600 up count as bold; there are no steps between.
    bool bold = desc.weight >= 600;
    bool italic = desc.italic != 0;
    std::shared_ptr<FaceEntry> face = Resolve(desc.face, bold, italic);
    int height = desc.height;
    int width = desc.width;
    // The requested style is part of the key because the same face may need a synthetic style or
    // not. The raw pointer stays unique, since each stored size holds its face and the address
    // cannot be reused meanwhile.
    auto key = std::make_tuple(face.get(), height, width, bold, italic);
    std::shared_ptr<SizeEntry>& slot = sizes_[key];
    if (!slot) {
      // The new slot is already counted here. Evict passes over it because it is still null, and
      // erasing other map entries leaves the reference valid.
      if (sizes_.size() > kMaxSizes) Evict();
      slot = MakeSize(face, height, width, bold, italic);
    }
    return std::make_unique<FreeTypeFont>(sizes_[key], desc);
  }

  std::vector<FaceInfo> Families() override {
    std::vector<FaceInfo> out;
    if (!config_) return out;
    FcPattern* pat = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_SCALABLE, nullptr);
    FcFontSet* fs = pat && os ? FcFontList(config_, pat, os) : nullptr;
    std::map<std::string, uint32_t> names;
    for (int i = 0; fs && i < fs->nfont; ++i) {
      FcBool scalable = FcFalse;
      FcPatternGetBool(fs->fonts[i], FC_SCALABLE, 0, &scalable);
      FcChar8* fam = nullptr;
      // One font can list several family names, such as a Japanese and a Latin one; those CP932
      // cannot express are left out.
      for (int n = 0; FcPatternGetString(fs->fonts[i], FC_FAMILY, n, &fam) == FcResultMatch; ++n) {
        std::string cp932;
        if (!Utf8ToCp932(reinterpret_cast<const char*>(fam), cp932) || cp932.empty()) continue;
        // A family with both scalable and bitmap files ends up with both type bits.
        names[cp932] |= scalable ? kTrueTypeFontType : kRasterFontType;
      }
    }
    if (fs) FcFontSetDestroy(fs);
    if (os) FcObjectSetDestroy(os);
    if (pat) FcPatternDestroy(pat);
    // The alias is offered wherever the face behind it is installed.
    if (names.count(kDefaultFamily)) out.push_back({alias_cp932_, names[kDefaultFamily]});
    for (auto& [name, type] : names) out.push_back({name, type});
    return out;
  }

 private:
  // A use count of 1 means just this map holds the size, so no font loses its glyphs.
  void Evict() {
    for (auto it = sizes_.begin(); it != sizes_.end();) {
      if (it->second && it->second.use_count() == 1) it = sizes_.erase(it);
      else ++it;
    }
  }

  // Finds a face file for a family through fontconfig; empty when the match
  // is some other family.
  bool Match(const std::string& family_utf8, bool bold, bool italic, bool exact,
             std::string* file, int* index) {
    if (!config_) return false;
    FcPattern* pat = FcPatternCreate();
    if (!pat) return false;
    // Without a family the search asks for a face that covers Japanese.
    if (!family_utf8.empty())
      FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family_utf8.c_str()));
    else
      FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    // Fontconfig expects both substitutions on a pattern before it is matched.
    FcConfigSubstitute(config_, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config_, pat, &result);
    FcPatternDestroy(pat);
    if (!match) return false;
    // The matcher returns its nearest font even for an unknown family, so an exact request must
    // find its own name among the match's names.
    bool found = !exact;
    FcChar8* fam = nullptr;
    for (int n = 0; exact && FcPatternGetString(match, FC_FAMILY, n, &fam) == FcResultMatch; ++n) {
      if (FcStrCmpIgnoreCase(fam, reinterpret_cast<const FcChar8*>(family_utf8.c_str())) == 0)
        found = true;
    }
    FcChar8* path = nullptr;
    int idx = 0;
    if (found && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
      *file = reinterpret_cast<const char*>(path);
      // idx stays 0, the file's first face, when the pattern has no index.
      FcPatternGetInteger(match, FC_INDEX, 0, &idx);
      *index = idx;
    } else {
      found = false;
    }
    // The path string belongs to the match, so it was copied before this.
    FcPatternDestroy(match);
    return found;
  }

  // Turns a face name in the game's encoding into an opened face and does not return null. It
  // tries the named family, then the default one, then a Japanese face, and last an empty entry.
  std::shared_ptr<FaceEntry> Resolve(const char* face_sjis, bool bold, bool italic) {
    char name[33] = {};
    // Takes 32 bytes at most and needs no terminator within them; the zeroed array supplies it.
    if (face_sjis) std::memcpy(name, face_sjis, strnlen(face_sjis, 32));
    std::string key = FoldAscii(name);
    // The two style marks keep the four variants of a name apart in the table.
    key += bold ? '\x01' : '\x02';
    key += italic ? '\x01' : '\x02';
    auto it = resolved_.find(key);
    if (it != resolved_.end()) return it->second;

    std::string family;
    if (CompareNoCase(name, alias_cp932_.c_str()) == 0) family = kDefaultFamily;
    else if (name[0]) family = ToUtf8(name);
    std::string file;
    int index = 0;
    std::shared_ptr<FaceEntry> face;
    if (!family.empty() && Match(family, bold, italic, true, &file, &index))
      face = Open(file, index);
    if (!face) {
      // insert reports whether the name is new, so a missing face is logged once, not at each
      // request.
      if (name[0] && logged_.insert(FoldAscii(name)).second)
        std::fprintf(stderr, "font: face \"%s\" is not installed; using %s\n", ToUtf8(name).c_str(),
                     kDefaultFamily);
      if (Match(kDefaultFamily, bold, italic, true, &file, &index) ||
          Match("", bold, italic, false, &file, &index))
        face = Open(file, index);
    }
    if (!face) face = std::make_shared<FaceEntry>();  // draws nothing, measures as cells
    // Names come from data files: keep the table from growing without end.
    if (resolved_.size() >= kMaxNames) resolved_.clear();
    if (logged_.size() >= kMaxNames) logged_.clear();
    resolved_[key] = face;
    return face;
  }

  // Opens each file and index once and reads its measures in font units. Null means it could not
  // be opened; that is not remembered, so a later call tries again.
  std::shared_ptr<FaceEntry> Open(const std::string& file, int index) {
    auto key = std::make_pair(file, index);
    auto it = faces_.find(key);
    if (it != faces_.end()) return it->second;
    if (!lib_->ft) return nullptr;
    auto e = std::make_shared<FaceEntry>();
    e->lib = lib_;
    if (FT_New_Face(lib_->ft, file.c_str(), index, &e->face) != 0) {
      // Keeps the entry's destructor from closing a face that was not opened.
      e->face = nullptr;
      return nullptr;
    }
    FT_Face f = e->face;
    FT_Select_Charmap(f, FT_ENCODING_UNICODE);
    e->bold = (f->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    e->italic = (f->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    e->upem = f->units_per_EM > 0 ? f->units_per_EM : 2048;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    // FreeType marks a missing OS/2 table with version 0xFFFF. The win measures are preferred
    // because they define GDI's cell.
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
      e->cell_ascent = os2->usWinAscent;
      e->cell_descent = os2->usWinDescent;
    } else {
      e->cell_ascent = f->ascender;
      // FreeType's descender is negative below the baseline; the cell wants a positive depth.
      e->cell_descent = -f->descender;
    }
    if (e->cell_ascent + e->cell_descent <= 0) {
      // Splits the em 7 to 1, so 2048 units give 1792 above and 256 below, the same as the
      // defaults.
      e->cell_ascent = e->upem * 7 / 8;
      e->cell_descent = e->upem - e->cell_ascent;
    }
    e->avg_width = os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth
                                                                          : e->upem / 2;
    if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
      e->strike_pos = os2->yStrikeoutPosition;
      e->strike_size = os2->yStrikeoutSize;
    } else {
      e->strike_pos = e->cell_ascent / 3;
      e->strike_size = std::max(e->upem / 20, 1);
    }
    faces_[key] = e;
    return e;
  }

  // Works out pixel measures from the requested height and width. A positive height is the cell, a
  // negative one the em, and 0 a 16-pixel cell. With upem 1000 and a cell of 1200 units, height 24
  // gives an em of 20, and height -20 gives a cell of 24.
  std::shared_ptr<SizeEntry> MakeSize(const std::shared_ptr<FaceEntry>& face, int height,
                                      int width, bool bold, bool italic) {
    auto s = std::make_shared<SizeEntry>();
    s->face = face;
    const FaceEntry& e = *face;
    double cell_units = double(e.cell_ascent + e.cell_descent);
    double ppem_y;
    if (height > 0) {
      s->cell = std::min(height, kMaxPixels);
      ppem_y = s->cell * double(e.upem) / cell_units;
    } else {
      // Widened first, because the smallest int has no positive counterpart.
      ppem_y = height < 0 ? double(std::min<int64_t>(-int64_t(height), kMaxPixels)) : 16.0;
      if (height == 0) ppem_y = 16.0 * double(e.upem) / cell_units;
      s->cell = std::max(1, int(std::lround(ppem_y * cell_units / e.upem)));
    }
    double scale = ppem_y / e.upem;
    s->em = int(std::lround(ppem_y));
    // Kept inside the cell, so the descent in the metrics does not go below 0.
    s->ascent = std::clamp(int(std::lround(e.cell_ascent * scale)), 0, s->cell);
    double ppem_x = ppem_y;
    if (width > 0) {
      s->advance = std::min(width, kMaxPixels);
      // Stretches the face sideways alone: width 10 with an average of 500 units in an em of 1000
      // asks for 20 pixels across.
      ppem_x = s->advance * double(e.upem) / e.avg_width;
    } else {
      // At least one pixel, so that the pen moves even at tiny sizes.
      s->advance = std::max(1, int(std::lround(e.avg_width * scale)));
    }
    ppem_x = std::clamp(ppem_x, 1.0, double(kMaxPixels) * 4);
    // Effects are added just for what the face lacks; a face that is already bold is not thickened
    // again.
    s->synth_bold = bold && !e.bold;
    s->synth_italic = italic && !e.italic;

    FT_Face f = e.face;
    int ul_pos = f ? f->underline_position : -e.upem / 10;
    int ul_size = f && f->underline_thickness > 0 ? f->underline_thickness : e.upem / 20;
    s->underline_size = std::max(1, int(std::lround(ul_size * scale)));
    // The position is the line's middle and negative below the baseline. With ascent 18, position
    // -2 and thickness 1 in pixels, the line starts at row 20.
    s->underline_top = s->ascent - int(std::lround(ul_pos * scale)) - s->underline_size / 2;
    s->strike_size = std::max(1, int(std::lround(e.strike_size * scale)));
    s->strike_top = s->ascent - int(std::lround(e.strike_pos * scale));

    // If any step here fails, the entry remains usable for measuring and draws nothing.
    if (f && FT_New_Size(f, &s->size) == 0 && FT_Activate_Size(s->size) == 0) {
      FT_Size_RequestRec req = {};
      req.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
      // FreeType takes sizes in 64ths of a pixel, so 20 pixels become 1280. Width and height are
      // given separately to allow the stretch.
      req.width = FT_Long(std::lround(ppem_x * 64));
      req.height = FT_Long(std::lround(ppem_y * 64));
      s->ok = FT_Request_Size(f, &req) == 0;
    }
    return s;
  }

  std::shared_ptr<Library> lib_;
  FcConfig* config_ = nullptr;
  std::string alias_cp932_;
  std::map<std::pair<std::string, int>, std::shared_ptr<FaceEntry>> faces_;
  std::unordered_map<std::string, std::shared_ptr<FaceEntry>> resolved_;
  std::set<std::string> logged_;
  std::map<std::tuple<FaceEntry*, int, int, bool, bool>, std::shared_ptr<SizeEntry>> sizes_;
};

// Not owned: whoever installs a service must keep it alive while it is in use.
FontService* g_installed = nullptr;

}  // namespace

FontService& Fonts() {
  // Checked before the static below, so fontconfig is not loaded until the built-in service is
  // first needed.
  if (g_installed) return *g_installed;
  // Fonts still held when this goes keep their faces: they share them.
  static FreeTypeFonts real;
  return real;
}

// Null brings back the built-in service.
void SetFonts(FontService* service) { g_installed = service; }

}  // namespace plat
