#pragma once

// What a line through very many points needs to draw at a given width. For a plot `columns`
// pixel columns wide showing keys lower..upper, each column keeps the points that decide its
// pixels: its first, its lowest, its highest and its last, in their order. The line through
// them covers the same pixels as the line through every point: the same extremes in every
// column, the same joins from one column to the next. Plain C++, no widgets.
//
// The points are indices begin..end-1 whose keys never decrease; key(i) and value(i) read them.

#include <algorithm>
#include <vector>

namespace ChartEnvelope {

// The first lowest (lo) and first highest (hi) point of [from, to), from < to, by looking at
// every point.
template <class Value>
void ScanExtremes(int from, int to, const Value& value, int& lo, int& hi)
{
    lo = from;
    hi = from;
    double low = value(from);
    double high = low;
    for (int i = from + 1; i < to; ++i) {
        const double v = value(i);
        if (v < low) {
            low = v;
            lo = i;
        } else if (v > high) {
            high = v;
            hi = i;
        }
    }
}

// The lowest and highest value of each block of BlockSize consecutive points, made once and
// extended as points come, so that the extremes of a long run of points cost a look at its
// blocks and at most two partial blocks instead of at every point. 24 bytes a block.
class TBlockExtremes
{
public:
    static constexpr int BlockSize = 64;

    void Clear() { FBlocks.clear(); }
    // Points summed up: whole blocks from point 0.
    int Covered() const { return int(FBlocks.size()) * BlockSize; }

    // Sums up the whole blocks of points 0..count-1 not summed up yet.
    template <class Value>
    void Extend(int count, const Value& value)
    {
        for (int from = Covered(); from + BlockSize <= count; from += BlockSize) {
            TBlock b{};
            ScanExtremes(from, from + BlockSize, value, b.LowAt, b.HighAt);
            b.Low = value(b.LowAt);
            b.High = value(b.HighAt);
            FBlocks.push_back(b);
        }
    }

    // The same as ScanExtremes for points the blocks may cover or not.
    template <class Value>
    void Extremes(int from, int to, const Value& value, int& lo, int& hi) const
    {
        lo = from;
        hi = from;
        double low = value(from);
        double high = low;
        auto point = [&](int i) {
            const double v = value(i);
            if (v < low) {
                low = v;
                lo = i;
            } else if (v > high) {
                high = v;
                hi = i;
            }
        };
        int i = from + 1;
        // Up to the first block boundary, then whole blocks, then the rest; in order, so that
        // ties keep the first point as a scan does.
        const int head = std::min(to, (i + BlockSize - 1) / BlockSize * BlockSize);
        for (; i < head; ++i)
            point(i);
        const int blocksEnd = std::min(to, Covered());
        for (; i + BlockSize <= blocksEnd; i += BlockSize) {
            const TBlock& b = FBlocks[size_t(i / BlockSize)];
            if (b.Low < low) {
                low = b.Low;
                lo = b.LowAt;
            }
            if (b.High > high) {
                high = b.High;
                hi = b.HighAt;
            }
        }
        for (; i < to; ++i)
            point(i);
    }

private:
    struct TBlock
    {
        double Low;
        double High;
        int LowAt;
        int HighAt;
    };
    std::vector<TBlock> FBlocks;
};

// The first index in [begin, end) whose key is not below x; end when there is none.
template <class Key>
int FirstAtOrAfter(int begin, int end, double x, const Key& key)
{
    while (begin < end) {
        const int mid = begin + (end - begin) / 2;
        if (key(mid) < x)
            begin = mid + 1;
        else
            end = mid;
    }
    return begin;
}

// The first index in [begin, end) whose key is above x; end when there is none.
template <class Key>
int FirstAfter(int begin, int end, double x, const Key& key)
{
    while (begin < end) {
        const int mid = begin + (end - begin) / 2;
        if (key(mid) <= x)
            begin = mid + 1;
        else
            end = mid;
    }
    return begin;
}

// Calls use(i) in increasing order, each index once, for the points to draw of [begin, end):
// the last point before lower and the first after upper (so the line leaves the plot where it
// should), and between them every point when at most exactLimit keys lie in [lower, upper],
// otherwise each column's first, lowest, highest and last point; extremes(from, to, lo, hi)
// finds a column's lowest and highest point as ScanExtremes does. Returns whether the points
// were reduced to the columns.
template <class Key, class Extremes, class Use>
bool Select(int begin, int end, double lower, double upper, int columns, int exactLimit, const Key& key,
            const Extremes& extremes, const Use& use)
{
    if (begin >= end)
        return false;
    const int first = FirstAtOrAfter(begin, end, lower, key);
    const int stop = FirstAfter(first, end, upper, key);
    if (first > begin)
        use(first - 1);
    const bool reduce = stop - first > exactLimit && upper > lower;
    if (!reduce) {
        for (int i = first; i < stop; ++i)
            use(i);
    } else {
        if (columns < 1)
            columns = 1;
        const double width = (upper - lower) / columns;
        int last = -1;
        auto once = [&](int i) {
            if (i > last) {
                use(i);
                last = i;
            }
        };
        int from = first;
        for (int c = 0; c < columns && from < stop; ++c) {
            const int to = c == columns - 1 ? stop : FirstAtOrAfter(from, stop, lower + (c + 1) * width, key);
            if (to == from)
                continue;
            int lo = from;
            int hi = from;
            extremes(from, to, lo, hi);
            once(from);
            once(lo < hi ? lo : hi);
            once(lo < hi ? hi : lo);
            once(to - 1);
            from = to;
        }
    }
    if (stop < end)
        use(stop);
    return reduce;
}

} // namespace ChartEnvelope
