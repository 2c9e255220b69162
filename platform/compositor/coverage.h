#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/compositor/layer_plan.h"
#include "platform/compositor/span.h"

namespace platform::compositing {

// How much of the camera layer reaches each canvas pixel through its bounds, its clips and its
// mask, 0...255, kept only over each row's span: the columns from the first pixel it reaches to
// the last. Rows alike share their factors. The layer's opacity is left to the row kernels, so a
// new opacity rebuilds nothing.
class Coverage {
public:
    // Rebuilds the coverage unless the plan's bounds, clips and mask on a canvas of this size are
    // those it was last built for.
    void update(const LayerPlan& plan, int width, int height);

    Span row(int y) const { return rows_[y]; }
    // Row y's span less the columns at either end whose factors are below `least`.
    Span row(int y, int least) const;
    // Row y's factors, the first for its span's first column.
    const std::uint8_t* factors(int y) const { return factors_.data() + rowStart_[y]; }

private:
    // Everything the coverage depends on.
    struct Key {
        int width;
        int height;
        Span columns;
        Span rows;
        std::optional<MaskPlan> mask;
        bool operator==(const Key&) const = default;
    };
    void build(const Key& key);
    // Keeps row y's factors [from, to), less the zeros at either end.
    void keepRow(int y, const std::uint8_t* factors, int from, int to);
    // Row y has the factors of row `same`.
    void shareRow(int y, int same);

    std::optional<Key> built_;
    std::vector<Span> rows_;
    std::vector<std::size_t> rowStart_;
    std::vector<std::uint8_t> factors_;
};

}  // namespace platform::compositing
