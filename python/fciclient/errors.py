"""One exception type per kind of failure. Each carries the status (its number and name, e.g.
FCI_COMM_ERROR) and the explanation fci prints for the same failure: what was not done, why,
and what to check."""
from typing import Optional


class FciError(Exception):
    """A call of the driver or of libfciclient that did not do its job."""

    def __init__(self, status: int, name: str, explanation: str):
        super().__init__(explanation)
        self.status = status
        self.name = name
        self.explanation = explanation

    def __str__(self) -> str:
        return "%s (%s)" % (self.explanation, self.name)


class DriverNotAvailable(FciError):
    """The driver class cannot be created: not registered, its module missing or unloadable, the
    registry hive unreadable."""


class SessionNotOpened(FciError):
    """No session opened on the port: the port did not open, or no instrument the driver takes
    answered there."""


class FirmwareTooOld(SessionNotOpened):
    """The instrument's firmware is older than the driver works with (FCI_REVISION_ERROR)."""


class TagRefused(FciError):
    """The driver refused a test definition (a range, a unit, a text the instrument cannot take)."""


class TagsError(FciError):
    """A tags file or tag that does not read (FCIC_BAD_TAGS); nothing was sent."""


class MemoryFull(FciError):
    """The instrument's memory is full beyond its usable share (FCI_MEM_FULL)."""


class CommunicationError(FciError):
    """No usable answer came from the instrument (FCI_COMM_ERROR) during a session."""


class UploadIncomplete(FciError):
    """The upload did not deliver every result the instrument held whole."""


# The refusals of a test definition: ranges, units, types, relationship, probe, points, texts.
_TAG_REFUSALS = set(range(9, 27)) | {31, 32, 33, 34}


def error_for(status: int, name: str, explanation: str, opening: bool = False) -> FciError:
    kind: Optional[type] = None
    if 100 <= status <= 103:
        kind = DriverNotAvailable
    elif status == 3:
        kind = FirmwareTooOld
    elif opening:
        kind = SessionNotOpened
    elif status == 105:
        kind = TagsError
    elif status == 27:
        kind = MemoryFull
    elif status in _TAG_REFUSALS:
        kind = TagRefused
    elif status == 2:
        kind = CommunicationError
    return (kind or FciError)(status, name, explanation)
