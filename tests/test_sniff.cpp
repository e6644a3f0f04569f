#include "tessary/sniff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "tessary/constants.h"
#include "tessary/utf8.h"

// Counts heap allocations, so that a test can show detection makes none. Kept out of line: inlined,
// malloc() and free() would look to the compiler like a mismatch with new and delete.
namespace {
std::atomic<long> allocations{0};
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace tessary {
namespace {

namespace fs = std::filesystem;

const fs::path CORPUS = fs::path(TESSARY_TEST_DATA) / "sniff";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string repeat(std::string_view line, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += line;
  return out;
}

// Detection over the first `code_points` code points of `text`, as detect_delimiter_in does over
// the first SNIFF_CODE_POINTS.
std::optional<char> detect_in_first(std::string_view text, std::size_t code_points) {
  std::string_view sample = leading_code_points(text, code_points);
  return detect_delimiter(sample, sample.size() < text.size());
}

std::string shown(std::optional<char> d) {
  if (!d) return "nothing";
  if (*d == '\t') return "tab";
  return std::string(1, *d);
}

// leading_code_points

TEST(LeadingCodePoints, CutsAfterWholeCodePoints) {
  struct Case {
    std::string_view text;
    std::size_t code_points;
    std::string_view expected;
  };
  const Case cases[] = {
      {"", 3, ""},
      {"abc", 0, ""},
      {"abc", 2, "ab"},
      {"abc", 3, "abc"},
      {"abc", 9, "abc"},
      {"ação", 2, "aç"},  // two-byte ç
      {"€uro", 1, "€"},   // three bytes
      {"😀x", 1, "😀"},     // four bytes
      {"aç€😀b", 4, "aç€😀"},
      {"ççç", 3, "ççç"},  // more bytes than code points asked, yet all of it
      {"Conceição\r\n", 10, "Conceição\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.code_points));
    std::string_view got = leading_code_points(c.text, c.code_points);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(got.data(), c.text.data());
  }
}

// detect_delimiter: the rules, one small text each.

struct RuleCase {
  const char* name;
  std::string sample;
  bool truncated;
  std::optional<char> expected;
};

const std::vector<RuleCase>& rule_cases() {
  static const std::vector<RuleCase> cases = {
      {"empty_sample", "", false, std::nullopt},
      {"empty_truncated_sample", "", true, std::nullopt},
      {"only_blank_lines", "\r\n\n\r\r\n", false, std::nullopt},
      {"blank_lines_not_counted", "a,b\n\n1,2\r\n\r\n\r3,4\n", false, ','},
      {"cr_lf_and_lone_cr_and_lf_end_records", "a,b\r1,2\n3,4\r\n5,6", false, ','},

      // The share threshold is 90% of the counted records.
      {"nine_of_ten_qualify", repeat("id,nome\n", 9) + "sem vírgula\n", false, ','},
      {"eight_of_ten_fail", repeat("id,nome\n", 8) + repeat("sem vírgula\n", 2), false,
       std::nullopt},
      {"eight_of_nine_fail", repeat("id,nome\n", 8) + "sem vírgula\n", false, std::nullopt},
      {"count_zero_never_qualifies", repeat("x\n", 9) + "a,b\n", false, std::nullopt},

      // Ranking: share, then count, then the order , ; tab |.
      {"higher_share_beats_order", "id;valor;iva\n" + repeat("1;2,5;0,23\n", 9), false, ';'},
      {"higher_count_beats_order", "a;b;c,d\n1;2;3,4\n", false, ';'},
      {"order_breaks_ties_comma_first", "a,b;c\n1,2;3\n", false, ','},
      {"order_breaks_ties_semicolon_before_pipe", "a;b|c\n1;2|3\n", false, ';'},
      {"order_breaks_ties_tab_before_pipe", "a\tb|c\n1\t2|3\n", false, '\t'},

      // Quotes.
      {"text_after_closing_quote_rules_candidate_out", "\"Ana\";12,5\n\"Rui\";7,25\n", false, ';'},
      {"quote_inside_unquoted_field_is_ordinary",
       "nome,ecra\nAna,monitor 24\" HD\nRui,monitor 27\" QHD\n", false, ','},
      {"doubled_quotes_stay_inside", "nome,nota\n\"Ana\",\"diz \"\"olá\"\", ok\"\n", false, ','},
      {"delimiters_and_breaks_inside_quotes_not_counted", "a,b\n\"x,y\r\nz\",w\n\"p\rq,\",\"\"\n",
       false, ','},

      // The end of the sample.
      {"truncated_drops_cut_record", "a,b,c\n1,2,3\n4,5", true, ','},
      {"whole_text_counts_last_record", "a,b,c\n1,2,3\n4,5", false, std::nullopt},
      {"truncated_drops_record_cut_after_closing_quote", "a,b,c\n1,2,3\n4,\"5\"", true, ','},
      {"whole_text_ends_after_closing_quote", "a,b,c\n1,2,3\n4,\"5\"", false, std::nullopt},
      {"truncated_inside_open_quote_drops_record", "a,b,c\n1,2,3\n4,\"cinco, seis\r\n", true, ','},
      // The reader reports the unterminated quote of a whole text more clearly than a failed
      // detection would.
      {"open_quote_at_end_of_whole_text_left_to_reader", "a,b,c\n1,2,3\n4,\"cinco, seis", false,
       ','},
      {"truncated_keeps_record_ended_by_lf", "id,nome\r\n", true, ','},
      {"truncated_keeps_record_ended_by_cr", "id,nome\r", true, ','},
      {"truncated_single_cut_record", "id,nome", true, std::nullopt},
      {"whole_single_record", "id,nome", false, ','},
  };
  return cases;
}

TEST(DetectDelimiter, FollowsTheRules) {
  for (const RuleCase& c : rule_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown(detect_delimiter(c.sample, c.truncated)), shown(c.expected));
  }
}

// detect_delimiter: realistic files whose names state the verdict.

std::optional<char> verdict_of(const fs::path& file) {
  std::string stem = file.stem().string();
  if (stem.starts_with("comma_")) return ',';
  if (stem.starts_with("semicolon_")) return ';';
  if (stem.starts_with("tab_")) return '\t';
  if (stem.starts_with("pipe_")) return '|';
  if (!stem.starts_with("fail_")) ADD_FAILURE() << "no verdict in the name of " << file;
  return std::nullopt;
}

std::vector<fs::path> corpus_files() {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(CORPUS, ec))
    if (entry.path().extension() == ".csv") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(DetectDelimiter, CorpusHoldsEveryVerdictTwice) {
  std::vector<std::string> verdicts;
  for (const fs::path& file : corpus_files()) verdicts.push_back(shown(verdict_of(file)));
  for (const char* v : {",", ";", "tab", "|", "nothing"})
    EXPECT_GE(std::count(verdicts.begin(), verdicts.end(), v), 2) << v;
}

class CorpusFile : public testing::TestWithParam<fs::path> {};

TEST_P(CorpusFile, GivesTheVerdictInItsName) {
  std::string text = read_file(GetParam());
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(shown(detect_delimiter_in(text)), shown(verdict_of(GetParam())));
}

// The file's records repeated past the sample size: the verdict holds wherever the sample ends,
// in an unquoted field, in a quoted one, just after a closing quote or between CR and LF.
TEST_P(CorpusFile, KeepsItsVerdictWhereverTheSampleIsCut) {
  std::string text = read_file(GetParam());
  std::size_t header_end = std::min(text.find_first_of("\r\n"), text.size());
  header_end += text.compare(header_end, 2, "\r\n") == 0 ? 2 : 1;
  std::string body = text.substr(std::min(header_end, text.size()));
  if (body.find_first_not_of("\r\n") == std::string::npos) GTEST_SKIP() << "no records to repeat";
  while (count_code_points(text) < SNIFF_CODE_POINTS + 1024) text += body;
  for (std::size_t cut = SNIFF_CODE_POINTS - 300; cut <= SNIFF_CODE_POINTS; ++cut) {
    SCOPED_TRACE(cut);
    ASSERT_EQ(shown(detect_in_first(text, cut)), shown(verdict_of(GetParam())));
  }
}

INSTANTIATE_TEST_SUITE_P(Sniff, CorpusFile, testing::ValuesIn(corpus_files()),
                         [](const testing::TestParamInfo<fs::path>& info) {
                           return info.param.stem().string();
                         });

// detect_delimiter: a sample cut in the middle of a long quoted note.

TEST(DetectDelimiter, LeavesOutARecordCutInsideAQuotedField) {
  std::string text =
      "pedido,cliente,nota,total\r\n"
      "1001,Padaria Lusitana,\"Entregar até às 8h\",\"12,50\"\r\n"
      "1002,Café Império,,\"7,80\"\r\n"
      "1003,Conceição Brandão,";
  const std::size_t opening = text.size();
  text += "\"Histórico do cliente:\r\n";
  while (count_code_points(text) <= SNIFF_CODE_POINTS) {
    text += "- visita técnica, orçamento 1.234,56 €; aceite\r\n";
    text += "- sem \"\"reservas\"\" | ligar ao Sr. Brandão\r\n";
  }
  const std::size_t closing = text.size();
  text += "\",\"99,00\"\r\n";

  std::string_view sample = leading_code_points(text, SNIFF_CODE_POINTS);
  ASSERT_GT(sample.size(), opening);
  ASSERT_LT(sample.size(), closing);
  // Counted, the cut record (two commas before its note) would leave three of four records at
  // three commas; ruling the comma out for its open quote would leave no candidate.
  EXPECT_EQ(shown(detect_delimiter(sample, true)), ",");
  EXPECT_EQ(shown(detect_delimiter_in(text)), ",");
}

// detect_delimiter: cost.

TEST(DetectDelimiter, AllocatesNothing) {
  std::string text = read_file(CORPUS / "semicolon_decimal_commas.csv");
  while (count_code_points(text) < SNIFF_CODE_POINTS) text += text;
  std::string_view sample = leading_code_points(text, SNIFF_CODE_POINTS);
  long before = allocations.load();
  std::optional<char> d = detect_delimiter(sample, true);
  long after = allocations.load();
  EXPECT_EQ(shown(d), ";");
  EXPECT_EQ(after - before, 0);
}

}  // namespace
}  // namespace tessary
