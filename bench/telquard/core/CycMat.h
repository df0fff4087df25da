// The fundamental loop matrix of a circuit from its incidence matrix. Portable: the
// solver library's export CycMat calls it; the assembly's native tests call it directly.
#pragma once

#include <cstdint>

namespace kv::bench {

// Fills TC (b rows × loops columns) with one fundamental loop per column, taken from a
// spanning tree of the branch graph of TA (b rows × l + 1 columns: nodes 0 … l). Each loop
// runs along its chord, from the chord's end 0 to its end 1, and back through the tree;
// TC[r][q] is +1 where branch r lies along loop q, −1 against it, 0 off it, so that
// TAᵀ·TC = 0. `bMinus1` is b − 1, `lMinus1` is l − 1, `mMinus1` the loop count minus 1.
// Returns false when TC has been filled; true, with TC untouched, when TA or TC is nil or
// does not have those sizes, a TA row is not one −1 and one +1 in distinct columns with
// zeros elsewhere, the loop count is not b − l, or the branches do not join all the
// nodes. Never throws.
bool cycMat(double** const* ta, int32_t bMinus1, int32_t lMinus1, double** const* tc, int32_t mMinus1);

}  // namespace kv::bench
