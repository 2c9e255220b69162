#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/logp.h"
#include "support/stderr_capture.h"

namespace {

// Writer t's line: its tag, then a long body of its own letter, so that a torn write shows.
// Appended piece by piece: GCC 12 misreads "T" + std::to_string(t) as an overlapping copy
// (-Wrestrict) when optimising.
std::string lineOf(int t) {
    std::string line = "T";
    line += std::to_string(t);
    line += ' ';
    line.append(300, char('a' + t));
    return line;
}

TEST(LogpTest, LinesFromManyThreadsNeverInterleave) {
    constexpr int threads = 8;
    constexpr int linesEach = 500;
    StderrCapture capture;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t] {
            const std::string line = lineOf(t);
            for (int i = 0; i < linesEach; ++i)
                logp(line);
        });
    }
    for (auto& writer : writers)
        writer.join();

    const auto lines = capture.takeLines();
    ASSERT_EQ(lines.size(), std::size_t(threads * linesEach));
    for (const auto& line : lines) {
        EXPECT_EQ(line, lineOf(line.at(1) - '0'));
    }
}

TEST(LogpTest, WritesTheMessageAsUtf8WithOneNewline) {
    StderrCapture capture;
    logp("KVO busy=false");
    logp("B1 device=Caméra intégrée");
    EXPECT_EQ(capture.takeLines(),
              (std::vector<std::string>{"KVO busy=false", "B1 device=Caméra intégrée"}));
}

}  // namespace
