#include "tessary/sniff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tessary/constants.h"
#include "tessary/decode.h"
#include "tessary/errors.h"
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

// `text` with the records after its first line repeated until it runs past the sample size, or
// nothing when there are no such records.
std::optional<std::string> repeated_past_sample(std::string text) {
  std::size_t header_end = std::min(text.find_first_of("\r\n"), text.size());
  header_end += text.compare(header_end, 2, "\r\n") == 0 ? 2 : 1;
  std::string body = text.substr(std::min(header_end, text.size()));
  if (body.find_first_not_of("\r\n") == std::string::npos) return std::nullopt;
  while (count_code_points(text) < SNIFF_CODE_POINTS + 1024) text += body;
  return text;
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

      // One record shows no consistency; a header and one record that agree do.
      {"header_only_refused", "id,nome", false, std::nullopt},
      {"header_only_with_line_break_refused", "id;nome;idade\r\n", false, std::nullopt},
      {"one_line_json_refused", "{\"a\": \"x;y\", \"b\": \"z;w\", \"c\": \";\"}", false,
       std::nullopt},
      {"header_and_one_record", "a;b\n1;2\n", false, ';'},

      // Comment lines and a preamble do not vote.
      {"comment_block_left_out",
       "# exported by a statistics package\n# columns: id, name, score\n! note\n% more\n" +
           repeat("1\tAna\t7\n", 3),
       false, '\t'},
      {"comment_lines_among_records", "a,b\n#x\n1,2\n# y, z, w\n3,4\n", false, ','},
      {"every_line_marked_is_data", "#a,#b\n#1,#2\n#3,#4\n", false, ','},
      {"title_lines_above_a_table", "Monthly figures\n\nFrom the archive\nm;v\n1;2\n3;4\n", false,
       ';'},
      {"lisp_comments_refused", repeat(";; Copyright notice and licence text\n", 6), false,
       std::nullopt},
      {"statements_ending_in_semicolons_refused",
       repeat("CREATE TABLE t1(c1 INT);\nINSERT INTO t1 VALUES (1);\n", 5), false, std::nullopt},

      // Ragged tables: only one candidate, no record longer than the header.
      {"ragged_trailing_fields_left_out",
       "v,name,created,release,eol\n1.1,Buzz,1993,1996,1997\n2.0,Hamm,1996,1998\n"
       "2.1,Slink,1998\n2.2,Potato,1999,2000\n3.0,Woody,2000,2002,2006\n",
       false, ','},
      {"ragged_longer_record_refused", "a,b,c\n1,2\n1,2,3,4\n1\n1,2\n", false, std::nullopt},
      {"ragged_with_another_candidate_refused", "a,b,c\n1,2\n1,2;3\n1,2\n1,2,3\n", false,
       std::nullopt},
      {"prose_with_commas_refused",
       "Well, the table was late, and so\nwere we, as usual, on Monday\nbut nobody minded, or so "
       "it seemed\nthen, at last, it came\n",
       false, std::nullopt},

      // Several consistent candidates: only evidence decides.
      {"header_decides", "id;valor;iva\n" + repeat("1;2,5;0,23\n", 9), false, ';'},
      // A header without the candidate is no banner to outvote a header that agrees.
      {"header_decides_over_a_header_short_of_the_other",
       "id;valor;iva\n" + repeat("1;2,5;0,23\n", 8), false, ';'},
      {"nothing_separates_two_candidates", "a;b;c,d\n1;2;3,4\n", false, std::nullopt},
      {"nothing_separates_comma_and_semicolon", "a,b;c\n1,2;3\n", false, std::nullopt},
      {"nothing_separates_semicolon_and_pipe", "a;b|c\n1;2|3\n", false, std::nullopt},
      {"identifiers_with_bars_inside_tab_fields",
       repeat("gi|1|ref|NC_1.1|\tgi|9|gb|AB1.1|\t98.5\t100\t1e-05\n", 4), false, '\t'},
      {"lists_inside_tab_fields", repeat("chr1\t100\t200\t3\t10,20,30,\t0,40,80,\n", 3), false,
       '\t'},
      {"tab_padding_around_semicolon", repeat("0041\t;\tLatin\n", 4), false, ';'},
      {"quoting_decides", "h;i,j\na;b,\"x\"\nc;d,\"y\"\n", false, ','},

      // Quotes.
      {"text_after_closing_quote_rules_candidate_out", "\"Ana\";12,5\n\"Rui\";7,25\n", false, ';'},
      {"one_stray_closing_quote_is_left_to_the_reader",
       "id,nome,nota\n" + repeat("1,\"Ana\",\"ok\"\n", 5) + "6,\"Rui\" ,\"ok\"\n" +
           repeat("7,\"Eva\",\"ok\"\n", 5),
       false, ','},
      {"quote_inside_unquoted_field_is_ordinary",
       "nome,ecra\nAna,monitor 24\" HD\nRui,monitor 27\" QHD\n", false, ','},
      {"doubled_quotes_stay_inside", "nome,nota\n\"Ana\",\"diz \"\"olá\"\", ok\"\n", false, ','},
      {"delimiters_and_breaks_inside_quotes_not_counted", "a,b\n\"x,y\r\nz\",w\n\"p\rq,\",\"\"\n",
       false, ','},

      // The end of the sample.
      {"truncated_drops_cut_record", "a,b,c\n1,2,3\n4,5,6,7", true, ','},
      {"whole_text_counts_last_record", "a,b,c\n1,2,3\n4,5,6,7", false, std::nullopt},
      {"truncated_drops_record_cut_after_closing_quote", "a,b,c\n1,2,3\n4,5,6,\"7\"", true, ','},
      {"whole_text_ends_after_closing_quote", "a,b,c\n1,2,3\n4,5,6,\"7\"", false, std::nullopt},
      {"truncated_inside_open_quote_drops_record", "a,b,c\n1,2,3\n4,\"cinco, seis\r\n", true, ','},
      // The reader reports the unterminated quote of a whole text more clearly than a failed
      // detection would.
      {"open_quote_at_end_of_whole_text_left_to_reader", "a,b,c\n1,2,3\n4,\"cinco, seis", false,
       ','},
      {"truncated_keeps_record_ended_by_lf", "id,nome\r\n1,Ana\r\n", true, ','},
      {"truncated_keeps_record_ended_by_cr", "id,nome\r1,Ana\r", true, ','},
      {"truncated_single_cut_record", "id,nome\r\n1,Ana", true, std::nullopt},

      // A candidate constant in the data but absent from the header is not evidence.
      {"colon_table_with_commas_inside_vectors_refused",
       "object:position:rotation\ntree:-48.0,0.0,-18.0:0.0\nrock:1.0,2.0,3.0:90.0\n"
       "bush:0.5,0.0,1.5:45.0\n",
       false, std::nullopt},
      {"space_header_over_tab_rows_refused", "ClassA ClassB\n1\t7\n3\t4\n4\t2\n", false,
       std::nullopt},
      {"stray_tab_in_space_aligned_table_refused",
       "name    size   kind    note\nalpha   12     file\tok\nbeta    7      dir\tok\n"
       "gamma   3      file\tnew\n",
       false, std::nullopt},
      {"wide_table_with_one_padded_text_column",
       "id\tname\tcity\tzip\tphone\tdesk\tunit\tnote\n"
       "1\tAna   Silva\tPorto\t4000\t22\t3\tA\tok\n2\tRui   Costa\tBraga\t4700\t25\t1\tB\tok\n",
       false, '\t'},

      // A candidate that only pads another is never named.
      {"tab_after_every_semicolon_pads_it", "a;\tb;\tc\n1;\t2;\t3\n4;\t5;\t6\n", false, ';'},
      {"tab_after_a_trailing_bar_separates", repeat("gi|1|ref|NC_1.1|\tACGT\n", 4), false, '\t'},

      // One record: quoted fields on both sides of the candidate, or many tidy fields of one
      // candidate and none of the others.
      {"lone_record_of_quoted_fields", "\"school\",\"\xc3\xa9\x63ole\"\n", false, ','},
      {"lone_record_of_many_fields", "id,name,city,zip,phone,email,notes\n", false, ','},
      {"header_only_of_many_tab_fields", "a\tb\tc\td\te\tf\tg\th\ti\tj\tk\tl\tm\tn\to\tp\tq\tr\ts",
       false, '\t'},
      {"lone_record_of_two_tab_fields_under_a_comment", "# device group names\n0\tdefault\n", false,
       '\t'},
      {"lone_record_of_two_spaced_tab_fields_refused", "0 \tdefault\n", false, std::nullopt},
      {"lone_record_of_spaced_fields_refused", "a, b, c, d, e, f, g\n", false, std::nullopt},
      {"lone_record_with_two_candidates_refused", "a,b,c,d,e;f,g\n", false, std::nullopt},

      // Counts that vary only inside quotes.
      {"commas_inside_quoted_prose",
       "id,title,notes,score\n1,Intro,\"Short, plain, and to the point, as ever\",4\n"
       "2,Scope,\"None\",3\n3,Terms,\"Long: first, second, third, fourth,\r\nand a new line, "
       "too\",5\n"
       "4,Close,,2\n",
       false, ','},

      // Banner or declaration lines before the table.
      {"declarations_before_a_table",
       "@relation shop\n@attribute fruit {apple, pear, fig, plum}\n@attribute size {s, m}\n"
       "@attribute price real\n@data\n" +
           repeat("apple,s,0.5\n", 8),
       false, ','},
      {"banner_with_semicolons_before_a_pipe_table",
       "Export of 2024-05-01; site A; all rows\nChecked by: Ana\na|b|c|d|e|f|g\n" +
           repeat("1|(T-42000;SRT;Aorta)|x|y|z|w|v\n", 8),
       false, '|'},
      {"banner_as_long_as_the_table_refused", "x,y\nx,y,z,w\n" + repeat("1,2,3\n", 3), false,
       std::nullopt},

      // Ragged tables of row kinds with one candidate; prose and key-value lines stay refused.
      {"rows_of_kinds_with_their_own_lengths",
       repeat("H,2024-05-01,\"Loja Centro\"\nD,1,apple,2,0.5\nD,2,pear,1,0.7\nT,2,1.2\n", 3), false,
       ','},
      {"rows_of_kinds_in_prose_refused",
       repeat("Q, what is it, then\nA, nothing, really, at all, in the end\n", 3), false,
       std::nullopt},
      {"key_value_lines_refused",
       "afaik:\t\tas far as I know\nbtw:\t\tby the way\nimho:\t\tin my humble opinion\n"
       "fyi:\t\tfor your information\n",
       false, std::nullopt},
  };
  return cases;
}

TEST(DetectDelimiter, FollowsTheRules) {
  for (const RuleCase& c : rule_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown(detect_delimiter(c.sample, c.truncated)), shown(c.expected));
  }
}

// detect_delimiter: the explanations weighed against each other. A candidate is named only when
// it scores clearly above every other explanation, runs of spaces and no delimiter included.

TEST(DetectDelimiter, NamesOnlyTheClearWinnerOfTheExplanations) {
  const RuleCase cases[] = {
      // Runs of spaces explain a table whose every first value holds the comma better than the
      // comma does: its pieces are columns, the comma's last field is columns aligned by spaces.
      {"runs_of_spaces_over_a_comma_inside_every_first_value",
       repeat("node,way   access       text         linear\n"
              "node,way   building     text         polygon\n",
              4),
       false, std::nullopt},
      // A candidate that spaces pad stands between the columns: the pieces between runs of spaces
      // hold it, its own fields do not.
      {"semicolon_padded_by_spaces_over_runs_of_spaces",
       repeat("0041..005A    ; Latin # L&  [26] LATIN CAPITAL LETTER A..Z\n"
              "00AA          ; Latin # Lo       FEMININE ORDINAL INDICATOR\n",
              8),
       false, ';'},
      // Two candidates that both make a table, the cells no clearer on either: nothing.
      {"comma_and_semicolon_both_tables_refused",
       "12345,'BERTRAND',#200;5009.13\n56, 'POIROT-DELMOTTE' ,#4256 ;18009\n"
       "345 ,'TRUCMUCHE' , #67; 19000.25\n",
       false, std::nullopt},
      // The type score decides: semicolon fields hold numbers with decimal commas, comma fields
      // hold semicolons.
      {"decimal_commas_inside_semicolon_fields", "a;b;c\n" + repeat("x;2,5;0,23\ny;13,75;1,5\n", 5),
       false, ';'},
      // A table that is the value of a setting in a configuration file is no table of the file.
      {"table_assigned_to_a_setting_refused",
       "[grid]\n; sizes\nx = 1\ny = 1\ndx = 64\n\ntiles = { \"row\", \"column\", \"tag\"\n" +
           repeat("  0, 0, \"grid.main.we\"\n  1, 0, \"grid.main.ns\"\n", 6) + "}\n",
       false, std::nullopt},
      // No candidate: no delimiter, whatever runs of spaces make of it.
      {"space_aligned_columns_without_a_candidate", repeat("alpha   12   x\nbeta    7    y\n", 4),
       false, std::nullopt},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown(detect_delimiter(c.sample, c.truncated)), shown(c.expected));
  }
}

// detect_delimiter: kinds of real files that earlier rules named wrongly or missed, each as a
// small text. The wrong kinds are separated by runs of spaces or are no table at all; the missed
// kinds have one candidate that a reader names.

TEST(DetectDelimiter, ServesTheKindsOfRealFiles) {
  const RuleCase cases[] = {
      {"space_aligned_table_with_a_comma_inside_a_value",
       "# OsmType  Tag          DataType     Flags\n" +
           repeat("node,way   access       text         linear\n"
                  "node,way   addr:street  text         linear\n"
                  "node       capital      text         linear\n"
                  "node,way   building     text         polygon\n",
                  4),
       false, std::nullopt},
      {"space_aligned_columns_with_one_tab_before_a_free_text_name",
       repeat("255   0   0\tred\n  0 255   0\tgreen\n  0   0 255\tblue\n128 128 128\tgrey\n", 3),
       false, std::nullopt},
      {"space_aligned_entries_with_one_bar_before_a_gloss",
       repeat("abend     n.   3   | an abnormal end\nabort     v.  12   | to stop at once\n"
              "aboard    adv. 7   | on a ship\n",
              3),
       false, std::nullopt},
      {"tab_rows_of_kinds_with_their_own_field_counts",
       repeat("read1\tACGT\tNM\t0\t0\t0\nread2\tACGA\tU1\t0\t1\t0\tchrX.fa\t9354\tR\t..\t3G\n"
              "read3\tTTGA\tU0\t1\t0\t2\tchrM.fa\t1183\tR\t..\n",
              3),
       false, '\t'},
      {"tab_records_with_optional_trailing_fields",
       repeat("r1\tTGTACAG\thhhhhhh\t1\ta\t35\t+\tref\t2210\t0\n"
              "r2\tCATGCCC\thhhhhhh\t1\tb\t35\t-\tref\t2708\t1\tG->15A40\n",
              4),
       false, '\t'},
      {"consistent_table_under_many_comment_lines",
       repeat("# notes about the columns, with commas; and semicolons\n", 12) +
           repeat("AB;12,5;x\nCD;3,25;y\nEF;7;z\n", 3),
       false, ';'},
      {"consistent_table_under_many_semicolon_comment_lines",
       repeat("; notes about the columns, with commas\n", 12) + "id,name,score\n" +
           repeat("1,Ana,7\n2,Rui,9\n3,Eva,8\n", 3),
       false, ','},
      {"tiny_file_of_a_header_and_two_records", "nation,gold,silver\nKorea,24,13\nChina,10,15\n",
       false, ','},
      {"text_art_under_a_blank_first_line",
       "\n" + repeat("   |\\__/|     ( o o )\n   |    |  ---  \\_^_/\n  /|____|\\     |   |\n", 3),
       false, std::nullopt},
      {"columns_aligned_by_spaces_and_runs_of_tabs_under_a_title",
       "Services\n" + repeat("echo\t\t7/tcp\nftp-data  20/tcp\nssh\t\t22/tcp\t\t\t# secure shell\n"
                             "telnet   \t23/tcp\n",
                             3),
       false, std::nullopt},
      {"trailing_delimiter_on_some_rows", repeat("a,b,c\n1,2,3,\n4,5,6\n7,8,9,\n", 3), false, ','},
      {"quoted_fields_holding_tabs", "id\tnote\n1\t\"a\tb\"\n2\t\"c\"\n3\td\n", false, '\t'},
      {"columns_aligned_by_runs_of_tabs_refused",
       "# ABI\t\tbits\nabin32\t\t32\nilp32\t\t32\nx32\t\t32\n", false, std::nullopt},
      {"columns_padded_by_runs_of_tabs_under_commented_names_refused",
       "# fields of a format\n#name\ttype\tflag\tnan\tscale\toffset\tformat\n" +
           repeat("x\ta\tN\t\t0\t\t1\t0\t%g\n", 3),
       false, std::nullopt},
      {"columns_padded_by_runs_of_tabs_under_a_header_refused",
       "name\ttype\tflag\tnan\tscale\toffset\tformat\n" + repeat("x\ta\tN\t\t0\t\t1\t0\t%g\n", 3),
       false, std::nullopt},
      {"empty_tab_fields_under_a_header_naming_their_columns", "x\ty\tz\na\t\tb\nc\t\td\ne\t\tf\n",
       false, '\t'},
      {"space_separated_values_with_runs_of_tabs_before_a_name_refused",
       repeat("255 250 250\t\tsnow\n248 248 255\t\tghost white\n245 245 245\t\twhite smoke\n", 4),
       false, std::nullopt},
      {"commas_inside_bracketed_lists_refused",
       repeat("@Bad TCP@tcp.analysis.flags@[4718,10030,11796][65535,64764,40092]\n"
              "@HSRP State@hsrp.state != 8@[4718,10030,11796][65535,64764,40092]\n",
              4),
       false, std::nullopt},
      {"space_aligned_numbers_with_a_semicolon_before_a_label_refused",
       repeat("A  1.25  0.08  1.82  0.65 -0.29 ;A\nB  0.00  0.00  0.00  0.00  0.00 ;B D N\n"
              "C  0.92 -0.26  0.61 -0.17 -0.01 ;C\n",
              4),
       false, std::nullopt},
      {"tab_table_with_a_trailing_tab_on_most_rows",
       "chr1\tsrc\tgene\t1\t9\t.\t+\t.\tid 1;\n" +
           repeat("chr1\tsrc\texon\t1\t9\t.\t+\t.\tid 1; n 2;\t\n", 3),
       false, '\t'},
      {"lone_record_of_five_tab_fields", "chr1\t249250621\t6\t50\t51\n", false, '\t'},
      {"header_lines_with_a_mark_over_a_few_tab_records",
       "@HD\tVN:1.6\tSO:coordinate\n@SQ\tSN:z\tLN:13\n" +
           repeat("@CO\tPermission is hereby granted, free of charge, to any person\n", 12) +
           repeat("r1\t0\tz\t1\t60\t3M\t*\t0\t0\tACG\t###\n", 3),
       false, '\t'},
      {"tiny_arff_whose_quoted_values_hold_double_spaces",
       "% spaces inside quotes are kept\n@relation d\n@attribute age numeric\n"
       "@attribute smoker {'  yes', 'no  '}\n@data\n18,'no  '\n24,'  yes'\n44,'no  '\n"
       "56,'no  '\n89,'  yes'\n11,'no  '\n",
       false, ','},
      {"names_over_bar_lists_of_any_length",
       "#\n#\tAll channels\n#\n"
       "Vertex:MEG 0633|MEG 0632|MEG 0423|MEG 0422|MEG 0712|MEG 0713|MEG 0433|MEG 0432|MEG 0742\n"
       "Left:MEG 0223|MEG 0222|MEG 0212|MEG 0213|MEG 0133|MEG 0132|MEG 0112|MEG 0113|MEG 0233|"
       "MEG 0232|MEG 0243\n"
       "Right:MEG 1312|MEG 1313|MEG 1323|MEG 1322|MEG 1442|MEG 1443|MEG 1423|MEG 1422|MEG 1512|"
       "MEG 1513\n",
       false, '|'},
      {"bar_entries_of_two_kinds_over_lists_of_any_length",
       "abandon|2\n(verb)|desert|leave|give up\n(noun)|wildness|unrestraint\nabase|1\n"
       "(verb)|humiliate|humble|mortify\n",
       false, '|'},
      {"bar_entries_with_a_comma_inside_brackets",
       "UTF-8\nabate|1\n(s.m.)|priore|superiore\nabbagliato|1\n(v. Abbagliare, "
       "confondere)|ingannare\n",
       false, '|'},
      {"prose_with_a_bar_in_some_lines_only_refused",
       "The options are a|b here\nand nothing else on this line\nor on this one|really\n"
       "and the last line has none\n",
       false, std::nullopt},
      {"bar_entries_beside_a_comma_table_refused",
       "abandon|2,x\n(verb)|desert,leave\n(noun)|wild,free\nabase|1,y\n", false, std::nullopt},
      {"tab_table_whose_first_field_is_a_formula_with_an_equals_sign",
       "fr_C=O\t\"Number of carbonyl O\"\t[CX3]=[OX1]\nfr_Al_OH\t\"Number of hydroxyls\"\t[OH]\n"
       "fr_ester\t\"Number of esters\"\t[#6]C(=O)O\nfr_amide\t\"Number of amides\"\tC(=O)-N\n",
       false, '\t'},
      {"tab_sheet_of_notes_padded_to_one_width",
       repeat(
           "\tComputational note:\t\t\t\t\t\t\n\t  precision is inadequate, and so on\t\t\t\t\t\t\n"
           "\t\t\t\t\t\t\t\n\t\t\tNotation on nuclide name\t\t\t\t\n",
           3),
       false, '\t'},
      {"text_indented_by_tabs_refused",
       repeat("\t\t\t\tThe first line of a poem,\n\t\t\t\tand its second line\n", 4), false,
       std::nullopt},
      {"lone_record_under_a_commented_header",
       "##fileformat=VCFv4.1\n##contig=<ID=3,length=198022430>\n#CHROM\tPOS\tID\tREF\tALT\n"
       "3\t81262\t.\tG\tA,<*:DEL>\n",
       false, '\t'},
      {"lone_record_a_blank_line_apart_from_a_commented_header_refused",
       "#CHROM\tPOS\tID\tREF\tALT\n\n3\t81262\t.\tG\tA,<*:DEL>\n", false, std::nullopt},
      {"two_tab_tables_of_different_widths_one_after_the_other",
       "#Name\ta\te\tI\n" +
           repeat("Mercury\t0.387099\t0.205636\t7.004979\nVenus\t0.723336\t0.006777\t3.394676\n",
                  2) +
           "\n\n# Minor planets\n" +
           repeat("(1)Ceres\t2.765723\t0.079222\t10.586260\t3.34\t JPL\n"
                  "(2)Pallas\t2.772817\t0.231240\t34.841280\t4.13\t JPL\n",
                  2),
       false, '\t'},
      {"sections_of_tab_values_headed_by_their_sizes",
       "Eigvals\t3\n0.36\t0.18\t0.07\n\nSpecies\t3\t3\nS0\t0.11\t0.28\t-0.20\n"
       "S1\t0.14\t0.30\t0.39\nS2\t-1.01\t0.09\t-0.19\n\nBiplot\t2\t2\n-0.16\t0.63\n"
       "-0.99\t0.06\n0.18\t-0.97\n",
       false, '\t'},
      {"paragraphs_of_prose_with_as_many_commas_on_each_line_refused",
       "Well, so it was\nthe table, late\nand we, too\nas ever, as usual\n\n"
       "Then, at last, it came\nand we ate, and left\nhome, then, tired\n",
       false, std::nullopt},
      {"comma_rows_some_ending_in_a_note_set_apart_by_tabs",
       "NAME,CODE,DX,DY,DZ\n#\n# Note: permission, and so on\n#\n"
       "Adindan,4201,-162,-12,206\t\t\t# Africa - Eritrea, Ethiopia and Sudan\n"
       "Afgooye,4205,-43,-163,45\t\t\t# Somalia\n"
       "Ain el Abd,4204,-150,-251,-2\t\t# Asia - Bahrain, Kuwait and Saudi Arabia\n"
       "Anna 1,4700,-491,-22,435\nArc 1950,4209,-143,-90,-294\t# Africa - Botswana, Lesotho\n",
       false, ','},
      {"cr_only_panels_of_nine_column_rows_under_heading_lines",
       "Version\tGM v 3.0\rKit type:\tMICROSATELLITE\rChemistry Kit\tPromega\tnone\r" +
           repeat("Panel\tPowerPlex_16\tnull\r"
                  "TPOX\tyellow\t255.0\t303.0\t8\t4\t0.06\tnone\t6, 7, 8, 9, \r"
                  "FGA\tyellow\t308.0\t458.0\t8\t4\t0.06\tnone\t18, 19, 20, \r"
                  "D8S1179\tred\t203.0\t251.0\t8\t4\t0.06\tnone\t7, 8, 9, \r",
                  8),
       false, '\t'},
      {"c_comments_between_groups_of_tab_records",
       "/*\n * Holidays\n *\n */\n\nLANG=UTF-8\n\n/* public, days off */\n"
       "01/01\tNew Year\n05/01\tLabour Day\n10/03\tUnity Day\n\n/* religious, mostly off */\n"
       "Easter-2\tGood Friday\nEaster+1\tEaster Monday\n12/25\tChristmas\n",
       false, '\t'},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown(detect_delimiter(c.sample, c.truncated)), shown(c.expected));
  }
  // A header, then one record longer than the sample: the cut record is no evidence against the
  // header's delimiter.
  const std::string long_record = "id,text\n1," + std::string(2 * SNIFF_CODE_POINTS, 'x') + "\n";
  EXPECT_EQ(shown(detect_delimiter_in(long_record)), ",");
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
  std::optional<std::string> text = repeated_past_sample(read_file(GetParam()));
  if (!text) GTEST_SKIP() << "no records to repeat";
  for (std::size_t cut = SNIFF_CODE_POINTS - 300; cut <= SNIFF_CODE_POINTS; ++cut) {
    SCOPED_TRACE(cut);
    ASSERT_EQ(shown(detect_in_first(*text, cut)), shown(verdict_of(GetParam())));
  }
}

INSTANTIATE_TEST_SUITE_P(Sniff, CorpusFile, testing::ValuesIn(corpus_files()),
                         [](const testing::TestParamInfo<fs::path>& info) {
                           return info.param.stem().string();
                         });

// detect_delimiter: real files from Debian packages, cut to a few KiB, each with the verdict a
// careful reader gave it (tests/data/real/VERDICTS.tsv). A named delimiter must be the reader's;
// a refusal of a file whose delimiter the reader names costs recall, never precision.

const fs::path REAL = fs::path(TESSARY_TEST_DATA) / "real";

struct Verdict {
  std::string file;
  std::string verdict;  // comma, semicolon, tab, pipe or refuse
  std::string reason;
  std::string part;  // old, tuning or held-out, with the round's number after the first
};

// The parts of the corpus: the files the detector was first built on, the files later rules were
// tuned on, and the files kept out of all tuning, whose figures predict those of users' files. Each
// round of new packages brings its own tuning and held-out parts; a held-out part, once measured,
// is open to tuning like the others.
const char* const PARTS[] = {"old",      "tuning",     "held-out", "tuning-2",  "held-out-2",
                             "tuning-3", "held-out-3", "tuning-4", "held-out-4"};

std::vector<Verdict> real_verdicts() {
  std::vector<Verdict> rows;
  std::ifstream in(REAL / "VERDICTS.tsv");
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream cut(line);
    for (std::string cell; std::getline(cut, cell, '\t');) cells.push_back(cell);
    if (cells.size() != 8 ||
        std::find(std::begin(PARTS), std::end(PARTS), cells[7]) == std::end(PARTS)) {
      ADD_FAILURE() << "malformed verdict line: " << line;
      continue;
    }
    rows.push_back({cells[0], cells[5], cells[6], cells[7]});
  }
  return rows;
}

std::string verdict_name(std::optional<char> d) {
  if (!d) return "refuse";
  switch (*d) {
    case ',':
      return "comma";
    case ';':
      return "semicolon";
    case '\t':
      return "tab";
    default:
      return "pipe";
  }
}

// What an "auto" inspection of the file's bytes with the default encoding settles on: nothing
// when the bytes are not UTF-8 (the user then picks the encoding) or detection refuses.
std::optional<char> auto_outcome(const std::string& bytes, std::string* text) {
  Bytes raw(bytes.size());
  raw.append(bytes);
  try {
    Bytes decoded = decode(std::move(raw), "utf-8-sig");
    text->assign(decoded.view());
  } catch (const value_error&) {
    return std::nullopt;
  }
  return detect_delimiter_in(*text);
}

TEST(RealFiles, TableListsEveryFileWithEnoughOfEachVerdict) {
  std::vector<Verdict> rows = real_verdicts();
  std::vector<std::string> listed, present;
  for (const Verdict& v : rows) listed.push_back(v.file);
  for (const auto& entry : fs::directory_iterator(REAL))
    if (entry.path().filename() != "VERDICTS.tsv" && entry.path().filename() != "README.md")
      present.push_back(entry.path().filename().string());
  std::sort(listed.begin(), listed.end());
  std::sort(present.begin(), present.end());
  EXPECT_EQ(listed, present);
  EXPECT_GE(rows.size(), 150u);
  const std::pair<const char*, long> least_files[] = {
      {"old", 240},     {"tuning", 60},     {"held-out", 70}, {"tuning-2", 55},  {"held-out-2", 50},
      {"tuning-3", 80}, {"held-out-3", 80}, {"tuning-4", 75}, {"held-out-4", 75}};
  for (const auto& [name, least] : least_files) {
    const std::string part = name;
    EXPECT_GE(
        std::count_if(rows.begin(), rows.end(), [&](const Verdict& v) { return v.part == part; }),
        least)
        << part;
  }
  const std::pair<const char*, long> minimum[] = {
      {"comma", 30}, {"tab", 30}, {"semicolon", 20}, {"pipe", 15}, {"refuse", 25}};
  for (const auto& [name, least] : minimum) {
    const std::string verdict = name;
    EXPECT_GE(std::count_if(rows.begin(), rows.end(),
                            [&](const Verdict& v) { return v.verdict == verdict; }),
              least)
        << verdict;
  }
}

// Precision (named delimiters that are right) and recall (files with a delimiter verdict that are
// named) of one part of the corpus.
struct Figures {
  long named_right = 0, named_wrong = 0, nameable = 0;
  double precision() const {
    return named_right + named_wrong == 0
               ? 1.0
               : static_cast<double>(named_right) / static_cast<double>(named_right + named_wrong);
  }
  double recall() const {
    return nameable == 0 ? 1.0 : static_cast<double>(named_right) / static_cast<double>(nameable);
  }
};

TEST(RealFiles, NeverNameAWrongDelimiterAndNameNearlyAll) {
  const std::pair<std::string, double> least_recall[] = {
      {"old", 0.95},        {"tuning", 0.95},     {"held-out", 0.95},
      {"tuning-2", 0.95},   {"held-out-2", 0.95}, {"tuning-3", 0.95},
      {"held-out-3", 0.95}, {"tuning-4", 0.95},   {"held-out-4", 0.95}};
  for (const auto& [part, least] : least_recall) {
    Figures f;
    std::ostringstream refused;
    for (const Verdict& v : real_verdicts()) {
      if (v.part != part) continue;
      SCOPED_TRACE(v.file + ": " + v.reason);
      std::string text;
      std::string got = verdict_name(auto_outcome(read_file(REAL / v.file), &text));
      if (v.verdict != "refuse") ++f.nameable;
      if (got == "refuse") {
        if (v.verdict != "refuse") refused << "  refused " << v.file << " (" << v.verdict << ")\n";
        continue;
      }
      if (got == v.verdict) {
        ++f.named_right;
      } else {
        ++f.named_wrong;
        ADD_FAILURE() << "named " << got << ", the reader says " << v.verdict;
      }
    }
    std::cout << "real files, " << part << ": precision " << 100 * f.precision() << " % ("
              << f.named_right << " of " << f.named_right + f.named_wrong << " named), recall "
              << 100 * f.recall() << " % (" << f.named_right << " of " << f.nameable
              << " nameable)\n"
              << refused.str();
    RecordProperty(part + "_precision", std::to_string(f.precision()));
    RecordProperty(part + "_recall", std::to_string(f.recall()));
    EXPECT_EQ(f.named_wrong, 0) << part;
    EXPECT_GE(f.recall(), least) << part;
  }
}

// A named file's records repeated past the sample size give one outcome wherever the sample
// ends: the file's delimiter, or nothing where the copies multiply what one record tolerates (a
// single stray quote becomes one in every few records).
TEST(RealFiles, KeepOneOutcomeWhereverTheSampleIsCut) {
  for (const Verdict& v : real_verdicts()) {
    std::string text;
    std::optional<char> named = auto_outcome(read_file(REAL / v.file), &text);
    if (!named) continue;
    SCOPED_TRACE(v.file);
    if (text.back() != '\n' && text.back() != '\r') text += '\n';  // the copies stay apart
    std::optional<std::string> long_text = repeated_past_sample(text);
    if (!long_text) continue;
    const std::optional<char> first = detect_in_first(*long_text, SNIFF_CODE_POINTS - 300);
    ASSERT_TRUE(!first || first == named) << shown(first);
    for (std::size_t cut = SNIFF_CODE_POINTS - 300; cut <= SNIFF_CODE_POINTS; cut += 13)
      ASSERT_EQ(shown(detect_in_first(*long_text, cut)), shown(first)) << "cut at " << cut;
  }
}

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
