#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/logp.h"
#include "support/stderr_capture.h"

namespace {

TEST(LogpTest, LinesFromManyThreadsNeverInterleave) {
    constexpr int threads = 8;
    constexpr int linesEach = 500;
    StderrCapture capture;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t] {
            // Long lines make a torn write visible.
            const std::string body(300, char('a' + t));
            for (int i = 0; i < linesEach; ++i)
                logp("T" + std::to_string(t) + " " + body);
        });
    }
    for (auto& writer : writers)
        writer.join();

    const auto lines = capture.takeLines();
    ASSERT_EQ(lines.size(), std::size_t(threads * linesEach));
    for (const auto& line : lines) {
        const int t = line.at(1) - '0';
        EXPECT_EQ(line, "T" + std::to_string(t) + " " + std::string(300, char('a' + t)));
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
