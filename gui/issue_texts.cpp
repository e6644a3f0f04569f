/*
 * Turns issues into plain sentences for the window. It gives an issue's catalogue explanation,
 * with a column_count issue's actual field counts. It writes the line noting issues that were
 * counted but not kept (beyond MAX_ISSUES) for the kind shown. It maps an issue's 1-based record
 * and column to a preview row and column, or to a note. These are free functions over Table,
 * Counts and Issue.
 */
#include "gui/issue_texts.h"

#include <optional>

#include "tessary/tessary.h"

namespace tessary {
namespace {

std::string fields(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " field" : " fields");
}

}  // namespace

std::string issue_explanation(const Issue& issue, const Table& table) {
  const std::optional<IssueCode> code = issue_code(issue.code);
  // A code string outside the catalogue is shown as it stands.
  if (!code) return issue.code;
  if (*code == IssueCode::column_count) {
    // Records are 1-based, while field_count takes a 0-based row. Record 5 reads row 4, and a
    // record outside the table counts as 0 fields.
    std::size_t own = issue.record >= 1 && issue.record <= table.rows.size()
                          ? table.rows.field_count(issue.record - 1)
                          : 0;
    return "record has " + fields(own) + ", the header " +
           std::to_string(table.rows.field_count(0));
  }
  return std::string(info_of(*code).explanation);
}

std::string uncounted_line(const Counts& all, const std::vector<Issue>& listed_issues,
                           const IssueKind& kind, std::optional<std::uint64_t> counted) {
  const std::string kept_note =
      " were counted but are not listed: the list, like the report, keeps the first " +
      std::to_string(MAX_ISSUES) + ".";
  const std::uint64_t all_hidden = all.total() - listed_issues.size();
  // For a severity, the whole-file count comes from Counts and overrides any `counted` passed in.
  // For a code, only the caller can supply it.
  if (kind.by == IssueKind::SEVERITY) counted = all[kind.value];
  // Without a count for the kind, only the overall gap can be reported, labelled "of all kinds"
  // when a filter is on.
  if (kind.by == IssueKind::ALL || !counted) {
    if (all_hidden == 0) return {};
    return std::to_string(all_hidden) + " more issues" +
           (kind.by == IssueKind::ALL ? "" : " of all kinds") + kept_note;
  }
  std::uint64_t listed = 0;
  for (const Issue& issue : listed_issues)
    listed += (kind.by == IssueKind::SEVERITY ? issue.severity : issue.code) == kind.value &&
              (!kind.column || issue.column == *kind.column);
  const std::uint64_t hidden = *counted - listed;
  const std::string one = kind.by == IssueKind::SEVERITY ? kind.value : kind.value + " issue";
  const std::string where = kind.column ? " in column " + std::to_string(*kind.column) : "";
  // For example, 40 errors counted and 40 listed, with 10 other issues cut, gives the "Every error
  // is listed" line. With 25 errors listed, the line reads "15 more errors…".
  if (hidden == 0)
    return all_hidden == 0
               ? std::string()
               : "Every " + one + where + " is listed; the issues not listed are of other kinds.";
  return std::to_string(hidden) + " more " + one + "s" + where + kept_note;
}

PreviewSpot preview_spot(const Issue& issue, std::size_t header_fields, std::size_t shown_records) {
  const std::string record = std::to_string(issue.record);
  PreviewSpot spot;
  // Record 0 or 1 is the header. A field there marks a whole preview column, and row stays -1.
  if (issue.record <= 1) {
    if (issue.column >= 1)
      spot.column = static_cast<int>(issue.column - 1);
    else
      spot.note = "Record 1 is the header: its texts are the preview's headings.";
    return spot;
  }
  // Preview row 0 is record 2. With 100 shown records, records 2 to 101 fit, and record 102 gives
  // 100 >= 100, so it gets the note. Record is at least 2 here, so the subtraction cannot wrap.
  if (issue.record - 2 >= shown_records) {
    spot.note = "Record " + record + " is not in the preview, which shows records 2 to " +
                std::to_string(shown_records + 1) + ".";
    return spot;
  }
  spot.row = static_cast<int>(issue.record - 2);
  // A field past the header's count has no preview column, so only the row is marked, with the
  // note. Column 0 marks the whole row.
  if (issue.column > header_fields)
    spot.note = "Field " + std::to_string(issue.column) + " of record " + record +
                " is not shown: the header has " + fields(header_fields) + ".";
  else if (issue.column >= 1)
    spot.column = static_cast<int>(issue.column - 1);
  return spot;
}

}  // namespace tessary
