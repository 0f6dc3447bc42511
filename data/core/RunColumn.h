#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

// A column of a table whose values come in runs: a date for a whole day, one unit, one data
// group for a whole file, one emissivity while it is not changed. Each run is kept once, with
// the row it starts at; a row is found through the run at the start of its block of rows and a
// binary search among the few runs inside that block, so reading a row costs about as much as
// reading a plain column. A column whose every row differs takes 4 bytes a row more than a
// plain one.
template <class T>
class TRunColumn
{
public:
    size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }

    const T& operator[](size_t row) const
    {
        if (FValue.size() == 1)
            return FValue.front(); // one unit, one group, one emissivity: the common column
        const size_t block = row >> kBlockShift;
        size_t lo = FBlockRun[block];
        size_t hi = block + 1 < FBlockRun.size() ? FBlockRun[block + 1] : FValue.size() - 1;
        // The last run of [lo, hi] that starts at or before row.
        while (lo < hi) {
            const size_t mid = (lo + hi + 1) / 2;
            if (FStart[mid] <= row)
                lo = mid;
            else
                hi = mid - 1;
        }
        return FValue[lo];
    }

    void push_back(const T& value)
    {
        if (FSize == 0 || !Same(value, FValue.back())) {
            FStart.push_back(uint32_t(FSize));
            FValue.push_back(value);
        }
        if ((FSize & kBlockMask) == 0)
            FBlockRun.push_back(uint32_t(FValue.size() - 1));
        ++FSize;
    }
    // n rows of value.
    void append(size_t n, const T& value)
    {
        if (n == 0)
            return;
        if (FSize == 0 || !Same(value, FValue.back())) {
            FStart.push_back(uint32_t(FSize));
            FValue.push_back(value);
        }
        const uint32_t run = uint32_t(FValue.size() - 1);
        for (size_t block = (FSize + kBlockMask) >> kBlockShift; (block << kBlockShift) < FSize + n; ++block)
            FBlockRun.push_back(run);
        FSize += n;
    }
    // The rows values[0 .. n - 1].
    void append(const T* values, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            push_back(values[i]);
    }
    // The first n rows of other.
    void append(const TRunColumn& other, size_t n)
    {
        for (size_t run = 0; run < other.FValue.size() && other.FStart[run] < n; ++run) {
            const size_t end = run + 1 < other.FStart.size() ? std::min<size_t>(other.FStart[run + 1], n) : n;
            append(end - other.FStart[run], other.FValue[run]);
        }
    }
    // Every row value: one run.
    void assign(size_t n, const T& value)
    {
        clear();
        append(n, value);
    }
    // Row `row` becomes value; its run is split where needed.
    void set(size_t row, const T& value)
    {
        const T& old = (*this)[row];
        if (Same(old, value))
            return;
        size_t run = RunOf(row);
        const size_t start = FStart[run];
        const size_t end = run + 1 < FStart.size() ? FStart[run + 1] : FSize;
        if (start == row && end == row + 1) {
            FValue[run] = value;
        } else if (start == row) {
            FStart.insert(FStart.begin() + std::ptrdiff_t(run), uint32_t(row));
            FValue.insert(FValue.begin() + std::ptrdiff_t(run), value);
            FStart[run + 1] = uint32_t(row + 1);
        } else if (end == row + 1) {
            FStart.insert(FStart.begin() + std::ptrdiff_t(run + 1), uint32_t(row));
            FValue.insert(FValue.begin() + std::ptrdiff_t(run + 1), value);
        } else {
            const T rest = old;
            FStart.insert(FStart.begin() + std::ptrdiff_t(run + 1), {uint32_t(row), uint32_t(row + 1)});
            FValue.insert(FValue.begin() + std::ptrdiff_t(run + 1), {value, rest});
        }
        IndexBlocks();
    }
    void clear()
    {
        std::vector<uint32_t>().swap(FStart);
        std::vector<T>().swap(FValue);
        std::vector<uint32_t>().swap(FBlockRun);
        FSize = 0;
    }
    // Runs kept now, the value of each (to change values without changing the runs), and the
    // bytes they take.
    size_t runs() const { return FValue.size(); }
    T& runValue(size_t run) { return FValue[run]; }
    size_t memory() const
    {
        return FStart.capacity() * sizeof(uint32_t) + FValue.capacity() * sizeof(T)
               + FBlockRun.capacity() * sizeof(uint32_t);
    }

private:
    static constexpr size_t kBlockShift = 8;
    static constexpr size_t kBlockMask = (size_t(1) << kBlockShift) - 1;

    static bool Same(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

    size_t RunOf(size_t row) const { return size_t(&(*this)[row] - FValue.data()); }

    // The run at the start of every block, anew.
    void IndexBlocks()
    {
        FBlockRun.clear();
        size_t run = 0;
        for (size_t row = 0; row < FSize; row += size_t(1) << kBlockShift) {
            while (run + 1 < FStart.size() && FStart[run + 1] <= row)
                ++run;
            FBlockRun.push_back(uint32_t(run));
        }
    }

    std::vector<uint32_t> FStart;    // the first row of each run
    std::vector<T> FValue;           // the value of each run
    std::vector<uint32_t> FBlockRun; // the run of the first row of each block
    size_t FSize = 0;
};
