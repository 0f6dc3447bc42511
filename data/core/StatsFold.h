#pragma once

#include <QtGlobal>

// The statistics of values taken in order: how many, minimum, maximum and the running total
// (the average follows from it). The first value starts the figures; every further one is
// folded in after those before it, so that two folds of the same values in the same order give
// the same bits. The table, the .lab reader and the statistics scan of files all fold this way.
struct TStatsFold
{
    qint64 Records = 0;
    double Min = 0.0;
    double Max = 0.0;
    double Total = 0.0;

    void Add(double value)
    {
        if (Records++ == 0) {
            Min = Max = Total = value;
            return;
        }
        if (value < Min)
            Min = value;
        if (value > Max)
            Max = value;
        Total += value;
    }

    // Folds in n values whose minimum and maximum are known (the first of equal ones), next()
    // giving the values one by one in order: the same figures as n calls of Add.
    template <class F>
    void AddRun(qint64 n, double min, double max, F&& next)
    {
        if (n <= 0)
            return;
        qint64 i = 0;
        if (Records == 0) {
            Min = min;
            Max = max;
            Total = next();
            i = 1;
        } else {
            if (min < Min)
                Min = min;
            if (max > Max)
                Max = max;
        }
        double sum = Total;
        for (; i < n; ++i)
            sum += next();
        Total = sum;
        Records += n;
    }

    // Total / Records rounded as Average.
    double Avg() const { return Average(Total, Records); }

    // total / count rounded to one decimal, an exact half to the even digit; 0 when count is
    // not positive.
    static double Average(double total, qint64 count);
};
