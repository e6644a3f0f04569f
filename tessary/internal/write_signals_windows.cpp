// Windows has none of these signals, nor a file-size limit that raises one.
#include "tessary/internal/write_signals.h"

namespace tessary {

WriteSignals::WriteSignals() = default;
WriteSignals::~WriteSignals() = default;
void WriteSignals::arm(const std::filesystem::path&) noexcept {}
void WriteSignals::disarm() noexcept {}
HeldSignals::HeldSignals() noexcept = default;
HeldSignals::~HeldSignals() = default;

}  // namespace tessary
