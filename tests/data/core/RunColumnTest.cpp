/*
 * Checks TRunColumn against a std::vector kept in step with it. Random pushes, repeated appends,
 * array appends, single-row sets and occasional assigns go to both, with sizes compared after each
 * step and every row compared at the end. A second test fills a TMeasureTable whose dates change
 * once. It reads dates, times and a single unit change back by row and bounds the table's memory
 * use.
 */
#include "data/core/RunColumn.h"

#include "data/core/MeasureTable.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Every change a table makes to a column, at random, on a column of runs and on a plain one:
// every row reads the same, whatever the runs and the blocks they cross.
TEST(RunColumn, ReadsAsAPlainColumnThroughAppendsEditsAndAssignments)
{
    // distinct sets how many different values occur: with 1 every value is 0, and with 1000 most
    // runs are one row long; seeding with distinct makes each pass repeatable.
    for (const int distinct : {1, 3, 1000}) {
        std::mt19937 random{unsigned(distinct)};
        TRunColumn<int32_t> runs;
        std::vector<int32_t> plain;
        auto value = [&] { return int32_t(random() % unsigned(distinct)); };
        for (int step = 0; step < 3000; ++step) {
            // 0–9 push one value, 10–13 append a repeat, 14–15 append an array, 16–18 set a row;
            // the assign branch runs only when step is a multiple of 500 and the earlier branches
            // were not taken.
            const unsigned what = random() % 20;
            if (what < 10) {
                const int32_t v = value();
                runs.push_back(v);
                plain.push_back(v);
            } else if (what < 14) {
                const size_t n = random() % 700;
                const int32_t v = value();
                runs.append(n, v);
                plain.insert(plain.end(), n, v);
            } else if (what < 16) {
                std::vector<int32_t> more(random() % 300);
                for (int32_t& v : more)
                    v = random() % 4 == 0 ? value() : (plain.empty() ? 0 : plain.back());
                runs.append(more.data(), more.size());
                plain.insert(plain.end(), more.begin(), more.end());
            } else if (what < 19 && !plain.empty()) {
                // A set can land mid-run, at a run's edge or between runs, so it may split runs or
                // merge neighbours.
                const size_t row = random() % plain.size();
                const int32_t v = value();
                runs.set(row, v);
                plain[row] = v;
            } else if (step % 500 == 0) {
                const int32_t v = value();
                runs.assign(plain.size(), v);
                plain.assign(plain.size(), v);
            }
            // Checked every step so a divergence fails where it starts.
            ASSERT_EQ(runs.size(), plain.size());
        }
        for (size_t row = 0; row < plain.size(); ++row)
            ASSERT_EQ(runs[row], plain[row]) << distinct << " row " << row;
        if (distinct == 1) {
            // With only 0 ever written, sets and assigns must leave one run.
            EXPECT_EQ(runs.runs(), 1u);
        }
        runs.clear();
        EXPECT_TRUE(runs.empty());
        // clear must release storage, not just reset the size.
        EXPECT_EQ(runs.memory(), 0u);
    }
}

TEST(RunColumn, ATableOfOneDayFileTakesItsDatesOnce)
{
    TMeasureTable table;
    // The first 2000 rows share one date and the rest another; times cycle through 60 seconds.
    for (int i = 0; i < 3000; ++i)
        table.Append(QStringLiteral("\u2103"), QStringLiteral("0.95"), i < 2000 ? "2024-04-01" : "2024-04-02",
                     QStringLiteral("10:00:%1").arg(i % 60, 2, 10, QLatin1Char('0')), i, 0);
    // Rows 1999 and 2000 straddle the single date change.
    EXPECT_EQ(table.Date(1999), "2024-04-01");
    EXPECT_EQ(table.Date(2000), "2024-04-02");
    // Row 61 gives 61 % 60 = 1 second.
    EXPECT_EQ(table.Time(61), "10:00:01");
    // Values and times a record each; dates, units, groups and emissivities a run each.
    EXPECT_LT(table.MemoryUsage(), qint64(table.Capacity()) * 16 + 1024);
    // Setting one row mid-run splits the unit run in three; the neighbours keep the old unit.
    ASSERT_TRUE(table.SetUnit(1500, QStringLiteral("\u2109")));
    EXPECT_EQ(table.Unit(1499), QStringLiteral("\u2103"));
    EXPECT_EQ(table.Unit(1500), QStringLiteral("\u2109"));
    EXPECT_EQ(table.Unit(1501), QStringLiteral("\u2103"));
}

} // namespace
