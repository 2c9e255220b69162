/*
 * Builds expected log lines. pipelineLines wraps the camera build steps and the busy report in two
 * identical sync passes. Each pass is the two lines from syncLines, with the flags printed as the
 * words true or false.
 */
#include "support/expected_log.h"

std::vector<std::string> syncLines(bool on, bool ready, bool busy) {
    auto text = [](bool value) { return value ? "true" : "false"; };
    return {std::string("S0 sync on=") + text(on) + " ready=" + text(ready) + " busy=" + text(busy),
            "S1 sync done"};
}

std::vector<std::string> pipelineLines(const std::string& deviceName) {
    return concat({{"B1 device=" + deviceName, "B3 session ok", "B4 window made", "B5 kvo armed"},
                   syncLines(true, true, false),
                   {"B6 camera flow complete", "KVO busy=false"},
                   syncLines(true, true, false)});
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}
