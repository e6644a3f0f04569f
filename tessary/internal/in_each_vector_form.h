// Builds a text written over the vector layer once per vector form: the file TESSARY_VECTOR_TEXT
// names is included inside namespace avx2 (then avx512) of the includer's namespace, in that
// form's target region, where ByteVector, Lanes and their operations are that form's. No include
// guard: it is included once per text, after defining TESSARY_VECTOR_TEXT, which it undefines.
#include "tessary/internal/vector_avx2.h"
#include "tessary/internal/vector_avx512.h"

#if TESSARY_AVX2
TESSARY_TARGET_REGION(TESSARY_AVX2_FEATURES)
namespace avx2 {
namespace {
#include TESSARY_VECTOR_TEXT
}  // namespace
}  // namespace avx2
TESSARY_TARGET_REGION_END
#endif

#if TESSARY_AVX512
TESSARY_TARGET_REGION(TESSARY_AVX512_FEATURES)
namespace avx512 {
namespace {
#include TESSARY_VECTOR_TEXT
}  // namespace
}  // namespace avx512
TESSARY_TARGET_REGION_END
#endif

#undef TESSARY_VECTOR_TEXT
