/*
 * Builds the benchmark inputs as CSV text, the same bytes on every run, with the counts that the
 * inspection should report for them. generate sends the two worst-case variants to worst_case,
 * which writes fixed semicolon-separated lines directly. For the other variants it writes a header
 * and then data records through a RecordWriter. The writer quotes each field with append_field and
 * tallies the quoting, line breaks and content issues, which generate adds into the Input. Output
 * stops at max_size or after MAX_DATA_RECORDS data records. InputFiles owns a temporary directory
 * that holds the written inputs and removes it when destroyed.
 */
#include "bench/input.h"

#include <stdlib.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tests/support/reference.h"

namespace tessary::bench {
namespace {

// Counts data records only: Input::records includes the header, so both loops stop once it passes
// this value, leaving at most this many data lines.
constexpr std::size_t MAX_DATA_RECORDS = 100'000;

// splitmix64: tiny, fast and the same sequence on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // The state moves by a fixed step on each call and the result is a mix of it, so the sequence
  // depends only on the seed.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi]; the modulo bias is irrelevant here.
  std::uint64_t between(std::uint64_t lo, std::uint64_t hi) { return lo + next() % (hi - lo + 1); }
  // True with probability `p`: 53 random bits compared exactly, so no rounding differs by platform.
  bool chance(double p) { return static_cast<double>(next() >> 11) * 0x1p-53 < p; }
  template <class T, std::size_t N>
  const T& pick(const std::array<T, N>& items) {
    return items[next() % N];
  }

 private:
  std::uint64_t state_;
};

using Words = std::string_view;

// The e-mail field relies on each first letter being an ASCII capital or the lead byte of a
// two-byte character.
constexpr std::array<Words, 30> FIRST = {
    "João",   "Maria",     "José",      "Ana",     "António", "Inês",   "Conceição", "Luís",
    "Sérgio", "Ângela",    "Francisco", "Beatriz", "Gonçalo", "Mónica", "Tomás",     "Leonor",
    "Rui",    "Margarida", "Vítor",     "Bárbara", "Duarte",  "Lúcia",  "Nuno",      "Sofia",
    "Hélder", "Íris",      "Simão",     "Raquel",  "Fábio",   "Márcia"};
// Surnames with their plain-ASCII form for e-mail addresses.
constexpr std::array<std::pair<Words, Words>, 34> LAST = {{
    {"Silva", "silva"},         {"Santos", "santos"},       {"Ferreira", "ferreira"},
    {"Pereira", "pereira"},     {"Oliveira", "oliveira"},   {"Costa", "costa"},
    {"Rodrigues", "rodrigues"}, {"Martins", "martins"},     {"Jesus", "jesus"},
    {"Sousa", "sousa"},         {"Fernandes", "fernandes"}, {"Gonçalves", "goncalves"},
    {"Gomes", "gomes"},         {"Lopes", "lopes"},         {"Marques", "marques"},
    {"Alves", "alves"},         {"Almeida", "almeida"},     {"Ribeiro", "ribeiro"},
    {"Pinto", "pinto"},         {"Carvalho", "carvalho"},   {"Teixeira", "teixeira"},
    {"Moreira", "moreira"},     {"Correia", "correia"},     {"Mendes", "mendes"},
    {"Nunes", "nunes"},         {"Soares", "soares"},       {"Vieira", "vieira"},
    {"Monteiro", "monteiro"},   {"Simões", "simoes"},       {"Conceição", "conceicao"},
    {"Brandão", "brandao"},     {"Leitão", "leitao"},       {"Magalhães", "magalhaes"},
    {"Estêvão", "estevao"},
}};
constexpr std::array<Words, 24> CITY = {"Lisboa",
                                        "Porto",
                                        "Braga",
                                        "Coimbra",
                                        "Évora",
                                        "Setúbal",
                                        "Faro",
                                        "Viseu",
                                        "Aveiro",
                                        "Leiria",
                                        "Guimarães",
                                        "Funchal",
                                        "Ponta Delgada",
                                        "Bragança",
                                        "Vila Nova de Gaia",
                                        "Póvoa de Varzim",
                                        "Santarém",
                                        "Castelo Branco",
                                        "Amadora",
                                        "Loulé",
                                        "Óbidos",
                                        "Viana do Castelo",
                                        "Covilhã",
                                        "Portimão"};
// "ativo" appears three times, so it is drawn 3 times in 7; the empty entry gives empty fields.
constexpr std::array<Words, 7> STATUS = {"ativo",    "ativo",    "ativo", "inativo",
                                         "pendente", "suspenso", ""};
constexpr std::array<Words, 8> CATEGORY = {"A", "B", "C", "D", "E", "", "AA", "B2"};
constexpr std::array<Words, 16> PRODUCT = {"Café torrado 250g",
                                           "Pão de Ló",
                                           "Azeite virgem extra 0,75 L",
                                           "Queijo da Serra",
                                           "Vinho do Porto 10 anos",
                                           "Bacalhau crescido",
                                           "Pastéis de nata (6 un.)",
                                           "Chouriço de porco preto",
                                           "Água 1,5 L",
                                           "Mel de rosmaninho",
                                           "Arroz carolino 1 kg",
                                           "Sardinhas em azeite",
                                           "Ginjinha",
                                           "Broa de milho",
                                           "Laranjas do Algarve",
                                           "Açúcar 1 kg"};
constexpr std::array<Words, 64> WORDS = {
    "o",        "cliente",    "pediu",      "entrega",    "urgente",    "na",       "morada",
    "indicada", "sem",        "custos",     "adicionais", "fatura",     "enviada",  "por",
    "correio",  "eletrónico", "pagamento",  "referência", "multibanco", "contacto", "telefónico",
    "às",       "terças",     "quintas",    "não",        "ligar",      "ao",       "fim",
    "de",       "semana",     "encomenda",  "devolvida",  "falta",      "stock",    "reembolso",
    "efetuado", "no",         "mês",        "seguinte",   "atenção",    "código",   "postal",
    "da",       "segunda",    "portão",     "azul",       "rés",        "do",       "chão",
    "esquerdo", "desconto",   "campanha",   "aplicado",   "nota",       "crédito",  "emitida",
    "serviço",  "técnico",    "reclamação", "resolvida",  "satisfação", "elevada",  "observação",
    "interna"};
// Each of these holds double quotes, so the field is quoted and its quotes are doubled.
constexpr std::array<Words, 5> QUOTES = {"disse \"obrigado\"", "marcado como \"urgente\"",
                                         "referência \"ABC-12\"", "etiqueta \"frágil\"",
                                         "nota \"ver anexo\""};
// Each starts with '=', so classify counts it as formula_like.
constexpr std::array<Words, 4> FORMULAS = {"=SOMA(A1:A3)", "=1+1", "=resumo", "=HYPERLINK(\"x\")"};
constexpr std::array<Words, 8> SHORT_WORDS = {"A", "B", "sim", "não", "ok", "x", "PT", "é"};
constexpr std::array<Words, 4> SHORT_PLACES = {"Évora", "Porto", "Faro", "Açor"};
constexpr std::array<Words, 5> SPARSE_VALUES = {"x", "1", "0", "é", "-"};

constexpr std::array<Words, 20> STANDARD_HEADER = {
    "id_cliente",      "nif",          "referencia", "nome",        "cidade",
    "data_nascimento", "data_registo", "valor",      "saldo",       "quantidade",
    "codigo_postal",   "telefone",     "email",      "estado",      "categoria",
    "percentagem",     "hora",         "produto",    "observacoes", "conta"};

// Pads with zeros up to `width` and never truncates: 7 at width 2 gives "07", 123 gives "123".
// Twenty-four bytes hold any 64-bit value.
void put_uint(std::string& out, std::uint64_t value, int width = 0) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  for (auto n = end - digits; n < width; ++n) out += '0';
  out.append(digits, end);
}

// Returns true for an empty string, but classify returns on empty fields before calling it.
bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Builds one record's line, tallying what the content checks will find in it.
class RecordWriter {
 public:
  // Only data records (data true) count leading zeros and long identifiers.
  explicit RecordWriter(bool data) : data_(data) {}

  void field(std::string_view text) {
    if (fields_++ > 0) line_ += ',';
    classify(text);
    // Uses the same characters that append_field quotes on, so quoted() matches the quoting
    // actually written.
    if (text.find_first_of(",\"\r\n") != std::string_view::npos) ++quoted_;
    append_field(line_, text);
  }

  // The view points into line_ and is valid only while this writer lives unchanged.
  std::string_view finish() {
    line_ += "\r\n";
    return line_;
  }
  std::size_t fields() const { return fields_; }
  std::size_t quoted() const { return quoted_; }
  std::size_t line_breaks() const { return line_breaks_; }
  const ExpectedIssues& issues() const { return issues_; }

 private:
  void classify(std::string_view text) {
    if (text.find_first_of("\r\n") != std::string_view::npos) ++line_breaks_;
    if (text.empty()) return;
    // Whitespace is judged on code points, so whitespace outside ASCII also counts at either end.
    const std::u32string code_points = reference::code_points(text);
    if (reference::is_whitespace(code_points.front()) ||
        reference::is_whitespace(code_points.back()))
      ++issues_.surrounding_whitespace;
    // Leading ASCII whitespace is skipped first, so " =1" counts; a negative "-12,34" and a lone
    // "-" count too.
    auto start = text.find_first_not_of(" \t\r\n");
    if (start != std::string_view::npos &&
        std::string_view("=+-@").find(text[start]) != std::string_view::npos)
      ++issues_.formula_like;
    // "0123" counts as a leading zero but "0" does not; 16 or more digits counts as a long
    // identifier.
    if (data_ && all_digits(text)) {
      if (text.size() >= 2 && text[0] == '0') ++issues_.leading_zero;
      if (text.size() >= 16) ++issues_.long_identifier;
    }
  }

  bool data_;
  std::string line_;
  std::size_t fields_ = 0;
  std::size_t quoted_ = 0;
  std::size_t line_breaks_ = 0;
  ExpectedIssues issues_;
};

// "1.234.567,89" from a number of cents.
std::string pt_decimal(Random& r, std::uint64_t max_cents, bool may_be_negative) {
  std::uint64_t cents = r.between(0, max_cents);
  bool negative = may_be_negative && r.chance(0.3);
  std::string whole;
  put_uint(whole, cents / 100);
  std::string out = negative ? "-" : "";
  // A dot goes before each group of three digits counted from the right. For 123456789 cents,
  // whole is "1234567", dots land before indices 1 and 4, and the result is "1.234.567,89".
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out += '.';
    out += whole[i];
  }
  out += ',';
  // Cents are padded to two digits, so 5 cents gives ",05".
  put_uint(out, cents % 100, 2);
  return out;
}

std::string free_text(Random& r) {
  if (r.chance(0.45)) return "";
  auto n = static_cast<std::size_t>(r.between(1, 7));
  // comma_after == n means no comma. Otherwise it lies in [0, n-2], so a comma never follows the
  // last word.
  std::size_t comma_after = n > 3 && r.chance(0.5) ? r.between(0, n - 2) : n;
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) text += ' ';
    text += r.pick(WORDS);
    if (i == comma_after) text += ',';
  }
  // Only an ASCII first letter is capitalised; a word starting with a multi-byte letter stays as
  // it is.
  if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  // Below 0.08 a quoted phrase is added, then 0.5% get an embedded line break, and 0.05% are
  // replaced by a formula.
  double roll = static_cast<double>(r.next() >> 11) * 0x1p-53;
  if (roll < 0.08) {
    text += ", ";
    text += r.pick(QUOTES);
  } else if (roll < 0.085) {
    text += r.chance(0.5) ? "\n" : "\r\n";
    text += "2.ª linha: ";
    text += r.pick(WORDS);
  } else if (roll < 0.0855) {
    text = r.pick(FORMULAS);
  }
  return text;
}

// Writes the 20 fields in STANDARD_HEADER order.
void standard_record(Random& r, std::size_t id, RecordWriter& w) {
  std::string s;
  put_uint(s, id, 8);
  w.field(s);

  s.clear();
  put_uint(s, r.between(100'000'000, 299'999'999));
  w.field(s);

  s.clear();
  auto ref_len = r.between(16, 20);
  // The 10% leading '0' on a 16–20 digit reference raises both leading_zero and long_identifier.
  s += r.chance(0.1) ? '0' : static_cast<char>('0' + r.between(1, 9));
  for (std::uint64_t i = 1; i < ref_len; ++i) s += static_cast<char>('0' + r.between(0, 9));
  w.field(s);

  Words first = r.pick(FIRST);
  const auto& [last, last_ascii] = r.pick(LAST);
  s.assign(first).append(" ").append(last);
  // About 1% get a leading space and about 1% a trailing one, each counted as surrounding
  // whitespace.
  if (r.chance(0.01))
    s.insert(0, " ");
  else if (r.chance(0.01))
    s += ' ';
  w.field(s);

  w.field(r.pick(CITY));

  s.clear();
  put_uint(s, r.between(1, 28), 2);
  s += '/';
  put_uint(s, r.between(1, 12), 2);
  s += '/';
  put_uint(s, r.between(1940, 2005), 4);
  w.field(s);

  s.clear();
  put_uint(s, r.between(2015, 2024), 4);
  s += '-';
  put_uint(s, r.between(1, 12), 2);
  s += '-';
  put_uint(s, r.between(1, 28), 2);
  if (r.chance(0.2)) {
    s += ' ';
    put_uint(s, r.between(0, 23), 2);
    s += ':';
    put_uint(s, r.between(0, 59), 2);
    s += ':';
    put_uint(s, r.between(0, 59), 2);
  }
  w.field(s);

  w.field(pt_decimal(r, 10'000'000, false));
  w.field(pt_decimal(r, 500'000, true));

  s.clear();
  put_uint(s, r.between(0, 250));
  w.field(s);

  s.clear();
  put_uint(s, r.between(1000, 9999));
  s += '-';
  put_uint(s, r.between(0, 999), 3);
  w.field(s);

  s.clear();
  // Values below 0.4 give a mobile number, values up to 0.85 a landline, and the rest an empty
  // field.
  double phone = static_cast<double>(r.next() >> 11) * 0x1p-53;
  if (phone < 0.4) {
    s += "+351 9";
    put_uint(s, r.between(1, 6));
    put_uint(s, r.between(0, 9));
    s += ' ';
    put_uint(s, r.between(0, 999), 3);
    s += ' ';
    put_uint(s, r.between(0, 999), 3);
  } else if (phone < 0.85) {
    s += '2';
    put_uint(s, r.between(10'000'000, 99'999'999));
  }
  w.field(s);

  s.clear();
  if (!r.chance(0.3)) {
    // First letters of the names above are all ASCII or two-byte; take the ASCII-folded surname.
    s += static_cast<char>(first[0] >= 'A' && first[0] <= 'Z' ? first[0] - 'A' + 'a' : 'x');
    s += last_ascii;
    put_uint(s, r.between(1, 99));
    s += "@mail.pt";
  }
  w.field(s);

  w.field(r.pick(STATUS));
  w.field(r.pick(CATEGORY));

  s.clear();
  if (!r.chance(0.3)) {
    put_uint(s, r.between(0, 100));
    s += ',';
    put_uint(s, r.between(0, 9));
  }
  w.field(s);

  s.clear();
  put_uint(s, r.between(0, 23), 2);
  s += ':';
  put_uint(s, r.between(0, 59), 2);
  w.field(s);

  w.field(r.chance(0.4) ? Words() : r.pick(PRODUCT));
  w.field(free_text(r));

  s.clear();
  put_uint(s, r.between(0, 99'999), 5);
  // Five zero-padded digits and then fifteen always make 20 digits, hence a long identifier; it
  // also has a leading zero whenever the first draw is below 10,000.
  put_uint(s, r.between(100'000'000'000'000, 999'999'999'999'999));
  w.field(s);
}

void wide_record(Random& r, std::size_t id, RecordWriter& w) {
  std::string s;
  put_uint(s, id, 6);
  w.field(s);
  // The id plus 255 more fields matches the 256 header names.
  for (int c = 1; c < 256; ++c) {
    s.clear();
    double x = static_cast<double>(r.next() >> 11) * 0x1p-53;
    if (x < 0.15) {
    } else if (x < 0.45) {
      put_uint(s, r.between(0, 999));
    } else if (x < 0.55) {
      put_uint(s, r.between(0, 99), 4);
    } else if (x < 0.70) {
      put_uint(s, r.between(0, 99));
      s += ',';
      put_uint(s, r.between(0, 99), 2);
    } else if (x < 0.85) {
      s += r.pick(SHORT_WORDS);
    } else if (x < 0.95) {
      // Only indices 0–4, the single letters A to E, are used, so the field is never empty here.
      s += CATEGORY[r.between(0, 4)];
      put_uint(s, r.between(0, 9));
    } else {
      s += r.pick(SHORT_PLACES);
    }
    w.field(s);
  }
}

void sparse_record(Random& r, std::size_t id, RecordWriter& w) {
  // The fields default to empty. Up to four random positions get a value, and a repeated position
  // simply overwrites.
  std::array<Words, 256> fields{};
  std::string first;
  put_uint(first, id);
  // Views `first`, which outlives the writes below.
  fields[0] = first;
  for (auto n = r.between(0, 4); n > 0; --n) fields[r.between(1, 255)] = r.pick(SPARSE_VALUES);
  for (Words f : fields) w.field(f);
}

void header(Variant variant, RecordWriter& w) {
  switch (variant) {
    case Variant::standard:
      for (Words h : STANDARD_HEADER) w.field(h);
      return;
    case Variant::wide:
      for (int c = 1; c <= 256; ++c) {
        std::string name(1, 'c');
        put_uint(name, static_cast<std::uint64_t>(c), 3);
        w.field(name);
      }
      return;
    case Variant::sparse:
      for (int c = 1; c <= 256; ++c) {
        std::string name("col");
        put_uint(name, static_cast<std::uint64_t>(c));
        w.field(name);
      }
      return;
    case Variant::empty_columns:
    case Variant::pt_decimals:
      return;  // written by worst_case
  }
}

// The worst cases, written directly: their fields need no quotes and raise no issue.
Input worst_case(Variant variant, std::size_t max_size) {
  // The worst cases use ';' as their delimiter.
  Input in{variant, ';', {}, 0, 256, 0, 0, {}};
  std::string line;
  for (int c = 1; c <= 256; ++c) {
    if (c > 1) line += ';';
    line += 'c';
    put_uint(line, static_cast<std::uint64_t>(c));
  }
  line += "\r\n";
  // Each pass appends the pending line and then builds the next one, so the first pass appends the
  // header and the last line built is dropped.
  while (in.bytes.size() + line.size() <= max_size && in.records <= MAX_DATA_RECORDS) {
    in.bytes += line;
    line.clear();
    put_uint(line, in.records++);
    if (variant == Variant::empty_columns) {
      // The id followed by 255 separators gives 255 empty fields.
      line.append(255, ';');
    } else {
      // The id plus ",5" makes the first field a PT decimal like "0,5", and every later field is
      // "1,5".
      line += ",5";
      for (int c = 2; c <= 256; ++c) line += ";1,5";
    }
    line += "\r\n";
  }
  return in;
}

void add(ExpectedIssues& total, const ExpectedIssues& more) {
  total.surrounding_whitespace += more.surrounding_whitespace;
  total.formula_like += more.formula_like;
  total.leading_zero += more.leading_zero;
  total.long_identifier += more.long_identifier;
}

}  // namespace

std::string_view variant_name(Variant variant) {
  switch (variant) {
    case Variant::standard:
      return "standard";
    case Variant::wide:
      return "wide";
    case Variant::sparse:
      return "sparse";
    case Variant::empty_columns:
      return "empty_columns";
    case Variant::pt_decimals:
      return "pt_decimals";
  }
  return "?";
}

Input generate(Variant variant, std::size_t max_size) {
  if (variant == Variant::empty_columns || variant == Variant::pt_decimals)
    return worst_case(variant, max_size);
  Input in{variant, ',', {}, 0, 0, 0, 0, {}};
  in.bytes.reserve(max_size);
  // The seed differs by variant, so each variant gets its own fixed sequence.
  Random r(0x7e55a2ee0000ULL + static_cast<std::uint64_t>(variant));

  RecordWriter head(false);
  header(variant, head);
  std::string_view line = head.finish();
  // A header larger than max_size yields an input with no bytes and zero records.
  if (line.size() > max_size) return in;
  in.bytes += line;
  in.records = 1;
  in.columns = head.fields();
  add(in.issues, head.issues());

  while (in.records <= MAX_DATA_RECORDS) {
    RecordWriter w(true);
    switch (variant) {
      case Variant::standard:
        standard_record(r, in.records, w);
        break;
      case Variant::wide:
        wide_record(r, in.records, w);
        break;
      case Variant::sparse:
        sparse_record(r, in.records, w);
        break;
      case Variant::empty_columns:
      case Variant::pt_decimals:
        break;  // written by worst_case
    }
    line = w.finish();
    // A record that would pass max_size is dropped whole and its tallies are not added.
    if (in.bytes.size() + line.size() > max_size) break;
    in.bytes += line;
    ++in.records;
    in.quoted += w.quoted();
    in.line_breaks_in_fields += w.line_breaks();
    add(in.issues, w.issues());
  }
  return in;
}

std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  // FNV-1a 64-bit, with its standard offset basis and prime.
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ULL;
  return h;
}

std::vector<std::string> standard_decimal_columns() { return {"valor", "saldo"}; }

std::vector<std::string> decimal_columns(Variant variant) {
  if (variant == Variant::standard) return standard_decimal_columns();
  std::vector<std::string> columns;
  // Names c1..c256, every column that worst_case writes; variants other than standard get an empty
  // list.
  if (variant == Variant::pt_decimals)
    for (int c = 1; c <= 256; ++c) {
      std::string& name = columns.emplace_back("c");
      put_uint(name, static_cast<std::uint64_t>(c));
    }
  return columns;
}

void append_field(std::string& out, std::string_view field) {
  // Only fields holding a comma, quote, CR or LF are quoted, with inner quotes doubled, so a"b
  // becomes "a""b".
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

InputFiles::InputFiles() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tessary-bench-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, which is why the string's own writable buffer is passed.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create " + pattern);
  dir_ = pattern;
}

InputFiles::~InputFiles() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(dir_, ignored);
}

std::filesystem::path InputFiles::write(const Input& input) const {
  // There is one file per variant name, so writing the same variant again truncates the earlier
  // file.
  std::filesystem::path path = dir_ / (std::string(variant_name(input.variant)) + ".csv");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(input.bytes.data(), static_cast<std::streamsize>(input.bytes.size()));
  out.close();
  // The stream state is tested after close, so failures in writing or flushing also throw.
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return path;
}

}  // namespace tessary::bench
