"""A session on the calibrator: opened by the constructor, closed by close() or at the end of a
with block, as a serial port of pyserial is."""
import ctypes
import json
import os
from typing import Any, Dict, Iterable, Iterator, List, Mapping, Optional, Union

from . import _native
from .errors import FciError, UploadIncomplete, error_for
from .results import Identity, UploadedResult, from_native

# A test definition: one entry of a tags file ({"tags": [TAG, ...]}) as a dict.
Tag = Mapping[str, Any]
TagsArgument = Union[str, "os.PathLike[str]", Iterable[Tag], None]


def _raise(status: int, opening: bool = False) -> None:
    lib = _native.library()
    name = _native.text(lib.fcic_status_name(status)) or ""
    raise error_for(status, name, _native.last_message(), opening)


class _Tags:
    """A list of test definitions read by the library, freed when the block ends."""

    def __init__(self, tags: Union[str, "os.PathLike[str]", Iterable[Tag]]):
        lib = _native.library()
        self.pointer = ctypes.c_void_p()
        if isinstance(tags, (str, os.PathLike)):
            status = lib.fcic_tags_read(os.fsencode(tags), ctypes.byref(self.pointer))
        else:
            text = json.dumps({"tags": [dict(tag) for tag in tags]})
            status = lib.fcic_tags_parse(text.encode("utf-8"), ctypes.byref(self.pointer))
        if status != _native.OK:
            _raise(status)

    def __len__(self) -> int:
        return _native.library().fcic_tags_count(self.pointer)

    def name(self, index: int) -> str:
        return _native.text(_native.library().fcic_tags_name(self.pointer, index)) or "-"

    def __enter__(self) -> "_Tags":
        return self

    def __exit__(self, *exception: object) -> None:
        _native.library().fcic_free(self.pointer)


def read_tags(path: Union[str, "os.PathLike[str]"]) -> List[Dict[str, Any]]:
    """The entries of a tags file, each a dict to give to download(). The file is checked as
    fci checks it: TagsError, naming the tag and field, for anything that does not read."""
    with _Tags(path):
        pass
    with open(path, encoding="utf-8") as f:
        entries: List[Dict[str, Any]] = json.load(f)["tags"]
    return entries


class Session:
    """A session on COM`port` through the driver class `class_name`.

    Raises DriverNotAvailable when the class cannot be created, SessionNotOpened (FirmwareTooOld
    for an old firmware) when no session opens. One thread at a time: a call while another
    thread is inside one raises FciError with the name FCIC_BUSY."""

    def __init__(self, port: int = 1, class_name: str = "Varek.HVC740"):
        lib = _native.library()
        self.port = port
        self._handle: Optional[ctypes.c_void_p] = None
        handle = ctypes.c_void_p()
        status = lib.fcic_create(class_name.encode("utf-8"), ctypes.byref(handle))
        if status != _native.OK:
            _raise(status)
        status = lib.fcic_open(handle, port)
        if status != _native.OK:
            message = _native.last_message()
            lib.fcic_release(handle)
            raise error_for(status, _native.text(lib.fcic_status_name(status)) or "", message, opening=True)
        self._handle = handle

    def _call(self, function: str, *arguments: Any, accept: Iterable[int] = ()) -> int:
        if self._handle is None:
            raise FciError(107, "FCIC_NO_SESSION", "the session is closed")
        status: int = getattr(_native.library(), function)(self._handle, *arguments)
        if status != _native.OK and status not in accept:
            _raise(status)
        return status

    @property
    def session_id(self) -> int:
        return _native.library().fcic_session_id(self._handle) if self._handle is not None else 0

    @property
    def identity(self) -> Identity:
        """The instrument's identity, asked of it again (GetId)."""
        out = _native.Identity()
        self._call("fcic_get_id", ctypes.byref(out))
        return Identity(out.manufacturer.decode("utf-8"), out.model.decode("utf-8"), out.serial.decode("utf-8"),
                        out.firmware.decode("utf-8") or None)

    def results_count(self) -> int:
        """The results (as-found files) in the instrument's memory."""
        count = ctypes.c_int32()
        self._call("fcic_results_count", ctypes.byref(count))
        return count.value

    def clear_memory(self) -> None:
        """Erases the instrument's memory, procedures and results alike."""
        self._call("fcic_clear_memory")

    def validate(self, tag: Tag) -> None:
        """Whether the instrument can run `tag` (ValidateTag); TagRefused says why not."""
        with _Tags([tag]) as tags:
            self._call("fcic_validate_tag", tags.pointer, 0)

    def download(self, tag: Tag) -> str:
        """Stores one test definition in the instrument; returns its name there."""
        return self.download_all([tag])[0]

    def download_all(self, tags: Iterable[Tag]) -> List[str]:
        """Stores every test definition in one download; returns their names in the instrument.
        The first refusal raises, after the download was finished: the tags before it are
        stored."""
        with _Tags(tags) as listed:
            self._call("fcic_start_download", accept=(_native.MEM_HAS_DATA,))
            locations: List[str] = []
            try:
                for index in range(len(listed)):
                    location = ctypes.create_string_buffer(_native.TEXT_SIZE)
                    self._call("fcic_download_tag", listed.pointer, index, location, len(location))
                    locations.append(location.value.decode("utf-8"))
            finally:
                status = _native.library().fcic_finish_download(self._handle)
            if status != _native.OK:
                _raise(status)
            return locations

    def upload(self, limits: TagsArgument = None) -> Iterator[UploadedResult]:
        """Every result in the instrument, one by one, with the verdicts against `limits` (the
        tags sent to the field: a tags file, or entries as dicts; None: errors, no verdicts).

        A result not read whole comes with its status; once the driver reached the end, an
        upload that did not deliver every result counted before it raises UploadIncomplete.
        Leaving the loop early aborts the upload."""
        lib = _native.library()
        if limits is not None:
            with _Tags(limits) as tags:
                self._call("fcic_set_limits", tags.pointer)
        else:
            self._call("fcic_set_limits", None)
        counted = self.results_count()
        self._call("fcic_start_upload", accept=(_native.MEM_EMPTY,))
        problems: List[str] = []
        first_failure = "FCI_FAILED"
        whole = 0
        finished = False
        try:
            while True:
                result = ctypes.POINTER(_native.Result)()
                status = lib.fcic_upload_next(self._handle, ctypes.byref(result))
                if status == _native.END_OF_UPLOAD:
                    break
                if not result:
                    _raise(status)
                try:
                    uploaded = from_native(result.contents)
                finally:
                    lib.fcic_free(result)
                if status == _native.OK:
                    whole += 1
                else:
                    first_failure = uploaded.status if not problems else first_failure
                    problems.append(_native.last_message())
                yield uploaded
            finished = True
        finally:
            if not finished:
                lib.fcic_abort_upload(self._handle)
        self._call("fcic_finish_upload")
        if whole < counted:
            problems.append("%d of the %d results in the instrument came back whole" % (whole, counted))
        if problems:
            status = lib.fcic_status_name  # the number of the first failure's name
            number = next((n for n in range(36) if _native.text(status(n)) == first_failure), 1)
            raise UploadIncomplete(number, first_failure, "\n".join(problems))

    def close(self) -> None:
        """Returns the instrument to local mode and closes the session; again does nothing."""
        if self._handle is None:
            return
        handle, self._handle = self._handle, None
        lib = _native.library()
        status = lib.fcic_close(handle)
        message = _native.last_message()
        lib.fcic_release(handle)
        if status != _native.OK:
            raise error_for(status, _native.text(lib.fcic_status_name(status)) or "", message)

    def __enter__(self) -> "Session":
        return self

    def __exit__(self, *exception: object) -> None:
        self.close()

    def __del__(self) -> None:
        # A session never closed: the driver object is released (which closes the session).
        if getattr(self, "_handle", None) is not None and _native.library is not None:
            try:
                _native.library().fcic_release(self._handle)
            except Exception:
                pass  # the interpreter is shutting down
