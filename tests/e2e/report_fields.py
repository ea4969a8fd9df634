#!/usr/bin/python3
"""Reads a report of instconf-check in JSON or SARIF, as a tool that consumes it would.

  report_fields.py json REPORT          every field, one "path=value" line each
  report_fields.py sarif REPORT SCHEMA  the same, after the report validates against SCHEMA

Exits 1 with the reason when the report is not one JSON value, holds a key twice, or does
not validate.
"""
import json
import sys

import jsonschema


def without_duplicates(pairs):
    keys = [key for key, _ in pairs]
    for key in keys:
        if keys.count(key) > 1:
            raise ValueError(f"the key {key!r} is there twice")
    return dict(pairs)


def fields(value, path=""):
    if isinstance(value, dict):
        for key, item in value.items():
            yield from fields(item, f"{path}.{key}" if path else key)
    elif isinstance(value, list):
        yield f"{path}.length={len(value)}"
        for index, item in enumerate(value):
            yield from fields(item, f"{path}[{index}]")
    else:
        yield f"{path}={json.dumps(value, ensure_ascii=False)}"


def main():
    kind, report = sys.argv[1], sys.argv[2]
    try:
        with open(report, encoding="utf-8") as text:
            document = json.load(text, object_pairs_hook=without_duplicates)
        if kind == "sarif":
            with open(sys.argv[3], encoding="utf-8") as text:
                schema = json.load(text)
            validator = jsonschema.validators.validator_for(schema)
            validator(schema, format_checker=jsonschema.FormatChecker()).validate(document)
    except (ValueError, jsonschema.ValidationError) as error:
        print(f"{report}: {error}")
        return 1
    for line in fields(document):
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
