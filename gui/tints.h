// The colours that mark issues, one per severity, in the preview and the issues list.
#pragma once

#include <QBrush>
#include <QColor>
#include <string_view>

#include "tessary/tessary.h"

namespace tessary {

// Translucent, so that the palette's base shows through: readable under light and dark text.
inline QBrush severity_tint(std::string_view severity) {
  if (severity == SEVERITY_ERROR) return QColor(220, 40, 40, 95);
  return QColor(235, 165, 0, 95);
}

}  // namespace tessary
