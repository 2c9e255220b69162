/*
 * Checks which values a BusyFlag observation delivers under each option set, that an ended
 * observation hears nothing more, even when it is ended from inside a handler, and that an
 * observation may be ended after its flag is gone.
 */
#include "platform/common/busy_flag.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

using Values = std::vector<std::optional<bool>>;

struct OptionsCase {
    int options;
    Values expected;  // after registration, then set(true), set(true), set(false)
};

class BusyFlagOptions : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(BusyFlagOptions, DeliverAsKeyValueObservingDoes) {
    auto flag = std::make_shared<BusyFlag>();
    Values seen;
    auto token =
        flag->observe(GetParam().options, [&seen](std::optional<bool> v) { seen.push_back(v); });
    flag->set(true);
    flag->set(true);
    flag->set(false);
    EXPECT_EQ(seen, GetParam().expected);
}

// Traced for Initial|New: registration delivers false, the first set(true) delivers true, the
// repeated set(true) delivers nothing, and set(false) delivers false. Without New every delivery
// carries nullopt, and without Initial registration delivers nothing, so option 0 sees only two
// nullopts.
INSTANTIATE_TEST_SUITE_P(
    Options, BusyFlagOptions,
    ::testing::Values(OptionsCase{keyValueObservingOptionInitial | keyValueObservingOptionNew,
                                  {false, true, false}},
                      OptionsCase{keyValueObservingOptionNew, {true, false}},
                      OptionsCase{keyValueObservingOptionInitial,
                                  {std::nullopt, std::nullopt, std::nullopt}},
                      OptionsCase{0, {std::nullopt, std::nullopt}}),
    [](const auto& info) { return "Options" + std::to_string(info.param.options); });

TEST(BusyFlag, EndedObservationsHearNothingMore) {
    auto flag = std::make_shared<BusyFlag>();
    Values seen;
    std::unique_ptr<Observation> second;
    auto first = flag->observe(keyValueObservingOptionNew, [&](std::optional<bool> v) {
        seen.push_back(v);
        second.reset();  // a handler may end another observation, or its own
    });
    // This handler must never run: the first handler is called before it in the same set(true) and
    // ends it there.
    second = flag->observe(keyValueObservingOptionNew, [&](std::optional<bool>) { FAIL(); });
    flag->set(true);
    // With both observations ended, set(false) reaches no one, so seen holds only the single true.
    first.reset();
    flag->set(false);
    EXPECT_EQ(seen, Values{true});
}

// The check is the address sanitizer's: ending the observation must not touch the freed flag.
TEST(BusyFlag, AnObservationMayOutliveItsFlag) {
    auto flag = std::make_shared<BusyFlag>();
    auto token = flag->observe(keyValueObservingOptionNew, [](std::optional<bool>) {});
    // The flag is freed while the token still lives; the reset on the next line ends an
    // observation whose flag no longer exists.
    flag.reset();
    token.reset();
}

}  // namespace
}  // namespace platform
