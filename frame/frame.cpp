// The per-frame driver: clear, rotate, project, derive each mode's corner attributes, rasterize.
#include "frame/frame.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "frame/trail.h"
#include "frame/workers.h"
#include "lighting/textures.h"
#include "raster/bump_env.h"
#include "raster/bump_env_texture.h"
#include "raster/depth_grey.h"
#include "raster/env_texture.h"
#include "raster/flat.h"
#include "raster/flat_float.h"
#include "raster/gouraud.h"
#include "raster/line.h"
#include "raster/skeleton.h"
#include "raster/texture.h"
#include "raster/textured_gouraud.h"

uint8_t RenderMode = 0;
uint8_t TrailEnabled = 0;
int32_t RotationStep = 0;
float ZoomScale = DefaultZoomScale;
alignas(16) Vector3f RotatedVertices[MaxVertices];
alignas(16) Vector3f RotatedNormals[MaxVertices];
Workload FrameWorkload;

#if defined(FACETLAB_ROTATION_FORM_A)
// Form A: every product and sum in single precision. Each step forms its four products in one
// packed multiplication; the horizontal addition of (a, -b, c, d) gives a - b and c + d, which
// equal the single-precision difference and sum exactly.
Vector3f rotatePoint(const Vector3f& p, float co, float si) {
    const __m128 first = _mm_mul_ps(_mm_setr_ps(p.z, p.y, p.y, p.z), _mm_setr_ps(co, -si, co, si));
    const __m128 firstSums = _mm_hadd_ps(first, first); // co z - si y, co y + si z
    const float y1 = _mm_cvtss_f32(firstSums);
    const float z1 = _mm_cvtss_f32(_mm_shuffle_ps(firstSums, firstSums, _MM_SHUFFLE(1, 1, 1, 1)));
    const __m128 second = _mm_mul_ps(_mm_setr_ps(p.x, z1, p.x, z1), _mm_setr_ps(si, co, co, -si));
    const __m128 secondSums = _mm_hadd_ps(second, second); // si x + co z1, co x - si z1
    const float x2 = _mm_cvtss_f32(secondSums);
    const float z2 = _mm_cvtss_f32(_mm_shuffle_ps(secondSums, secondSums, _MM_SHUFFLE(1, 1, 1, 1)));
    return {x2, y1, z2};
}
// The y of rotatePoint alone: the same two single-precision products and their sum, which the
// packed multiplication and the horizontal addition round exactly as scalar operations do.
float rotatedY(const Vector3f& p, float co, float si) {
    const float zCo = p.z * co, yNegSi = p.y * -si;
    return zCo + yNegSi;
}
#else
// Form B: each result formed in double from the float inputs and rounded when stored; the
// second step uses the rounded z1.
Vector3f rotatePoint(const Vector3f& p, float co, float si) {
    const double c = co, s = si;
    const float y1 = static_cast<float>(c * p.y + s * p.z);
    const float z1 = static_cast<float>(c * p.z - s * p.y);
    const float x2 = static_cast<float>(c * p.x - s * z1);
    const float z2 = static_cast<float>(s * p.x + c * z1);
    return {x2, y1, z2};
}
// The y of rotatePoint alone, by the same double expression.
float rotatedY(const Vector3f& p, float co, float si) {
    const double c = co, s = si;
    return static_cast<float>(c * p.y + s * p.z);
}
#endif

int16_t roundToInt16(double value) {
    // cvtsd2si rounds by the MXCSR mode, nearest even (nothing changes it); NaN and values beyond
    // the int32 range give 0x80000000, which the range test maps to -32768 like any value
    // outside -32768..32767.
    const int32_t r = _mm_cvtsd_si32(_mm_set_sd(value));
    return static_cast<uint32_t>(r) + 32768u > 65535u ? INT16_MIN : static_cast<int16_t>(r);
}

namespace {

// Two values at once (lanes 0 and 1), each rounded as roundToInt16 rounds one: cvtpd2dq rounds
// by the MXCSR mode like cvtsd2si and gives 0x80000000 for NaN and the int32 overflows; every
// lane outside -32768..32767 becomes -32768, after which the saturating pack is exact. Lane 0
// lands in the low 16 bits.
// The pair in 16-bit lanes 0 and 1 of a vector whose other lanes are 0.
__m128i roundPairToInt16Lanes(__m128d values) {
    const __m128i r = _mm_cvtpd_epi32(values);
    const __m128i outside =
        _mm_or_si128(_mm_cmpgt_epi32(r, _mm_set1_epi32(32767)), _mm_cmplt_epi32(r, _mm_set1_epi32(-32768)));
    const __m128i clamped =
        _mm_or_si128(_mm_andnot_si128(outside, r), _mm_and_si128(outside, _mm_set1_epi32(-32768)));
    return _mm_packs_epi32(clamped, _mm_setzero_si128());
}
uint32_t roundPairToInt16(__m128d values) {
    return static_cast<uint32_t>(_mm_cvtsi128_si32(roundPairToInt16Lanes(values)));
}
// x and y of a vector widened to double: exact.
__m128d widenXY(const Vector3f& v) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&v))));
}
// The table position of a normal's (x, y) in double, both lanes at once: x * 255 + 255 and
// y * 255 + 255, each product and sum rounded as in scalar double arithmetic.
__m128d tablePosition(__m128d xy) {
    const __m128d scale = _mm_set1_pd(255.0);
    return _mm_add_pd(_mm_mul_pd(xy, scale), scale);
}
TableCoord pairToTable(__m128d xy) {
    const uint32_t packed = roundPairToInt16(tablePosition(xy));
    return {static_cast<int16_t>(packed & 0xFFFFu), static_cast<int16_t>(packed >> 16)};
}

} // namespace

TableCoord normalToTable(double nx, double ny) {
    return pairToTable(_mm_setr_pd(nx, ny));
}

uint32_t tableIndex(TableCoord c) {
    // Unsigned, so that the -32768 of a NaN or huge normal wraps instead of overflowing.
    const uint32_t row = static_cast<uint32_t>(static_cast<int32_t>(c.row));
    const uint32_t column = static_cast<uint32_t>(static_cast<int32_t>(c.column));
    return (row * TableSize + column) & (TableEntries - 1u);
}

namespace {

// What a mode's corners carry besides screen x and y.
enum CornerNeeds : unsigned {
    NeedDepth = 1,      // 16-bit integer depth
    NeedFloatDepth = 2, // float depth (the modes whose depth format is Float)
    NeedShade = 4,      // blue, green, red of ShadeColour
    NeedTexCoord = 8,   // u, v from VertexTexCoords
    NeedEnv = 16,       // envU, envV = EnvCoord
    NeedEnvAsTex = 32,  // u, v = EnvCoord (mode 2)
};

// ZoomScale widened once per frame.
double Zoom = DefaultZoomScale;

// Writes one corner; shade is its ShadeColour, for the modes that need it (looked up
// beforehand). Fields the mode does not use are 0. The corner takes two stores, its eight
// 16-bit fields (x, y, depth, blue, green, red, u, v) as one vector and envU, envV and the float
// depth as one 64-bit value, not a store per field: each store needs a store-buffer entry, and
// while a masked-store program draws, that buffer is mostly full of slowly draining byte-masked
// stores (a store per field cost those programs a twentieth of the Gouraud frame).
static_assert(offsetof(ScreenVertex, depth) == 4 && offsetof(ScreenVertex, blue) == 6 &&
              offsetof(ScreenVertex, u) == 12 && offsetof(ScreenVertex, envU) == 16 &&
              offsetof(ScreenVertex, floatDepth) == 20 && sizeof(ScreenVertex) == 24);
template <unsigned Needs>
void writeCorner(ScreenVertex& out, uint16_t vertex, uint32_t shade = 0) {
    const Vector3f& p = RotatedVertices[vertex];
    // Each product of two floats is exact in double; the sum is the one rounding before the
    // conversion to an integer (or to float for the float depth).
    __m128i head = roundPairToInt16Lanes(
        _mm_add_pd(_mm_mul_pd(widenXY(p), _mm_set1_pd(Zoom)), _mm_setr_pd(ScreenCentreX, ScreenCentreY)));
    __m128i tail = _mm_setzero_si128();
    if constexpr ((Needs & NeedDepth) != 0)
        head = _mm_insert_epi16(head, roundToInt16(p.z * Zoom + 1000.0), 2);
    if constexpr ((Needs & NeedFloatDepth) != 0) {
        const float depth = static_cast<float>(p.z * Zoom + 1000.0);
        tail = _mm_slli_si128(_mm_castps_si128(_mm_set_ss(depth)), 4);
    }
    if constexpr ((Needs & NeedShade) != 0) {
        // Blue, green, red widened to 16 bits, into lanes 3, 4, 5.
        const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(shade & 0xFFFFFFu));
        head = _mm_or_si128(head, _mm_slli_si128(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), 6));
    }
    if constexpr ((Needs & (NeedEnv | NeedEnvAsTex)) != 0) {
        // Column and row of the table position in lanes 0 and 1.
        const __m128i t = roundPairToInt16Lanes(tablePosition(widenXY(RotatedNormals[vertex])));
        if constexpr ((Needs & NeedEnv) != 0) tail = _mm_or_si128(tail, t);
        if constexpr ((Needs & NeedEnvAsTex) != 0) head = _mm_or_si128(head, _mm_slli_si128(t, 12));
    }
    if constexpr ((Needs & NeedTexCoord) != 0) {
        const __m128i uv = _mm_cvtsi32_si128(std::bit_cast<int>(VertexTexCoords[vertex]));
        head = _mm_or_si128(head, _mm_slli_si128(uv, 12));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&out), head);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&out.envU), tail);
}
template <unsigned Needs>
ScreenVertex corner(uint16_t vertex, uint32_t shade = 0) {
    ScreenVertex c;
    writeCorner<Needs>(c, vertex, shade);
    return c;
}

// ShadeMap index of the face's mean normal (not renormalised).
uint32_t faceColourIndex(const Face& f) {
    const Vector3f& a = RotatedNormals[f.a];
    const Vector3f& b = RotatedNormals[f.b];
    const Vector3f& c = RotatedNormals[f.c];
    // (x, y) of the three summed and divided by 3 in double, both lanes at once.
    const __m128d sum = _mm_add_pd(_mm_add_pd(widenXY(a), widenXY(b)), widenXY(c));
    return tableIndex(pairToTable(_mm_div_pd(sum, _mm_set1_pd(3.0))));
}

LineEndpoint endpoint(const ScreenVertex& c) {
    return {c.x, c.y, c.depth, c.red, c.green, c.blue};
}

// The corner attributes that several modes share.
constexpr unsigned Shaded = NeedDepth | NeedShade;
constexpr unsigned Textured = NeedDepth | NeedTexCoord;
constexpr unsigned EnvTextured = NeedDepth | NeedTexCoord | NeedEnv;

// The ShadeColour of each face corner, looked up for all faces before a shaded mode draws:
// one loop of independent reads of a table larger than the second-level cache, instead of
// one read on the way to every face.
uint32_t CornerShades[MaxFaces][3];
template <int Corners>
void lookUpCornerShades(int begin, int end) {
    for (int i = begin; i < end; ++i) {
        const Face& f = FaceList[i];
        const uint16_t vertices[3] = {f.a, f.b, f.c};
        for (int k = 0; k < Corners; ++k) {
            const Vector3f& n = RotatedNormals[vertices[k]];
            CornerShades[i][k] = ShadeMap[tableIndex(pairToTable(widenXY(n)))];
        }
    }
}

// Banded frames: the ShadeColour of every vertex, looked up as its normal is rotated (a
// corner's colour depends on its vertex alone, so each is read once, not once per face corner).
uint32_t VertexShades[MaxVertices];
void lookUpVertexShades(int begin, int end) {
    for (int i = begin; i < end; ++i)
        VertexShades[i] = ShadeMap[tableIndex(pairToTable(widenXY(RotatedNormals[i])))];
}
// Where the shaded modes find a face's corner colours: looked up per face corner (the one-thread
// frame) or per vertex (banded frames).
struct FaceCornerShades {
    static uint32_t of(int face, int k, uint16_t) { return CornerShades[face][k]; }
};
struct VertexCornerShades {
    static uint32_t of(int, int, uint16_t vertex) { return VertexShades[vertex]; }
};

// The rasterizers' pass: a frame drawn only through its corners never calls them.
template <class Pass>
using RasterPass = std::conditional_t<(Pass::Through > FrameStage::Corners), Pass, DrawPass>;
template <class Pass>
constexpr bool Rasterizes = Pass::Through > FrameStage::Corners;

// The rows first .. end - 1 a face can draw in: a triangle's from its top corner's row to the
// row above its bottom corner's; a line's every row from one endpoint's to the other's.
struct RowSpan {
    int32_t first, end;
};
// The three corners with which the values of every triangle face begin, written in place:
// shade is read by the shaded modes only.
struct FaceCorners {
    ScreenVertex a, b, c;
};
template <unsigned Needs, class Shades>
[[gnu::always_inline]] inline void writeFaceCorners(int i, FaceCorners& v) {
    const Face& f = FaceList[i];
    writeCorner<Needs>(v.a, f.a, Shades::of(i, 0, f.a));
    writeCorner<Needs>(v.b, f.b, Shades::of(i, 1, f.b));
    writeCorner<Needs>(v.c, f.c, Shades::of(i, 2, f.c));
}

// Banded frames: the screen row of a vertex, the y its corners take, found from the model's vertex
// by the rotation's y alone and writeCorner's rounding of y * zoom + centre (the same double
// product and sum, rounded by cvtsd2si as cvtpd2dq rounds, and outside the 16-bit range -32768
// as there), so that the faces are binned while the vertices are rotated, in the same stage.
float RowCo = 1, RowSi = 0; // the frame's rotation, set before the pieces start
[[gnu::always_inline]] inline int32_t vertexRow(uint16_t vertex) {
    return roundToInt16(static_cast<double>(rotatedY(ModelVertices[vertex], RowCo, RowSi)) * Zoom +
                        ScreenCentreY);
}
// The rows of a triangle face, from its corners' rows.
[[gnu::always_inline]] inline RowSpan triangleRows(const Face& f) {
    const int32_t a = vertexRow(f.a), b = vertexRow(f.b), c = vertexRow(f.c);
    return {std::min({a, b, c}), std::max({a, b, c})};
}

// Banded frames: the faces of each band, binned by their corners' rows. Each binning piece takes
// a share of the faces and puts each face's number into every band its rows touch, in
// face order, at the place of its share in the band's list: a band's list holds each face at
// most once, so piece p's entries of band b fit between its share's first face and the next
// share's, no two pieces write one place, and nothing overflows. A band then walks the pieces'
// entries in piece order, which is face order: the faces the whole frame draws in its rows, in
// the same order, with none of the others looked at.
constexpr int MaxBands = FrameHeight; // of one row each
constexpr int MaxFacePieces = 256;
static_assert(MaxFaces <= 65536, "face numbers are kept in 16 bits");
alignas(64) uint16_t BandFaces[MaxBands][MaxFaces];
// What one binning piece binned: its entries in each band.
struct alignas(64) PieceBins {
    uint16_t counts[MaxBands];
};
PieceBins FaceBins[MaxFacePieces];
// Of the running banded frame: the band of each row, the bands (planBands sets both), and where
// each binning piece's share of the faces begins (the last entry: FaceCount).
uint16_t BandOfRow[FrameHeight];
int PlannedBands = 0;
int BinnedPieces = 0;
int PieceFirstFace[MaxFacePieces + 1];

// A piece fills its bins in its own variables while it runs (the counts apart from the face
// numbers they place, so that a store of one is not taken to change the other) and stores them
// once at its end.
void startBins(PieceBins& bins) {
    std::fill_n(bins.counts, PlannedBands, uint16_t{0});
}
void keepBins(const PieceBins& bins, PieceBins& kept) {
    std::copy_n(bins.counts, PlannedBands, kept.counts);
}
// The bands a face's rows touch on the screen: first .. last, none where first > last.
struct BandRange {
    int first, last;
};
[[gnu::always_inline]] inline BandRange bandsOf(RowSpan rows) {
    const int top = std::max(rows.first, 0), end = std::min(rows.end, FrameHeight);
    if (top >= end) return {1, 0};
    return {BandOfRow[top], BandOfRow[end - 1]};
}
// Face i, of the share that begins at face first, into the bands of its rows on the screen.
[[gnu::always_inline]] inline void binFace(PieceBins& bins, int first, int i, RowSpan rows) {
    const BandRange bands = bandsOf(rows);
    for (int band = bands.first; band <= bands.last; ++band)
        BandFaces[band][first + bins.counts[band]++] = static_cast<uint16_t>(i);
}

// The kinds of face a mode draws. Each gives the per-face values it projects (prepare) and
// hands them to its rasterizer with the pass (draw: all rows, or a band's), or, in a pass
// through the corners only, keeps them.
// A face to a rasterizer that takes only the three corners, ...
template <class Pass, unsigned Needs,
          void (*drawTriangle)(const ScreenVertex&, const ScreenVertex&, const ScreenVertex&,
                               RasterPass<Pass>)>
struct TriangleFace {
    static constexpr bool WritesFloatDepth = (Needs & NeedFloatDepth) != 0;
    using Values = FaceCorners;
    template <class Shades = FaceCornerShades>
    static void prepare(int i, Values& v) {
        writeFaceCorners<Needs, Shades>(i, v);
    }
    static RowSpan rows(const Face& f) { return triangleRows(f); }
    static void draw(const Values& v, [[maybe_unused]] RasterPass<Pass> pass) {
        if constexpr (Rasterizes<Pass>)
            drawTriangle(v.a, v.b, v.c, pass);
        else
            keepValues(v);
    }
};
// ... to the texture rasterizer with its table, ...
template <class Pass, unsigned Needs, const uint32_t* table>
struct TextureFace {
    static constexpr bool WritesFloatDepth = (Needs & NeedFloatDepth) != 0;
    using Values = FaceCorners;
    template <class Shades = FaceCornerShades>
    static void prepare(int i, Values& v) {
        writeFaceCorners<Needs, Shades>(i, v);
    }
    static RowSpan rows(const Face& f) { return triangleRows(f); }
    static void draw(const Values& v, [[maybe_unused]] RasterPass<Pass> pass) {
        if constexpr (Rasterizes<Pass>)
            drawTextureTriangle(v.a, v.b, v.c, table, pass);
        else
            keepValues(v);
    }
};
// ... to a flat rasterizer with the face colour, alpha forced to 0xFF: its ShadeMap entry is
// fetched while the face before is drawn (the table is larger than the second-level cache), ...
template <class Pass, unsigned Needs,
          void (*drawTriangle)(const ScreenVertex&, const ScreenVertex&, const ScreenVertex&, uint32_t,
                               RasterPass<Pass>)>
struct FlatFace {
    static constexpr bool WritesFloatDepth = (Needs & NeedFloatDepth) != 0;
    struct Values : FaceCorners {
        uint32_t colourIndex;
    };
    template <class Shades = FaceCornerShades>
    static void prepare(int i, Values& v) {
        const uint32_t index = faceColourIndex(FaceList[i]);
        _mm_prefetch(reinterpret_cast<const char*>(ShadeMap + index), _MM_HINT_T0);
        writeFaceCorners<Needs, Shades>(i, v);
        v.colourIndex = index;
    }
    static RowSpan rows(const Face& f) { return triangleRows(f); }
    static void draw(const Values& v, [[maybe_unused]] RasterPass<Pass> pass) {
        const uint32_t colour = ShadeMap[v.colourIndex] | 0xFF000000u;
        if constexpr (Rasterizes<Pass>)
            drawTriangle(v.a, v.b, v.c, colour, pass);
        else
            keepValues(v, colour);
    }
};
// ... and to the line drawer, from the first to the second corner.
template <class Pass>
struct LineFace {
    static constexpr bool WritesFloatDepth = false;
    struct Values {
        LineEndpoint p, q;
    };
    template <class Shades = FaceCornerShades>
    static void prepare(int i, Values& v) {
        const Face& f = FaceList[i];
        v = {endpoint(corner<Shaded>(f.a, Shades::of(i, 0, f.a))),
             endpoint(corner<Shaded>(f.b, Shades::of(i, 1, f.b)))};
    }
    // From the first corner's row to the second's, both included.
    static RowSpan rows(const Face& f) {
        const int32_t p = vertexRow(f.a), q = vertexRow(f.b);
        return {std::min(p, q), std::max(p, q) + 1};
    }
    static void draw(const Values& v, [[maybe_unused]] RasterPass<Pass> pass) {
        if constexpr (Rasterizes<Pass>)
            drawShadedLine(v.p, v.q, pass);
        else
            keepValues(v);
    }
};

// The faces of one mode. all(): one loop, so the per-face call is direct; the shaded modes look
// up their corner colours first. Each face's values are projected before the face ahead of it
// is drawn: the same work per corner, done earlier, so that its loads and roundings overlap
// that drawing instead of delaying the face they belong to. bin() and drawBand(): the same
// frame for banded frames, whose pieces each bin a share of the faces by the bands their rows
// touch, and then project and draw every face of one band.
template <class Kind, int ShadedCorners = 0>
struct ModeFaces {
    static void all() {
        if constexpr (ShadedCorners > 0) lookUpCornerShades<ShadedCorners>(0, FaceCount);
        if (FaceCount == 0) return;
        // Two slots, the face drawn and the one after it, taking turns (no copy of the values).
        typename Kind::Values slots[2];
        Kind::prepare(0, slots[0]);
        for (int i = 0; i < FaceCount; ++i) {
            if (i + 1 < FaceCount) Kind::prepare(i + 1, slots[(i + 1) & 1]);
            Kind::draw(slots[i & 1], {});
        }
    }
    // Whether a banded frame looks up the vertices' colours while it rotates them.
    static constexpr bool ShadesVertices = ShadedCorners > 0;
    // A share of the faces binned by the rows of their corners, so that a band looks at its own
    // faces only and never sets up one that misses its rows.
    static void bin(int piece) {
        const int begin = PieceFirstFace[piece], end = PieceFirstFace[piece + 1];
        PieceBins bins;
        startBins(bins);
        for (int i = begin; i < end; ++i) binFace(bins, begin, i, Kind::rows(FaceList[i]));
        keepBins(bins, FaceBins[piece]);
    }
    // The bench's figures of the last banded frame, found again from its rows and bands after
    // it, so that the frame itself counts nothing.
    static BandedFaceCounts countBands() {
        BandedFaceCounts sum{};
        for (int i = 0; i < FaceCount; ++i) {
            const BandRange bands = bandsOf(Kind::rows(FaceList[i]));
            if (bands.first > bands.last) continue;
            ++sum.faces;
            sum.setups += bands.last - bands.first + 1;
            sum.straddling += bands.last > bands.first;
        }
        return sum;
    }
    // The band's faces, in face order, each projected by the band's own thread just before the
    // face ahead of it is drawn, as in all(): a face that straddles bands is projected in each,
    // which costs less than fetching every face's values from the cache of another thread that
    // projected them (72 bytes or more a face, against the 24 of its vertex and normal).
    static void drawBand(int band, BandPass rows) {
        const uint16_t* const faces = BandFaces[band];
        typename Kind::Values slots[2];
        int k = 0;
        for (int piece = 0; piece < BinnedPieces; ++piece) {
            const uint16_t* entry = faces + PieceFirstFace[piece];
            const uint16_t* const end = entry + FaceBins[piece].counts[band];
            for (; entry < end; ++entry, ++k) {
                Kind::template prepare<VertexCornerShades>(*entry, slots[k & 1]);
                if (k > 0) Kind::draw(slots[(k - 1) & 1], rows);
            }
        }
        if (k > 0) Kind::draw(slots[(k - 1) & 1], rows);
    }
};

// The faces of every mode of frame/modes.def, drawn as Pass (R: the rasterizers' instantiation),
// and the number of corners of each face whose shade colour is looked up first.
template <class FaceKind, int ShadedCorners = 0>
struct ModeEntry {
    using Kind = FaceKind;
    using Faces = ModeFaces<FaceKind, ShadedCorners>;
};
template <class... Entry>
struct ModeList {
    template <std::size_t Mode>
    using At = std::tuple_element_t<Mode, std::tuple<Entry...>>;
    template <std::size_t Mode>
    using Faces = typename At<Mode>::Faces;
    static constexpr std::size_t Count = sizeof...(Entry);
};
// The lines of the list, each after a comma: the first type is only there to take the first one.
template <class Ignored, class... Entry>
struct ModeListAfter {
    using type = ModeList<Entry...>;
};
#define MODE(name, depth, groups, peer, reciprocal, ...) , ModeEntry<__VA_ARGS__>
template <class Pass, class R = RasterPass<Pass>>
using ModeKinds = typename ModeListAfter<void
#include "frame/modes.def"
                                         >::type;
#undef MODE

// The list and the drivers agree: one driver per line, and a mode writes float depths exactly
// where the list says its depth buffer holds floats (which decides its clear value).
static_assert(ModeKinds<DrawPass>::Count == RenderModeCount);
template <std::size_t... Mode>
constexpr bool floatDepthsAgree(std::index_sequence<Mode...>) {
    return ((ModeKinds<DrawPass>::At<Mode>::Kind::WritesFloatDepth ==
             (RenderModes[Mode].depth == DepthFormat::Float)) &&
            ...);
}
static_assert(floatDepthsAgree(std::make_index_sequence<RenderModeCount>()),
              "frame/modes.def: a mode's depth format and its faces' corner depth disagree");

using ModeDrawer = void (*)();
template <class Pass, std::size_t... Mode>
constexpr std::array<ModeDrawer, RenderModeCount> modeDrawers(std::index_sequence<Mode...>) {
    return {&ModeKinds<Pass>::template Faces<Mode>::all...};
}
template <class Pass>
constexpr std::array<ModeDrawer, RenderModeCount>
    ModeDrawers = modeDrawers<Pass>(std::make_index_sequence<RenderModeCount>());

// RotationStep x AngleStep is exact in double; cos and sin are rounded to float once.
struct Rotation {
    float co, si;
};
Rotation frameRotation() {
    const double theta = static_cast<double>(RotationStep) * std::bit_cast<float>(AngleStepBits);
    return {static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta))};
}
// Vertices and normals begin .. end - 1.
void rotateVertices(int begin, int end, Rotation r) {
    for (int i = begin; i < end; ++i) RotatedVertices[i] = rotatePoint(ModelVertices[i], r.co, r.si);
    for (int i = begin; i < end; ++i) RotatedNormals[i] = rotatePoint(VertexNormals[i], r.co, r.si);
}

} // namespace

int32_t depthClearValue() {
    return RenderModes[modeDrawn()].depth == DepthFormat::Float ? static_cast<int32_t>(FloatDepthClearBits)
                                                                : FixedDepthClear;
}

template <class Pass>
void drawFrameAs() {
    if (TrailEnabled == 0)
        std::fill_n(FrameBuffer, FramePixels, 0u);
    else
        drawTrailBackground();
    std::fill_n(DepthBuffer, FramePixels, depthClearValue());

    if constexpr (Pass::Through >= FrameStage::Rotation) rotateVertices(0, VertexCount, frameRotation());
    if constexpr (Pass::Through >= FrameStage::Corners) {
        Zoom = ZoomScale;
        ModeDrawers<Pass>[modeDrawn()]();
    }
    // The byte-masked stores of the span fills are non-temporal.
    _mm_sfence();
}
#define FACETLAB_FRAME_INSTANCE(pass, ...) template void drawFrameAs<pass>();
FACETLAB_PASSES(FACETLAB_FRAME_INSTANCE, FACETLAB_FRAME_INSTANCE, FACETLAB_NO_INSTANCE, )
#undef FACETLAB_FRAME_INSTANCE

void drawFrame() {
    drawFrameAs<DrawPass>();
}

namespace {

// The two stages of every mode that a banded frame runs apart.
struct BandedMode {
    void (*bin)(int piece);
    void (*draw)(int band, BandPass rows);
    BandedFaceCounts (*count)();
    bool shadesVertices;
};
template <std::size_t... Mode>
constexpr std::array<BandedMode, RenderModeCount> bandedModes(std::index_sequence<Mode...>) {
    return {BandedMode{&ModeKinds<BandPass>::Faces<Mode>::bin, &ModeKinds<BandPass>::Faces<Mode>::drawBand,
                       &ModeKinds<BandPass>::Faces<Mode>::countBands,
                       ModeKinds<BandPass>::Faces<Mode>::ShadesVertices}...};
}
constexpr std::array<BandedMode, RenderModeCount> BandedModes =
    bandedModes(std::make_index_sequence<RenderModeCount>());

// The pieces of a banded frame: more than threads, so that a thread the scheduler holds off
// leaves its share to the others and delays the frame by at most the piece it holds. The
// stage before the bands is cut into pieces of at least a few dozen vertices or faces (a piece
// costs one claim on the team's counter), each a share of both.
constexpr int SharedPiecesPerThread = 4;
constexpr int MinVerticesPerPiece = 64;
constexpr int MinFacesPerPiece = 32;

// The bands: one per thread while every thread keeps up, three per thread while one comes
// late. A face whose rows straddle bands is set up in each (at 8 threads and the bundled
// model's 8000 faces, 24 bands set up about 13500 faces a frame where 8 bands set up 9800), so
// on a quiet machine one band per thread, which the plan balances by the rows' timed costs, is
// the fastest frame; but a thread held off in its one band holds up the frame for all of it,
// where with three the others take the bands it has not begun. A thread is late where another
// took its one band (it had not begun it when the other had ended its own), or where its band
// took more than twice the bands' mean and 20 microseconds beyond it (held off while drawing;
// the plan keeps the bands' times far closer than that). After a late frame the bands are
// three per thread for a number of frames, then one band per thread is tried again; the number
// doubles while the trials keep finding a thread late (up to MaxFineFrames, so that on a busy
// machine one frame in 512 is tried) and falls back to MinFineFrames after a trial that finds
// none. Where the threads outnumber the processors the process may use, some thread always
// waits for a processor: three bands per thread throughout.
constexpr int FineBandsPerThread = 3;
constexpr int MinFineFrames = 16, MaxFineFrames = 512;
constexpr double LateRatio = 2.0, LateSeconds = 20e-6;
constexpr int DrawingStage = 1; // of the job: rotation and binning, bands
struct BandGrain {
    int perThread = 1;
    int framesLeft = 0;
    int fineFrames = MinFineFrames;
} Grain;

// What every piece of the frame starts from, set before the pieces start.
struct BandedFrame {
    Rotation rotation;
    int32_t depthClear;
    bool clearColour;
    BandedMode mode;
    int sharedPieces;
} Banded;

// The share begin .. end - 1 of piece k of n, in n nearly equal parts of total.
struct Share {
    int begin, end;
};
Share shareOf(int total, int k, int n) {
    return {total * k / n, total * (k + 1) / n};
}
int sharedPiecesFor(int threads) {
    return std::clamp(std::max(VertexCount / MinVerticesPerPiece, FaceCount / MinFacesPerPiece), 1,
                      std::min(threads * SharedPiecesPerThread, MaxFacePieces));
}

// The bands of whole rows, balanced by what the rows cost in the frames before: each band's
// drawing is timed, its time spread evenly over its rows, and each row's cost follows those
// times (half the old estimate, half the new), so the plan settles within a few frames. The
// first frame takes equal bands. Where a band starts changes which thread draws a row, never
// what the row holds.
double RowCosts[FrameHeight];
int BandStarts[MaxBands + 1];
double BandSeconds[MaxBands];

void planBands(int count) {
    if (PlannedBands > 0) {
        for (int band = 0; band < PlannedBands; ++band) {
            const int top = BandStarts[band], bottom = BandStarts[band + 1];
            const double perRow = BandSeconds[band] / (bottom - top);
            for (int y = top; y < bottom; ++y)
                RowCosts[y] = RowCosts[y] > 0 ? (RowCosts[y] + perRow) / 2 : perRow;
        }
    }
    double total = 0;
    for (const double c : RowCosts) total += c;
    BandStarts[0] = 0;
    int row = 0;
    double sum = 0;
    for (int band = 1; band < count; ++band) {
        // At least one row per band, and one left for each band after it.
        if (total <= 0) {
            row = FrameHeight * band / count;
        } else {
            const double target = total * band / count;
            while (row < FrameHeight - (count - band) &&
                   (row <= BandStarts[band - 1] || sum + RowCosts[row] / 2 < target))
                sum += RowCosts[row++];
        }
        BandStarts[band] = row;
    }
    BandStarts[count] = FrameHeight;
    PlannedBands = count;
    for (int band = 0; band < count; ++band)
        std::fill(BandOfRow + BandStarts[band], BandOfRow + BandStarts[band + 1],
                  static_cast<uint16_t>(band));
}

// One piece of the stage before the bands: a share of the vertices rotated (and their colours
// looked up in the shaded modes) and a share of the faces binned, which needs no rotated vertex
// (vertexRow finds the rows from the model), so both take one stage and one join.
void sharedPiece(int piece) {
    const Share vertices = shareOf(VertexCount, piece, Banded.sharedPieces);
    rotateVertices(vertices.begin, vertices.end, Banded.rotation);
    if (Banded.mode.shadesVertices) lookUpVertexShades(vertices.begin, vertices.end);
    Banded.mode.bin(piece);
}
// One band: its rows cleared and every face drawn in them, timed for the next plan. Each band
// clears its own rows just before it draws them, so it finds them in its own caches, and the
// clear counts in the band's time, by which the bands are balanced.
void drawBand(int band) {
    const auto start = std::chrono::steady_clock::now();
    const BandPass rows{BandStarts[band], BandStarts[band + 1]};
    const int first = rows.top * FrameWidth, pixels = (rows.bottom - rows.top) * FrameWidth;
    if (Banded.clearColour) std::fill_n(FrameBuffer + first, pixels, 0u);
    std::fill_n(DepthBuffer + first, pixels, Banded.depthClear);
    Banded.mode.draw(band, rows);
    BandSeconds[band] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The byte-masked stores are non-temporal: seen by the other threads only after a fence.
    _mm_sfence();
}

} // namespace

namespace {

int bandsPerThread(int threads) {
    return threads > allowedProcessors() ? FineBandsPerThread : Grain.perThread;
}
// After a frame of count bands on threads threads: the bands of the next.
void judgeBands(int count, int perThread) {
    if (perThread > 1) {
        if (Grain.perThread > 1 && --Grain.framesLeft <= 0) Grain.perThread = 1;
        return;
    }
    double sum = 0, longest = 0;
    for (int band = 0; band < count; ++band) {
        sum += BandSeconds[band];
        longest = std::max(longest, BandSeconds[band]);
    }
    const double mean = sum / count;
    const bool late = piecesTakenFromOthers(DrawingStage) > 0 ||
                      (longest > LateRatio * mean && longest - mean > LateSeconds);
    if (!late) {
        Grain.fineFrames = MinFineFrames;
        return;
    }
    Grain.perThread = FineBandsPerThread;
    Grain.framesLeft = Grain.fineFrames;
    Grain.fineFrames = std::min(Grain.fineFrames * 2, MaxFineFrames);
}

} // namespace

void drawFrameInBands(int threads) {
    // The trail pass reads its up and left neighbours' new values: one thread, before the bands.
    if (TrailEnabled != 0) drawTrailBackground();
    threads = std::clamp(threads, 1, MaxWorkers);
    Banded = {frameRotation(), depthClearValue(), TrailEnabled == 0, BandedModes[modeDrawn()],
              sharedPiecesFor(threads)};
    Zoom = ZoomScale;
    RowCo = Banded.rotation.co;
    RowSi = Banded.rotation.si;
    const int perThread = bandsPerThread(threads);
    const int bands = std::min(threads * perThread, MaxBands);
    planBands(bands);
    BinnedPieces = Banded.sharedPieces;
    for (int piece = 0; piece <= Banded.sharedPieces; ++piece)
        PieceFirstFace[piece] = shareOf(FaceCount, piece, Banded.sharedPieces).begin;
    const TeamStage stages[] = {{Banded.sharedPieces, sharedPiece}, {bands, drawBand}};
    runStages(threads, stages, 2);
    judgeBands(bands, perThread);
}

BandedFaceCounts bandedFaceCounts() {
    if (BinnedPieces == 0) return {};
    BandedFaceCounts counts = Banded.mode.count();
    counts.bands = PlannedBands;
    return counts;
}

int bandThreads(long long requested) {
    return static_cast<int>(std::clamp<long long>(requested, 1, std::min(MaxWorkers, allowedProcessors())));
}
