// Band-parallel frames: the rotation and the binning of the faces by the rows they touch cut into
// shares, then the screen into bands of whole rows, each band projecting and drawing its own
// faces, all on the thread team (frame/workers.h); the bands planned by the rows' timed costs,
// and how many a thread takes adapted to whether the threads keep up.
#include "frame/bands.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <utility>

#include "frame/faces.h"
#include "frame/frame.h"
#include "frame/projection.h"
#include "frame/trail.h"
#include "frame/workers.h"

namespace {

// The ShadeColour of every vertex, looked up as its normal is rotated (a corner's colour depends
// on its vertex alone, so each is read once, not once per face corner); the shaded modes find a
// face's corner colours there.
uint32_t VertexShades[MaxVertices];
void lookUpVertexShades(int begin, int end) {
    for (int i = begin; i < end; ++i)
        VertexShades[i] = ShadeMap[tableIndex(pairToTable(widenXY(RotatedNormals[i])))];
}
struct VertexCornerShades {
    static uint32_t of(int, int, uint16_t vertex) { return VertexShades[vertex]; }
};

// The screen row of a vertex, the y its corners take, found from the model's vertex by the
// rotation's y alone and writeCorner's rounding of y * zoom + centre (the same double
// product and sum, rounded by cvtsd2si as cvtpd2dq rounds, and outside the 16-bit range -32768
// as there), so that the faces are binned while the vertices are rotated, in the same stage.
float RowCo = 1, RowSi = 0; // the frame's rotation, set before the pieces start
struct VertexRows {
    [[gnu::always_inline]] static int32_t of(uint16_t vertex) {
        return roundToInt16(static_cast<double>(rotatedY(ModelVertices[vertex], RowCo, RowSi)) * FrameZoom +
                            ScreenCentreY);
    }
};
// The faces of each band, binned by their corners' rows. Each binning piece takes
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

// The faces of one mode in a banded frame. bin(): a share of the faces binned by the bands their
// rows touch; drawBand(): every face of one band projected and drawn.
template <class Entry>
struct ModeBands {
    using Kind = typename Entry::Kind;
    // Whether a banded frame looks up the vertices' colours while it rotates them.
    static constexpr bool ShadesVertices = Entry::ShadedCorners > 0;
    // A share of the faces binned by the rows of their corners, so that a band looks at its own
    // faces only and never sets up one that misses its rows.
    static void bin(int piece) {
        const int begin = PieceFirstFace[piece], end = PieceFirstFace[piece + 1];
        PieceBins bins;
        startBins(bins);
        for (int i = begin; i < end; ++i)
            binFace(bins, begin, i, Kind::template rows<VertexRows>(FaceList[i]));
        keepBins(bins, FaceBins[piece]);
    }
    // The bench's figures of the last banded frame, found again from its rows and bands after
    // it, so that the frame itself counts nothing.
    static BandedFaceCounts countBands() {
        BandedFaceCounts sum{};
        for (int i = 0; i < FaceCount; ++i) {
            const BandRange bands = bandsOf(Kind::template rows<VertexRows>(FaceList[i]));
            if (bands.first > bands.last) continue;
            ++sum.faces;
            sum.setups += bands.last - bands.first + 1;
            sum.straddling += bands.last > bands.first;
        }
        return sum;
    }
    // The band's faces, in face order, each projected by the band's own thread just before the
    // face ahead of it is drawn, as in the one-thread frame: a face that straddles bands is
    // projected in each, which costs less than fetching every face's values from the cache of
    // another thread that projected them (72 bytes or more a face, against the 24 of its vertex
    // and normal).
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

// The two stages of every mode that a banded frame runs apart.
struct BandedMode {
    void (*bin)(int piece);
    void (*draw)(int band, BandPass rows);
    BandedFaceCounts (*count)();
    bool shadesVertices;
};
// One table per technique, as the one-thread frame's drawers (frame/frame.cpp).
using BandedModeTable = std::array<BandedMode, RenderModeCount>;
template <class Technique, std::size_t... Mode>
constexpr BandedModeTable bandedModes(std::index_sequence<Mode...>) {
    using Kinds = ModeKinds<BandPass, Technique>;
    return {BandedMode{&ModeBands<typename Kinds::template At<Mode>>::bin,
                       &ModeBands<typename Kinds::template At<Mode>>::drawBand,
                       &ModeBands<typename Kinds::template At<Mode>>::countBands,
                       ModeBands<typename Kinds::template At<Mode>>::ShadesVertices}...};
}
template <std::size_t... Technique>
constexpr std::array<BandedModeTable, TechniqueCount>
techniqueBandedModes(std::index_sequence<Technique...>) {
    return {bandedModes<Techniques::At<Technique>>(std::make_index_sequence<RenderModeCount>())...};
}
constexpr std::array<BandedModeTable, TechniqueCount> BandedModes =
    techniqueBandedModes(std::make_index_sequence<TechniqueCount>());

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
    Banded = {rotationAt(RotationStep), depthClearValue(), TrailEnabled == 0,
              BandedModes[techniqueDrawn()][modeDrawn()], sharedPiecesFor(threads)};
    FrameZoom = ZoomScale;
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
