// PT decimals: is_pt_number against a second matcher written as a state table over character
// classes, then the rewrite through transform on a one-column table, against the rewrite done
// here. Each input line is a field, taken once as it is and once mapped onto the alphabet of PT
// decimals, so that most fields are near misses rather than noise.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tessary/errors.h"
#include "tessary/records.h"
#include "tessary/table.h"
#include "tessary/transform.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view field) {
  std::fprintf(stderr, "invariant broken: %s for \"%.*s\"\n", what, static_cast<int>(field.size()),
               field.data());
  std::abort();
}

enum Class { SIGN, DIGIT, DOT, COMMA, OTHER };

Class class_of(char c) {
  if (c == '+' || c == '-') return SIGN;
  if (c >= '0' && c <= '9') return DIGIT;
  if (c == '.') return DOT;
  if (c == ',') return COMMA;
  return OTHER;
}

// States: after nothing, after the sign, after 1, 2, 3 or 4+ integer digits, inside a group
// after its dot and 0, 1 or 2 digits, after a whole group, after the comma, in the decimals.
enum State {
  START,
  SIGNED,
  INT1,
  INT2,
  INT3,
  INT4,
  GROUP0,
  GROUP1,
  GROUP2,
  GROUPED,
  COMMA0,
  DECIMALS,
  REJECT
};

constexpr State NEXT[][5] = {
    //         SIGN    DIGIT     DOT     COMMA   OTHER
    /*START*/ {SIGNED, INT1, REJECT, REJECT, REJECT},
    /*SIGNED*/ {REJECT, INT1, REJECT, REJECT, REJECT},
    /*INT1*/ {REJECT, INT2, GROUP0, COMMA0, REJECT},
    /*INT2*/ {REJECT, INT3, GROUP0, COMMA0, REJECT},
    /*INT3*/ {REJECT, INT4, GROUP0, COMMA0, REJECT},
    /*INT4*/ {REJECT, INT4, REJECT, COMMA0, REJECT},
    /*GROUP0*/ {REJECT, GROUP1, REJECT, REJECT, REJECT},
    /*GROUP1*/ {REJECT, GROUP2, REJECT, REJECT, REJECT},
    /*GROUP2*/ {REJECT, GROUPED, REJECT, REJECT, REJECT},
    /*GROUPED*/ {REJECT, REJECT, GROUP0, COMMA0, REJECT},
    /*COMMA0*/ {REJECT, DECIMALS, REJECT, REJECT, REJECT},
    /*DECIMALS*/ {REJECT, DECIMALS, REJECT, REJECT, REJECT},
};

bool accepting(State s) {
  return s == INT1 || s == INT2 || s == INT3 || s == INT4 || s == GROUPED || s == DECIMALS;
}

bool pt_number(std::string_view field) {
  State s = START;
  for (char c : field) {
    s = NEXT[s][class_of(c)];
    if (s == REJECT) return false;
  }
  return accepting(s);
}

std::string rewritten(std::string_view field) {
  std::string out;
  for (char c : field)
    if (c != '.') out += c == ',' ? '.' : c;
  return out;
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  return lines;
}

// transform over the header "v" and one record per field.
void check_transform(const std::vector<std::string>& fields) {
  std::vector<std::vector<std::string>> rows{{"v"}}, expected{{"v"}};
  std::string failure;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    rows.push_back({fields[i]});
    if (fields[i].empty() || !failure.empty()) {
      expected.push_back({fields[i]});
    } else if (pt_number(fields[i])) {
      expected.push_back({rewritten(fields[i])});
    } else {
      failure = "Ambiguous/invalid PT decimal in record " + std::to_string(i + 2) +
                ", column 1; no output created.";
    }
  }
  tessary::Table table;
  table.rows = tessary::Records::from(rows);
  try {
    const tessary::Records out = tessary::transform(table, {"v", "v"});
    if (!failure.empty()) fail("transform accepted an invalid field", failure);
    if (out.to_vectors() != expected) fail("transform rewrote otherwise", "");
  } catch (const tessary::value_error& e) {
    if (failure != e.what()) fail("transform refused otherwise", e.what());
  }
  if (tessary::transform(table).to_vectors() != rows) fail("no decimal columns changed", "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr char ALPHABET[] = "0123456789.,+-1 ";
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string mapped(input);
  for (char& c : mapped)
    if (c != '\n') c = ALPHABET[static_cast<unsigned char>(c) % 16];

  for (const std::string_view text : {input, std::string_view(mapped)}) {
    const std::vector<std::string> fields = lines_of(text);
    for (const std::string& field : fields)
      if (tessary::is_pt_number(field) != pt_number(field))
        fail("is_pt_number differs from the state table", field);
    check_transform(fields);
  }
  return 0;
}
