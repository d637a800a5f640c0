#!/usr/bin/env python3
"""A calibration-management host in Python over the fciclient package: identify the
calibrator, download the test definitions of a tags file, upload every result with its
verdicts, close.

    host.py [--port N] [--class PROGID] TAGS_FILE

Exit 0 when every tag was stored and every result counted came back whole; 1 otherwise.
"""
import argparse
import sys

import fciclient


def show(name: str, record) -> None:
    if record is None:
        print("  %s: none" % name)
        return
    verdict = record.verdict.value if record.verdict else "no verdict (%s)" % record.verdict_reason
    worst = "" if record.worst_error_pct_span is None else ", worst error %+.3f %% of span" % record.worst_error_pct_span
    print("  %s: %s%s" % (name, verdict, worst))
    for point in record.points:
        error = "" if point.error_pct_span is None else "  error %+.3f %%" % point.error_pct_span
        print("    %10.4f %-6s -> %10.4f %-6s%s" % (point.input, record.input.unit_name or "", point.output,
                                                  record.output.unit_name or "", error))


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=1)
    parser.add_argument("--class", dest="class_name", default="Varek.HVC740")
    parser.add_argument("tags_file")
    arguments = parser.parse_args()
    try:
        tags = fciclient.read_tags(arguments.tags_file)
        with fciclient.Session(port=arguments.port, class_name=arguments.class_name) as session:
            identity = session.identity
            print("calibrator: %s %s, serial number %s, firmware %s" % (
                identity.manufacturer, identity.model, identity.serial, identity.firmware or "not seen"))
            for tag, location in zip(tags, session.download_all(tags)):
                print("stored %s as %s" % (tag.get("tag"), location))
            print("%d result(s) in the calibrator" % session.results_count())
            # The verdicts are judged by the limits of the test definitions sent to the field.
            for result in session.upload(limits=tags):
                print("%s (serial %s, technician %s): %s" % (
                    result.tag or "-", result.serial or "-", result.technician or "-",
                    result.verdict.value if result.verdict else "no verdict"))
                show("as found", result.as_found)
                show("as left", result.as_left)
    except fciclient.FciError as error:
        print("%s: %s" % (type(error).__name__, error), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
