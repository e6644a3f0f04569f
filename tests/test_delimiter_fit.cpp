#include "tessary/delimiter_fit.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tessary/constants.h"

namespace tessary {
namespace {

using Names = std::vector<std::string_view>;

std::string repeat(std::string_view line, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += line;
  return out;
}

// Lines of `line` filling the sample and going past it, so that the sample ends inside a line:
// `line` must not divide SNIFF_CODE_POINTS, and its start must read as one field.
std::string past_the_sample(std::string_view line, std::string_view after) {
  return repeat(line, SNIFF_CODE_POINTS / line.size() + 1) + std::string(after);
}

TEST(ConsistentDelimiters, NamesEachDelimiterThatReadsTheSampleAsATable) {
  struct Case {
    const char* name;
    std::string text;
    Names expected;
  };
  const Case cases[] = {
      {"a comma table", "a,b\n1,2\n", {"comma"}},
      {"a tab table with CR LF", "a\tb\r\n1\t2\r\n", {"tab"}},
      {"the last record without its line break", "a|b\n1|2", {"pipe"}},
      {"empty lines left out", "a,b\n\n1,2\n\n", {"comma"}},
      {"a quoted line break inside a field", "a,b\n\"1\n2\",3\n", {"comma"}},
      // Under comma, a quote closed before a semicolon breaks the reader's rules.
      {"commas inside quoted values", "a;b\n\"1,5\";2\n", {"semicolon"}},
      {"several, in the order of DELIMITERS",
       "a,b;c\td|e\n1,2;3\t4|5\n",
       {"comma", "semicolon", "tab", "pipe"}},
      {"one column", "a\nb\nc\n", {}},
      {"one record", "a,b\n", {}},
      {"records of different lengths", "a,b\n1,2,3\n", {}},
      {"an unbalanced quote", "a,\"b\n1,2\n", {}},
      {"nothing", "", {}},
      // abcd,e is 7 code points: the sample ends after "ab", which is left out.
      {"the sample cut after its last line break", past_the_sample("abcd,e\n", ""), {"comma"}},
      {"what follows the sample not read", past_the_sample("abcd,e\n", "1,2,3\n"), {"comma"}},
      // é,é and its line break are 4 code points in 6 bytes: the ragged record begins at code
      // point 48,000, within the sample, but at byte 72,000.
      {"counted in code points", repeat("é,é\n", 12000) + "1,2,3\n" + repeat("é,é\n", 10), {}},
      {"no line break within the sample", std::string(SNIFF_CODE_POINTS, 'x') + ",y\n1,2\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(consistent_delimiters(c.text), c.expected);
  }
}

}  // namespace
}  // namespace tessary
