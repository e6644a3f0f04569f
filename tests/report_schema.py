#!/usr/bin/python3
"""The report's JSON Schema (docs/report.schema.json) held against reports.

  report_schema.py SCHEMA FOLDER   validates every *.json report the tests kept in FOLDER (there
                                   must be some) and names each one that fails
  report_schema.py SCHEMA --broken checks that each report of a table of broken ones fails

Debian's python3-jsonschema does the validating (Draft 2020-12).
"""
import copy
import json
import pathlib
import sys

import jsonschema

SHA = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"

# A valid report with an export, from which each broken one differs by one change.
VALID = {
    "version": "0.1.1",
    "input_sha256": SHA,
    "encoding": "utf-8-sig",
    "delimiter": ";",
    "data_rows": 3,
    "columns": 2,
    "valid_structure": True,
    "issue_counts": {"warning": 2},
    "issues": [
        {"severity": "warning", "code": "leading_zero", "record": 2, "column": 1},
        {"severity": "warning", "code": "duplicate_record", "record": 4, "column": 0},
    ],
    "issue_details_truncated": False,
    "export": {
        "output_sha256": SHA,
        "format": "csv",
        "decimal_columns_count": 1,
        "neutralize": True,
    },
}


def changed(change):
    report = copy.deepcopy(VALID)
    change(report)
    return report


def invalid_with_errors(report):
    del report["export"]
    report["valid_structure"] = False
    report["issue_counts"] = {"error": 1}
    report["issues"] = [{"severity": "error", "code": "column_count", "record": 3, "column": 0}]


def set_(path, value):
    def change(report):
        *parents, last = path
        target = report
        for key in parents:
            target = target[key]
        target[last] = value

    return change


def delete(key):
    return lambda report: report.pop(key)


def issue(**fields):
    def change(report):
        report["issues"][0].update(fields)

    return change


BROKEN = [
    ("a key missing", delete("issue_details_truncated")),
    ("a key of no report", set_(["rows"], [])),
    ("another version", set_(["version"], "0.2.0")),
    ("a digest in capitals", set_(["input_sha256"], SHA.upper())),
    ("a short digest", set_(["input_sha256"], SHA[:63])),
    ("an encoding name of no choice", set_(["encoding"], "latin1")),
    ("a delimiter name instead of its character", set_(["delimiter"], "semicolon")),
    ("a data_rows beyond the limit", set_(["data_rows"], 100001)),
    ("no columns", set_(["columns"], 0)),
    ("a count as text", set_(["issue_counts", "warning"], "2")),
    ("a count of zero", set_(["issue_counts", "error"], 0)),
    ("a severity of no choice", set_(["issue_counts", "notice"], 1)),
    ("a listed warning not counted", set_(["issue_counts"], {})),
    ("an error counted in a valid structure", set_(["issue_counts", "error"], 1)),
    ("invalid without an error", set_(["valid_structure"], False)),
    ("an export of an invalid structure", lambda r: (invalid_with_errors(r), r.update(export=VALID["export"]))),
    ("an issue code of no check", issue(code="trailing_zero")),
    ("an issue with the wrong severity", issue(severity="error")),
    ("an issue with a key more", issue(value="007")),
    ("an issue of record 0", issue(record=0)),
    ("a field issue on the whole record", issue(column=0)),
    ("a data-record check on the header", issue(record=1)),
    ("a header issue on a field", lambda r: r["issues"].insert(
        0, {"severity": "error", "code": "empty_header", "record": 1, "column": 2})),
    ("truncated with fewer than 1,000 listed", set_(["issue_details_truncated"], True)),
    ("an export format of no choice", set_(["export", "format"], "ods")),
    ("an xlsx export that neutralized", set_(["export", "format"], "xlsx")),
    ("an export summary without its digest", lambda r: r["export"].pop("output_sha256")),
]


def validator(schema_path):
    schema = json.loads(pathlib.Path(schema_path).read_text(encoding="utf-8"))
    jsonschema.Draft202012Validator.check_schema(schema)
    return jsonschema.Draft202012Validator(schema)


def check_broken(check):
    failures = [f"the schema does not hold against the valid report: {e.message}"
                for e in check.iter_errors(VALID)]
    for name, change in BROKEN:
        if check.is_valid(changed(change)):
            failures.append(f"the schema accepts {name}")
    return failures


def check_folder(check, folder):
    reports = sorted(pathlib.Path(folder).glob("*.json"))
    if not reports:
        return [f"no report was kept in {folder}"]
    failures = []
    for path in reports:
        try:
            report = json.loads(path.read_text(encoding="ascii"))
        except (UnicodeDecodeError, json.JSONDecodeError) as e:
            failures.append(f"{path.name}: not an ASCII JSON text: {e}")
            continue
        for error in check.iter_errors(report):
            where = "/".join(str(p) for p in error.absolute_path) or "(the report)"
            failures.append(f"{path.name}: {where}: {error.message}")
    print(f"{len(reports)} reports checked")
    return failures


def main(args):
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    check = validator(args[0])
    failures = check_broken(check) if args[1] == "--broken" else check_folder(check, args[1])
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
