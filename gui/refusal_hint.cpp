/*
 * Turns a refused analysis into a suggestion. refusal_hint matches the message against the two
 * refusals, rereads the file named in the tried options, and tries each encoding or delimiter on
 * it. It lists those that work in one sentence.
 */
#include "gui/refusal_hint.h"

#include <system_error>
#include <vector>

#include "tessary/tessary.h"

namespace tessary {
namespace {

std::string listed(const std::vector<std::string_view>& names) {
  std::string text;
  // No separator before the first name: {a, b} gives "a, b".
  for (std::string_view name : names) text += (text.empty() ? "" : ", ") + std::string(name);
  return text;
}

Bytes file_bytes(const AnalysisOptions& tried) {
  return read_bounded(resolve_path(tried.path), MAX_BYTES + 1);
}

std::string encoding_hint(const AnalysisOptions& tried) {
  std::vector<std::string_view> fitting;
  for (std::string_view encoding : ENCODINGS) {
    try {
      // The file is read again for each encoding; one whose decode throws value_error is left out.
      decode(file_bytes(tried), encoding);
      fitting.push_back(encoding);
    } catch (const value_error&) {
    }
  }
  if (fitting.empty()) return "None of the encodings decodes this file without fault.";
  return "Encodings that decode this file without fault: " + listed(fitting) + ".";
}

std::string delimiter_hint(const AnalysisOptions& tried) {
  const Bytes text = decode(file_bytes(tried), tried.encoding);
  const std::vector<std::string_view> fitting = consistent_delimiters(text.view());
  if (fitting.empty()) return "No delimiter gives a consistent table on the start of this file.";
  return "Delimiters that give a consistent table on the start of this file: " + listed(fitting) +
         ".";
}

}  // namespace

std::string refusal_hint(const AnalysisOptions& tried, std::string_view message) {
  try {
    // A read or decode failure in either hint gives the empty hint, as any other message does.
    if (message == ENCODING_REFUSED) return encoding_hint(tried);
    if (message == DELIMITER_REFUSED) return delimiter_hint(tried);
  } catch (const value_error&) {
  } catch (const std::system_error&) {
  }
  return {};
}

}  // namespace tessary
