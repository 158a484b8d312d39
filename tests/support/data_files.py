#!/usr/bin/env python3
"""Reads the reports' data files with Python's own readers, for the tests.

    data_files.py csv FILE             the rows of FILE as a JSON array of arrays
    data_files.py validate SCHEMA FILE the JSON document FILE checked against
                                       the JSON Schema SCHEMA; exit status 1 and
                                       the reason when it does not hold
"""
import csv
import json
import sys


def read_csv(path):
    # newline="" lets the reader see the CR LF row ends and line breaks inside
    # quoted fields as RFC 4180 has them; a byte that is not UTF-8 fails.
    with open(path, newline="", encoding="utf-8", errors="strict") as f:
        rows = list(csv.reader(f, strict=True))
    json.dump(rows, sys.stdout, ensure_ascii=False)


def validate(schema_path, path):
    import jsonschema

    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    with open(path, encoding="utf-8") as f:
        document = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    errors = sorted(jsonschema.Draft202012Validator(schema).iter_errors(document), key=str)
    for error in errors:
        print("/".join(str(p) for p in error.absolute_path) + ": " + error.message)
    return 1 if errors else 0


def main(argv):
    if len(argv) == 3 and argv[1] == "csv":
        read_csv(argv[2])
        return 0
    if len(argv) == 4 and argv[1] == "validate":
        return validate(argv[2], argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
