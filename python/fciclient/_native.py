"""libfciclient through ctypes: the C declarations of fciclient.h, and the library found.

The library is looked for in FCI_CLIENT_LIBRARY (a path), then where pkg-config found it when
this package was built, then by the system's loader (libfciclient.so.1 on its search path)."""
import ctypes
import os
from typing import Optional

from . import _installed

c_status = ctypes.c_int32
TEXT_SIZE = 64


class Identity(ctypes.Structure):
    _fields_ = [("manufacturer", ctypes.c_char * TEXT_SIZE), ("model", ctypes.c_char * TEXT_SIZE),
                ("serial", ctypes.c_char * TEXT_SIZE), ("firmware", ctypes.c_char * TEXT_SIZE)]


class Date(ctypes.Structure):
    _fields_ = [(name, ctypes.c_uint16) for name in ("year", "month", "day", "hour", "minute", "second")]


class Point(ctypes.Structure):
    _fields_ = [("input", ctypes.c_double), ("output", ctypes.c_double), ("expected", ctypes.c_double),
                ("error_pct_span", ctypes.c_double), ("within", ctypes.c_int32)]


class Range(ctypes.Structure):
    _fields_ = [("lower", ctypes.c_double), ("upper", ctypes.c_double), ("units", ctypes.c_int32),
                ("unit_name", ctypes.c_char_p)]


class Record(ctypes.Structure):
    _fields_ = [("present", ctypes.c_int32), ("input", Range), ("output", Range), ("relationship", ctypes.c_int32),
                ("relationship_name", ctypes.c_char_p), ("num_points", ctypes.c_int32),
                ("point_count", ctypes.c_size_t), ("points", ctypes.POINTER(Point)),
                ("aux_manufacturer", ctypes.c_char_p), ("aux_model", ctypes.c_char_p),
                ("aux_serial", ctypes.c_char_p), ("ambient_temperature", ctypes.c_double),
                ("ambient_units", ctypes.c_int32), ("ambient_unit_name", ctypes.c_char_p), ("test_date", Date),
                ("worst_error_pct_span", ctypes.c_double), ("error_reason", ctypes.c_char_p),
                ("verdict", ctypes.c_int32), ("verdict_reason", ctypes.c_char_p)]


class Result(ctypes.Structure):
    _fields_ = [("status", c_status), ("location", ctypes.c_char_p), ("tag", ctypes.c_char_p),
                ("serial", ctypes.c_char_p), ("technician", ctypes.c_char_p), ("service_note", ctypes.c_char_p),
                ("temperature_standard", ctypes.c_int32), ("comm_type", ctypes.c_int32), ("as_found", Record),
                ("as_left", Record), ("as_left_tested", ctypes.c_int32), ("has_limits", ctypes.c_int32),
                ("point_tolerance_pct_span", ctypes.c_double), ("adjustment_limit_pct_span", ctypes.c_double),
                ("max_error_pct_span", ctypes.c_double), ("limits_reason", ctypes.c_char_p),
                ("verdict", ctypes.c_int32), ("verdict_reason", ctypes.c_char_p),
                ("adjustment_needed", ctypes.c_int32)]


# Statuses the package names (the rest by fcic_status_name).
OK = 0
COMM_ERROR = 2
REVISION_ERROR = 3
MEM_FULL = 27
MEM_EMPTY = 28
MEM_HAS_DATA = 29
END_OF_UPLOAD = 30
NOT_REGISTERED, MODULE_NOT_FOUND, MODULE_ERROR, REGISTRY_ERROR = 100, 101, 102, 103
BAD_TAGS = 105
YES, NO, UNKNOWN = 1, 0, -1
VERDICTS = {1: "PASS", 2: "FAIL", 3: "ADJUSTED", 4: "CONDITIONAL"}

_driver = ctypes.c_void_p
_tags = ctypes.c_void_p
_SIGNATURES = {
    "fcic_version": (ctypes.c_char_p, []),
    "fcic_status_name": (ctypes.c_char_p, [c_status]),
    "fcic_status_text": (ctypes.c_char_p, [c_status]),
    "fcic_last_message": (ctypes.c_size_t, [ctypes.c_char_p, ctypes.c_size_t]),
    "fcic_create": (c_status, [ctypes.c_char_p, ctypes.POINTER(_driver)]),
    "fcic_release": (None, [_driver]),
    "fcic_open": (c_status, [_driver, ctypes.c_int]),
    "fcic_close": (c_status, [_driver]),
    "fcic_session_id": (ctypes.c_int32, [_driver]),
    "fcic_get_id": (c_status, [_driver, ctypes.POINTER(Identity)]),
    "fcic_results_count": (c_status, [_driver, ctypes.POINTER(ctypes.c_int32)]),
    "fcic_clear_memory": (c_status, [_driver]),
    "fcic_tags_read": (c_status, [ctypes.c_char_p, ctypes.POINTER(_tags)]),
    "fcic_tags_parse": (c_status, [ctypes.c_char_p, ctypes.POINTER(_tags)]),
    "fcic_tags_count": (ctypes.c_size_t, [_tags]),
    "fcic_tags_name": (ctypes.c_char_p, [_tags, ctypes.c_size_t]),
    "fcic_validate_tag": (c_status, [_driver, _tags, ctypes.c_size_t]),
    "fcic_start_download": (c_status, [_driver]),
    "fcic_download_tag": (c_status, [_driver, _tags, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t]),
    "fcic_finish_download": (c_status, [_driver]),
    "fcic_abort_download": (c_status, [_driver]),
    "fcic_result_size": (ctypes.c_size_t, []),
    "fcic_set_limits": (c_status, [_driver, _tags]),
    "fcic_start_upload": (c_status, [_driver]),
    "fcic_upload_next": (c_status, [_driver, ctypes.POINTER(ctypes.POINTER(Result))]),
    "fcic_finish_upload": (c_status, [_driver]),
    "fcic_abort_upload": (c_status, [_driver]),
    "fcic_free": (None, [ctypes.c_void_p]),
}

_library: Optional[ctypes.CDLL] = None


def _candidates():
    named = os.environ.get("FCI_CLIENT_LIBRARY")
    if named:
        return [named]
    return [path for path in (_installed.LIBRARY, "libfciclient.so.1") if path]


def library() -> ctypes.CDLL:
    """The library with every function declared; loaded on first use."""
    global _library
    if _library is not None:
        return _library
    problems = []
    for candidate in _candidates():
        try:
            loaded = ctypes.CDLL(candidate)
            break
        except OSError as problem:
            problems.append(str(problem))
    else:
        raise ImportError("libfciclient cannot be loaded (" + "; ".join(problems) + "): install it (cmake --install) "
                          "and build this package against it, or name it in FCI_CLIENT_LIBRARY")
    for name, (result, arguments) in _SIGNATURES.items():
        function = getattr(loaded, name)
        function.restype = result
        function.argtypes = arguments
    if loaded.fcic_result_size() != ctypes.sizeof(Result):
        raise ImportError("libfciclient %s lays out its results differently from this package (%d bytes, not %d)"
                          % (loaded.fcic_version().decode(), loaded.fcic_result_size(), ctypes.sizeof(Result)))
    _library = loaded
    return loaded


def text(value: Optional[bytes]) -> Optional[str]:
    return None if value is None else value.decode("utf-8")


def last_message() -> str:
    lib = library()
    size = lib.fcic_last_message(None, 0) + 1
    buffer = ctypes.create_string_buffer(size)
    lib.fcic_last_message(buffer, size)
    return buffer.value.decode("utf-8")
