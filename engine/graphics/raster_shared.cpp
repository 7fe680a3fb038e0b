// Operations whose logic is the same for RGB555 and 32-bit pixels.
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/graphics/raster.h"
#include "engine/graphics/raster_kernels.h"

namespace raster {

template <class F>
EngineStatus FillRect(Surface& dst, uint32_t colour, const Rect* rect) {
  using P = typename F::Pixel;
  const P value = F::FromColour(colour);
  return RunArea<F>(dst, rect, [&](const Area<P>& a) {
    // Rows that follow each other without a gap are one fill.
    if (a.pitch == a.width) {
      FillRow(a.first, int64_t{a.width} * a.height, value);
      return;
    }
    for (int j = 0; j < a.height; ++j) FillRow(a.Row(j), a.width, value);
  });
}

template <class F>
EngineStatus FrameRect(Surface& dst, uint32_t colour, const Rect* rect) {
  using P = typename F::Pixel;
  const P value = F::FromColour(colour);
  return WithPixels<F>(dst, nullptr, nullptr, [&](const Plane<P>& d, const Plane<P>&,
                                                   const Plane<P>&) {
    const Rect r = ClipToSurface(rect, d.width, d.height);
    if (r.top >= r.bottom) return kErrNoRows;
    // Rows but no columns: there is no frame to draw.
    if (r.left >= r.right) return kOk;
    for (int y = r.top; y < r.bottom; ++y) {
      *d.At(r.left, y) = value;
      *d.At(r.right - 1, y) = value;
    }
    for (int x = r.left; x < r.right; ++x) {
      *d.At(x, r.top) = value;
      *d.At(x, r.bottom - 1) = value;
    }
    return kOk;
  });
}

template <class F>
EngineStatus Blt(Surface& dst, int dx, int dy, Surface* src, const Rect* rect) {
  using P = typename F::Pixel;
  return RunBlit<F>(
      dst, dx, dy, src, rect, nullptr, false, 0, 0,
      [](const BlitRows<P>& r) {
        // Copying onto itself lower down: go bottom-up so no row is read
        // after it was overwritten; memmove handles overlap within a row.
        const size_t bytes = size_t(r.width) * sizeof(P);
        // Rows without gaps in both surfaces are one block.
        if (r.dst.pitch == r.width && r.src.pitch == r.width) {
          const size_t all = bytes * size_t(r.height);
          const auto d = reinterpret_cast<uintptr_t>(r.dst.first);
          const auto s = reinterpret_cast<uintptr_t>(r.src.first);
          // Two pictures never overlap; memcpy is the faster call where
          // memmove is instrumented byte by byte.
          if (d + all <= s || s + all <= d) {
            std::memcpy(r.dst.first, r.src.first, all);
          } else {
            std::memmove(r.dst.first, r.src.first, all);
          }
          return;
        }
        const bool upward = reinterpret_cast<uintptr_t>(r.dst.first) >
                            reinterpret_cast<uintptr_t>(r.src.first);
        for (int k = 0; k < r.height; ++k) {
          const int j = upward ? r.height - 1 - k : k;
          std::memmove(r.dst.Row(j), r.src.Row(j), bytes);
        }
      },
      /*allow_alias=*/true);
}

template <class F>
EngineStatus BltKeyed(Surface& dst, int dx, int dy, Surface* src, const Rect* rect, uint32_t key) {
  using P = typename F::Pixel;
  const P k = F::FromColour(key);
  return RunBlit<F>(dst, dx, dy, src, rect, nullptr, false, 0, 0, [k](const BlitRows<P>& r) {
    for (int j = 0; j < r.height; ++j) KeyedRow(r.dst.Row(j), r.src.Row(j), r.width, k);
  });
}

template <class F>
EngineStatus BltChecker(Surface& dst, int dx, int dy, Surface* src, const Rect* rect, bool keyed,
                        uint32_t key) {
  using P = typename F::Pixel;
  const P k = F::FromColour(key);
  return RunBlit<F>(dst, dx, dy, src, rect, nullptr, false, 0, 0, [&](const BlitRows<P>& r) {
    for (int j = 0; j < r.height; ++j) {
      P* d = r.dst.Row(j);
      const P* s = r.src.Row(j);
      for (int i = (r.dx + j) & 1; i < r.width; i += 2) {
        if (!keyed || s[i] != k) d[i] = s[i];
      }
    }
  });
}

template <class F>
EngineStatus BltPattern(Surface& dst, int dx, int dy, Surface* src, const Rect* rect, int level) {
  using P = typename F::Pixel;
  if (level < 0 || level > 15) return kErrArgument;
  const int row = kPatternRow[level], column = kPatternColumn[level];
  return RunBlit<F>(dst, dx, dy, src, rect, nullptr, false, 0, 0, [&](const BlitRows<P>& r) {
    for (int j = row; j < r.height; j += 4) {
      P* d = r.dst.Row(j);
      const P* s = r.src.Row(j);
      for (int i = column; i < r.width; i += 4) d[i] = s[i];
    }
  });
}

template <class F>
EngineStatus BltPatternRange(Surface& dst, int dx, int dy, Surface* src, const Rect* rect,
                             int first, int end) {
  using P = typename F::Pixel;
  if (first > end) return kErrArgument;
  // Levels outside 0..15 draw nothing, so the loop never runs past them.
  const int lo = std::max(first, 0), hi = std::min(end, 16);
  // Copying from itself, each level reads what the levels before it wrote.
  if (src == &dst) {
    for (int level = lo; level < hi; ++level) (void)BltPattern<F>(dst, dx, dy, src, rect, level);
    return kOk;
  }
  if (lo >= hi) return kOk;
  // The levels copy distinct cells of the same source: one pass copies, in
  // each row of a 4 x 4 cell, the union of their columns.
  unsigned columns[4] = {0, 0, 0, 0};
  for (int level = lo; level < hi; ++level) {
    columns[kPatternRow[level]] |= 1u << kPatternColumn[level];
  }
  // All sixteen levels copy every pixel.
  if ((columns[0] & columns[1] & columns[2] & columns[3]) == 15) {
    (void)Blt<F>(dst, dx, dy, src, rect);
    return kOk;
  }
  (void)RunBlit<F>(dst, dx, dy, src, rect, nullptr, false, 0, 0, [&](const BlitRows<P>& r) {
    for (int j = 0; j < r.height; ++j) {
      if (columns[j & 3]) PatternRow(r.dst.Row(j), r.src.Row(j), r.width, columns[j & 3]);
    }
  });
  return kOk;
}

template <class F>
EngineStatus BltRule(Surface& dst, int dx, int dy, Surface* src, const Rect* rect, Surface* rule,
                     int mask_x, int mask_y, int level) {
  using P = typename F::Pixel;
  return RunBlit<F>(dst, dx, dy, src, rect, rule, true, mask_x, mask_y,
                    [level](const BlitRows<P>& r) {
                      ForEachTriple(r, [level](P d, P s, P m) { return F::B(m) == level ? s : d; });
                    });
}

template <class F>
EngineStatus GreyAverage(Surface& dst, const Rect* rect) {
  using P = typename F::Pixel;
  return RunArea<F>(dst, rect, [](const Area<P>& a) {
    ForEachPixel(a, [](P p) {
      const int v = (F::R(p) + F::G(p) + F::B(p)) / 3;
      return F::Pack(v, v, v);
    });
  });
}

template <class F>
EngineStatus Mosaic(Surface& dst, int block, const Rect* rect, int step, int origin_x,
                    int origin_y, bool limit_step) {
  using P = typename F::Pixel;
  if (block < 1) return kErrArgument;
  const int64_t n = block;
  int64_t t = step < 1 ? 1 : step;
  if (limit_step && n / t > 15) t = n / 8;
  return RunArea<F>(dst, rect, [&](const Area<P>& a) {
    // Work relative to the clipped area; the grid origin is moved onto it.
    const int64_t right = a.width, bottom = a.height;
    const Rect clipped = ClipToSurface(rect, dst.Width(), dst.Height());
    auto align = [n](int64_t origin, int64_t edge) {
      if (edge < origin) return origin - n * ((origin - edge + n - 1) / n);
      return origin + n * ((edge - origin) / n);
    };
    const int64_t ox = align(origin_x, clipped.left) - clipped.left;
    const int64_t oy = align(origin_y, clipped.top) - clipped.top;
    auto samples = [t](int64_t length) { return t == 1 ? length : (length + t - 1) / t; };

    // The block columns are the same in every block row.
    struct Column {
      int64_t left, right, samples;
    };
    std::vector<Column> columns;
    for (int64_t x0 = ox; x0 < right; x0 += n) {
      const int64_t bl = std::max<int64_t>(x0, 0), br = std::min(x0 + n, right);
      columns.push_back(Column{bl, br, samples(br - bl)});
    }
    std::vector<uint64_t> sums(columns.size() * 3);
    std::vector<P> line(static_cast<size_t>(right));
    // With every pixel sampled, sum whole rows into column sums first (a
    // straight pass in vectors), then the columns per block. The sums of a
    // block row fit 16 bits unless the blocks are very tall.
    const bool narrow = n * F::kMax <= 65535;
    // With small blocks a whole block's sums fit 16 bits too: one word per
    // column holds all three, and a block's columns add up word by word.
    const bool packed = n <= 255 && n * n * F::kMax <= 65535;
    std::vector<uint32_t> column_sums(t == 1 && !narrow ? size_t(right) * 3 : 0);
    std::vector<uint16_t> narrow_sums(t == 1 && narrow && !packed ? size_t(right) * 3 : 0);
    std::vector<uint64_t> words(t == 1 && packed ? size_t(right) : 0);
    auto packed_sums = [&](int64_t bt, int64_t bb) {
      SumColumns(Area<P>{a.Row(bt), a.pitch, int(right), int(bb - bt)}, words.data());
      for (size_t c = 0; c < columns.size(); ++c) {
        uint64_t sum = 0;
        for (int64_t x = columns[c].left; x < columns[c].right; ++x) sum += words[size_t(x)];
        sums[c * 3] = sum & 0xFFFF;
        sums[c * 3 + 1] = (sum >> 16) & 0xFFFF;
        sums[c * 3 + 2] = sum >> 32;
      }
    };
    auto block_sums = [&](auto& plane, int64_t bt, int64_t bb) {
      auto* cr = plane.data();
      auto* cg = cr + right;
      auto* cb = cg + right;
      if constexpr (sizeof(*cr) == 2) {
        SumColumns(Area<P>{a.Row(bt), a.pitch, int(right), int(bb - bt)}, cr, cg, cb);
      } else {
        std::fill(plane.begin(), plane.end(), 0);
        for (int64_t y = bt; y < bb; ++y) AddChannels(a.Row(y), int(right), cr, cg, cb);
      }
      // Sums of 16-bit column sums over one block fit 32 bits.
      using Sum = std::conditional_t<sizeof(*cr) == 2, uint32_t, uint64_t>;
      for (size_t c = 0; c < columns.size(); ++c) {
        Sum r = 0, g = 0, b = 0;
        for (int64_t x = columns[c].left; x < columns[c].right; ++x) {
          r += cr[x];
          g += cg[x];
          b += cb[x];
        }
        sums[c * 3] = r;
        sums[c * 3 + 1] = g;
        sums[c * 3 + 2] = b;
      }
    };
    for (int64_t y0 = oy; y0 < bottom; y0 += n) {
      const int64_t bt = std::max<int64_t>(y0, 0), bb = std::min(y0 + n, bottom);
      std::fill(sums.begin(), sums.end(), 0);
      if (t == 1) {
        if (packed) {
          packed_sums(bt, bb);
        } else if (narrow) {
          block_sums(narrow_sums, bt, bb);
        } else {
          block_sums(column_sums, bt, bb);
        }
      } else {
        for (int64_t y = bt; y < bb; y += t) {
          const P* row = a.Row(y);
          for (size_t c = 0; c < columns.size(); ++c) {
            uint64_t r = 0, g = 0, b = 0;
            for (int64_t x = columns[c].left; x < columns[c].right; x += t) {
              r += uint64_t(F::R(row[x]));
              g += uint64_t(F::G(row[x]));
              b += uint64_t(F::B(row[x]));
            }
            sums[c * 3] += r;
            sums[c * 3 + 1] += g;
            sums[c * 3 + 2] += b;
          }
        }
      }
      // Blocks are often only a few pixels wide: build the row once, then
      // copy it into every row of the block row. Inner blocks share a count.
      const uint64_t rows = uint64_t(samples(bb - bt));
      Divider divide;
      for (size_t c = 0; c < columns.size(); ++c) {
        const uint64_t count = rows * uint64_t(columns[c].samples);
        if (count != divide.Divisor()) divide = Divider(count);
        const P value = F::Pack(int(divide(sums[c * 3])), int(divide(sums[c * 3 + 1])),
                                int(divide(sums[c * 3 + 2])));
        std::fill(line.begin() + columns[c].left, line.begin() + columns[c].right, value);
      }
      for (int64_t y = bt; y < bb; ++y) {
        std::memcpy(a.Row(y), line.data(), size_t(right) * sizeof(P));
      }
    }
  });
}

namespace {

// Sums, for every column x of a row, the samples of the blur window: the
// columns of x's phase (x mod t) from xs to the last below xe.
template <class F>
class BlurRowSums {
 public:
  using P = typename F::Pixel;
  BlurRowSums(int width, int64_t radius, int64_t step)
      : width_(width), radius_(radius), t_(step), prefix_(size_t(width) * 3),
        first_(size_t(width)), last_(size_t(width)), counts_(size_t(width)) {
    for (int64_t x = 0; x < width; ++x) {
      const int64_t xs = x - radius >= 0 ? x - radius : x - t_ * (x / t_);
      const int64_t xe = std::min<int64_t>(width, x + radius + 1);
      const int64_t last = x + t_ * ((xe - 1 - x) / t_);
      first_[size_t(x)] = int(xs);
      last_[size_t(x)] = int(last);
      counts_[size_t(x)] = uint32_t((last - xs) / t_ + 1);
    }
  }

  // sums gets three values per column.
  void Row(const P* row, uint32_t* sums) {
    for (int64_t x = 0; x < width_; ++x) {
      uint32_t* p = &prefix_[size_t(x) * 3];
      const P v = row[x];
      p[0] = uint32_t(F::R(v));
      p[1] = uint32_t(F::G(v));
      p[2] = uint32_t(F::B(v));
      if (x >= t_) {
        const uint32_t* q = &prefix_[size_t(x - t_) * 3];
        p[0] += q[0];
        p[1] += q[1];
        p[2] += q[2];
      }
    }
    for (int64_t x = 0; x < width_; ++x) {
      const uint32_t* hi = &prefix_[size_t(last_[size_t(x)]) * 3];
      const int64_t before = first_[size_t(x)] - t_;
      for (int c = 0; c < 3; ++c) {
        sums[x * 3 + c] = hi[c] - (before >= 0 ? prefix_[size_t(before) * 3 + c] : 0);
      }
    }
  }

  uint32_t Count(int64_t x) const { return counts_[size_t(x)]; }

 private:
  int width_;
  int64_t radius_;
  int64_t t_;
  std::vector<uint32_t> prefix_;
  std::vector<int> first_;
  std::vector<int> last_;
  std::vector<uint32_t> counts_;
};

}  // namespace

// Whether the blur of step 1 and this radius keeps its window sums below
// 65536, which also keeps the counts within BoxDivide's bounds.
template <class F>
bool FastBlur(int64_t radius) {
  const int64_t side = 2 * radius + 1;
  return radius <= 255 && side * side * F::kMax <= 65535;
}

// The blur of step 1: column sums of the vertical window, slid down row by
// row (the entering row added, the leaving one dropped, straight from the
// pixels), then the horizontal window over them.
template <class F>
void BlurStep1(const Area<const typename F::Pixel>& in, int64_t radius,
               const Area<typename F::Pixel>& out) {
  const int w = in.width, h = in.height, rad = int(radius);
  // Planes a little more than a row apart, so that loads and stores of
  // different planes do not fall on the same offset within a 4 KiB page.
  // Each plane has kBlurPlanePad zeros before it and at least 40 after it.
  const size_t n = (size_t(w) + 15) / 16 * 16 + 40;
  std::vector<uint16_t> planes(kBlurPlanePad + n * 3, 0);
  uint16_t* sums = planes.data() + kBlurPlanePad;
  std::vector<uint32_t> mul(n);
  std::vector<uint16_t> mul16(n);
  const int shift = F::kMax == 31 ? kBlurShift555 : kBlurShift32;
  // With at least rad + 1 rows and columns every count is at least (rad + 1)^2,
  // as the 16-bit multipliers need.
  const bool narrow = NarrowBoxDivide(rad) && w > rad && h > rad;
  const int shift16 = 16 + NarrowBlurShift(rad, F::kMax == 31);
  // Row add (or none, -1) enters the column sums and row drop leaves them.
  auto slide = [&](int add, int drop) {
    SlideChannels(add >= 0 ? in.Row(add) : nullptr, drop >= 0 ? in.Row(drop) : nullptr, w,
                  &sums[0], &sums[n], &sums[2 * n]);
  };
  for (int y = 0; y < std::min(h, rad); ++y) slide(y, -1);
  int counted_rows = 0;
  for (int y = 0; y < h; ++y) {
    slide(y + rad < h ? y + rad : -1, y - rad - 1);
    const int rows = std::min(h, y + rad + 1) - std::max(0, y - rad);
    if (rows != counted_rows) {
      counted_rows = rows;
      // Inside the row every column has the same count: divide once per run.
      uint64_t last_count = 0;
      uint32_t m = 0;
      uint16_t m16 = 0;
      for (int x = 0; x < w; ++x) {
        const int columns = std::min(w, x + rad + 1) - std::max(0, x - rad);
        const uint64_t count = uint64_t(rows * columns);
        if (count != last_count) {
          last_count = count;
          m = uint32_t(((uint64_t{1} << shift) + count - 1) / count);
          m16 = uint16_t(((uint64_t{1} << shift16) + count - 1) / count);
        }
        mul[size_t(x)] = m;
        if (narrow) mul16[size_t(x)] = m16;
      }
    }
    if (narrow) {
      BoxDivideNarrow(&sums[0], &sums[n], &sums[2 * n], w, rad, mul.data(), mul16.data(),
                      out.Row(y));
    } else {
      BoxDivide(&sums[0], &sums[n], &sums[2 * n], w, rad, mul.data(), out.Row(y));
    }
  }
}

template <class F>
EngineStatus Blur(Surface& dst, int radius, Surface* src, const Rect* rect, int step) {
  using P = typename F::Pixel;
  if (radius < 1) return kErrArgument;
  if (!src) return kErrNull;
  const int64_t t = step < 1 ? 1 : step;
  const int64_t rad = t * (int64_t{radius} / t);
  return WithPixels<F>(dst, src, nullptr, [&](const Plane<P>& d, const Plane<P>& s,
                                               const Plane<P>&) {
    Rect r = ClipToSurface(rect, d.width, d.height);
    r.right = std::min(r.right, s.width);
    r.bottom = std::min(r.bottom, s.height);
    if (r.left >= r.right || r.top >= r.bottom) return kOk;
    const int w = r.right - r.left, h = r.bottom - r.top;
    Area<const P> in{s.At(r.left, r.top), s.pitch, w, h};
    std::unique_ptr<P[]> keep;
    if (s.bits == d.bits && !Snapshot(in, keep)) return kErrMemory;

    if (t == 1 && FastBlur<F>(rad)) {
      BlurStep1<F>(in, rad, Area<P>{d.At(r.left, r.top), d.pitch, w, h});
      return kOk;
    }
    // Rows of one phase (y mod t) share a window that only slides down, so
    // keep running column sums and add or drop whole rows.
    BlurRowSums<F> rows(w, rad, t);
    std::vector<uint32_t> line(size_t(w) * 3);
    std::vector<uint64_t> total(size_t(w) * 3);
    for (int64_t phase = 0; phase < t && phase < h; ++phase) {
      std::fill(total.begin(), total.end(), 0);
      int64_t lo = phase, hi = phase - t;  // rows lo..hi (step t) are summed
      for (int64_t y = phase; y < h; y += t) {
        const int64_t ys = y - rad >= 0 ? y - rad : y - t * (y / t);
        const int64_t ye = std::min<int64_t>(h, y + rad + 1);
        const int64_t last = y + t * ((ye - 1 - y) / t);
        while (hi < last) {
          hi += t;
          rows.Row(in.Row(hi), line.data());
          for (size_t k = 0; k < line.size(); ++k) total[k] += line[k];
        }
        while (lo < ys) {
          rows.Row(in.Row(lo), line.data());
          for (size_t k = 0; k < line.size(); ++k) total[k] -= line[k];
          lo += t;
        }
        const uint64_t count_rows = uint64_t((last - ys) / t + 1);
        P* out = d.At(r.left, r.top + y);
        // The count changes only near the edges: keep the divider meanwhile.
        Divider divide;
        for (int64_t x = 0; x < w; ++x) {
          const uint64_t count = count_rows * rows.Count(x);
          if (count != divide.Divisor()) divide = Divider(count);
          out[x] = F::Pack(int(divide(total[size_t(x) * 3])), int(divide(total[size_t(x) * 3 + 1])),
                           int(divide(total[size_t(x) * 3 + 2])));
        }
      }
    }
    return kOk;
  });
}

namespace {

// The columns [first, end) of a row of the rotation whose source lies in the
// W x H picture: fx = ax[j] - vs and fy = ay[j] + vc are monotone along the
// row, so they are one run. Its ends come from the straight line through
// the row's ends, corrected by evaluation (the line is exact to far below a
// column), or, should that find nothing, from every column.
std::pair<int, int> InsideRun(int width, int height, const double* ax, const double* ay,
                              double vs, double vc, int n) {
  const double W = width, H = height;
  auto inside = [&](int j) {
    const double fx = ax[j] - vs, fy = ay[j] + vc;
    // Truncation toward zero: values in (-1, 0) land on 0 and are drawn.
    return fx > -1.0 && fx < W && fy > -1.0 && fy < H;
  };
  if (n <= 0) return {0, 0};
  if (inside(0) && inside(n - 1)) return {0, n};
  double lo = 0, hi = n;
  auto bound = [&](double a0, double a1, double off, double edge_lo, double edge_hi) {
    const double f0 = a0 + off, step = n > 1 ? (a1 - a0) / (n - 1) : 0.0;
    if (step == 0.0) {
      if (!(f0 > edge_lo && f0 < edge_hi)) hi = lo;
      return;
    }
    double t0 = (edge_lo - f0) / step, t1 = (edge_hi - f0) / step;
    if (t0 > t1) std::swap(t0, t1);
    lo = std::max(lo, t0);
    hi = std::min(hi, t1 + 1);
  };
  bound(ax[0], ax[n - 1], -vs, -1.0, W);
  bound(ay[0], ay[n - 1], vc, -1.0, H);
  int first = int(std::clamp(lo, 0.0, double(n)));
  int end = std::max(first, int(std::clamp(hi, 0.0, double(n))));
  while (first > 0 && inside(first - 1)) --first;
  while (first < end && !inside(first)) ++first;
  while (end < n && inside(end)) ++end;
  while (end > first && !inside(end - 1)) --end;
  if (first < end) return {first, end};
  first = 0;
  while (first < n && !inside(first)) ++first;
  end = first;
  while (end < n && inside(end)) ++end;
  return {first, end};
}

}  // namespace

template <class F>
EngineStatus Rotate(Surface& canvas, Surface* dst, float angle) {
  using P = typename F::Pixel;
  if (!dst) {
    if (!canvas.GetBits()) return canvas.LastError();
    canvas.ReleaseBits();
    return kErrNull;
  }
  return WithPixels<F>(canvas, dst, nullptr, [&](const Plane<P>& picture, const Plane<P>& out,
                                                  const Plane<P>&) {
    Area<const P> in{picture.bits, picture.pitch, picture.width, picture.height};
    std::unique_ptr<P[]> keep;
    if (picture.bits == out.bits && !Snapshot(in, keep)) return kErrMemory;
    const int W = picture.width, H = picture.height;
    const int cx = W >> 1, cy = H >> 1;
    // Only the part of the picture's grid that the destination holds is written.
    const int rows = std::min(H, out.height), columns = std::min(W, out.width);
    const double c = std::cos(double(angle)), s = std::sin(double(angle));
    // The terms of each column, the same in every row: cx + u c and cy + u s.
    std::vector<double> ax(static_cast<size_t>(columns)), ay(static_cast<size_t>(columns));
    for (int j = 0; j < columns; ++j) {
      const double u = double(j - cx);
      ax[size_t(j)] = cx + u * c;
      ay[size_t(j)] = cy + u * s;
    }
    const bool small = int64_t{in.pitch} * H < (int64_t{1} << 31);
    if (small) {
      // Each row's run of columns inside the picture once, then tiles of the
      // destination, so that the part of the picture a tile reads (a turned
      // tile) stays in the nearest cache.
      std::vector<std::pair<int, int>> runs(static_cast<size_t>(rows));
      for (int i = 0; i < rows; ++i) {
        const double v = double(i - cy);
        runs[size_t(i)] = InsideRun(W, H, ax.data(), ay.data(), v * s, v * c, columns);
      }
      constexpr int kTileRows = 16, kTileColumns = 512;
      for (int i0 = 0; i0 < rows; i0 += kTileRows) {
        for (int j0 = 0; j0 < columns; j0 += kTileColumns) {
          for (int i = i0; i < std::min(rows, i0 + kTileRows); ++i) {
            const int first = std::max(j0, runs[size_t(i)].first);
            const int end = std::min(j0 + kTileColumns, runs[size_t(i)].second);
            if (first >= end) continue;
            const double v = double(i - cy);
            RotateRow(in, ax.data(), ay.data(), v * s, v * c, first, end, out.At(0, i));
          }
        }
      }
      return kOk;
    }
    for (int i = 0; i < rows; ++i) {
      const double v = double(i - cy);
      P* row = out.At(0, i);
      for (int j = 0; j < columns; ++j) {
        const double fx = ax[size_t(j)] - v * s, fy = ay[size_t(j)] + v * c;
        // Truncation toward zero: values in (-1, 0) land on 0 and are drawn.
        if (fx > -1.0 && fx < W && fy > -1.0 && fy < H) row[j] = in.Row(int(fy))[int(fx)];
      }
    }
    return kOk;
  });
}

#define SEIRAN_RASTER_SHARED(F)                                                                  \
  template EngineStatus FillRect<F>(Surface&, uint32_t, const Rect*);                           \
  template EngineStatus FrameRect<F>(Surface&, uint32_t, const Rect*);                          \
  template EngineStatus Blt<F>(Surface&, int, int, Surface*, const Rect*);                      \
  template EngineStatus BltKeyed<F>(Surface&, int, int, Surface*, const Rect*, uint32_t);       \
  template EngineStatus BltChecker<F>(Surface&, int, int, Surface*, const Rect*, bool, uint32_t); \
  template EngineStatus BltPattern<F>(Surface&, int, int, Surface*, const Rect*, int);          \
  template EngineStatus BltPatternRange<F>(Surface&, int, int, Surface*, const Rect*, int, int); \
  template EngineStatus BltRule<F>(Surface&, int, int, Surface*, const Rect*, Surface*, int, int, \
                                   int);                                                         \
  template EngineStatus GreyAverage<F>(Surface&, const Rect*);                                  \
  template EngineStatus Mosaic<F>(Surface&, int, const Rect*, int, int, int, bool);             \
  template EngineStatus Blur<F>(Surface&, int, Surface*, const Rect*, int);                     \
  template EngineStatus Rotate<F>(Surface&, Surface*, float);

SEIRAN_RASTER_SHARED(Fmt555)
SEIRAN_RASTER_SHARED(Fmt32)

}  // namespace raster
