"""What an upload gives, as plain data: one UploadedResult per result in the instrument, with the
calibration verdicts of its two records."""
import datetime
import enum
import math
from dataclasses import dataclass
from typing import Optional, Tuple

from . import _native


class Verdict(enum.Enum):
    PASS = "PASS"
    FAIL = "FAIL"
    ADJUSTED = "ADJUSTED"  # a tag that failed as found and passed as left
    CONDITIONAL = "CONDITIONAL"  # guarded acceptance: within the uncertainty of the limit


@dataclass(frozen=True)
class Identity:
    manufacturer: str
    model: str
    serial: str
    firmware: Optional[str]  # as the instrument reported it while the session opened


@dataclass(frozen=True)
class Point:
    input: float  # applied, in the input unit
    output: float  # read, in the output unit
    expected: Optional[float]  # what the ranges and relationship give for the input
    error_pct_span: Optional[float]  # (output - expected) / |output span| * 100
    within: Optional[bool]  # within the maximum error limit; None without limits


@dataclass(frozen=True)
class Range:
    lower: Optional[float]
    upper: Optional[float]
    units: Optional[int]  # an FCI (HART) unit code
    unit_name: Optional[str]


@dataclass(frozen=True)
class Record:
    input: Range
    output: Range
    relationship: Optional[int]  # 0 linear, 1 square root
    relationship_name: Optional[str]
    num_points: int  # as the record says
    points: Tuple[Point, ...]
    aux_manufacturer: Optional[str]
    aux_model: Optional[str]
    aux_serial: Optional[str]
    ambient_temperature: Optional[float]
    ambient_units: Optional[int]
    ambient_unit_name: Optional[str]
    test_date: Optional[datetime.datetime]
    worst_error_pct_span: Optional[float]
    error_reason: Optional[str]  # why there are no errors
    verdict: Optional[Verdict]  # PASS or FAIL; None with verdict_reason
    verdict_reason: Optional[str]


@dataclass(frozen=True)
class Limits:
    point_tolerance_pct_span: float
    adjustment_limit_pct_span: float
    max_error_pct_span: float


@dataclass(frozen=True)
class UploadedResult:
    status: str  # "FCI_OK" for a result read whole
    location: Optional[str]
    tag: Optional[str]
    serial: Optional[str]
    technician: Optional[str]
    service_note: Optional[str]
    temperature_standard: int
    comm_type: int
    as_found: Optional[Record]
    as_left: Optional[Record]
    as_left_tested: bool
    limits: Optional[Limits]  # from the tags given to upload(); None with limits_reason
    limits_reason: Optional[str]
    verdict: Optional[Verdict]  # the tag's: PASS, FAIL or ADJUSTED
    verdict_reason: Optional[str]
    adjustment_needed: Optional[bool]


def _number(value: float) -> Optional[float]:
    return None if math.isnan(value) else value


def _code(value: int) -> Optional[int]:
    return None if value < 0 else value


def _answer(value: int) -> Optional[bool]:
    return None if value == _native.UNKNOWN else value == _native.YES


def _verdict(value: int) -> Optional[Verdict]:
    name = _native.VERDICTS.get(value)
    return Verdict(name) if name else None


def _date(date: _native.Date) -> Optional[datetime.datetime]:
    if date.year == 0:
        return None
    try:
        return datetime.datetime(date.year, date.month, date.day, date.hour, date.minute, date.second)
    except ValueError:
        return None  # a date the instrument wrote that is no date


def _range(value: _native.Range) -> Range:
    return Range(_number(value.lower), _number(value.upper), _code(value.units), _native.text(value.unit_name))


def _record(record: _native.Record) -> Optional[Record]:
    if not record.present:
        return None
    text = _native.text
    points = tuple(Point(p.input, p.output, _number(p.expected), _number(p.error_pct_span), _answer(p.within))
                   for p in (record.points[i] for i in range(record.point_count)))
    return Record(_range(record.input), _range(record.output), _code(record.relationship),
                  text(record.relationship_name), record.num_points, points, text(record.aux_manufacturer),
                  text(record.aux_model), text(record.aux_serial), _number(record.ambient_temperature),
                  _code(record.ambient_units), text(record.ambient_unit_name), _date(record.test_date),
                  _number(record.worst_error_pct_span), text(record.error_reason), _verdict(record.verdict),
                  text(record.verdict_reason))


def from_native(result: _native.Result) -> UploadedResult:
    text = _native.text
    limits = None
    if result.has_limits:
        limits = Limits(result.point_tolerance_pct_span, result.adjustment_limit_pct_span, result.max_error_pct_span)
    return UploadedResult(
        text(_native.library().fcic_status_name(result.status)) or "", text(result.location), text(result.tag),
        text(result.serial), text(result.technician), text(result.service_note), result.temperature_standard,
        result.comm_type, _record(result.as_found), _record(result.as_left), bool(result.as_left_tested), limits,
        text(result.limits_reason), _verdict(result.verdict), text(result.verdict_reason),
        _answer(result.adjustment_needed))
