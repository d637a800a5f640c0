"""The field calibrator driver from Python, over libfciclient:

    from fciclient import Session, read_tags

    tags = read_tags("examples/tags.json")
    with Session(port=1) as session:
        print(session.identity)
        session.download_all(tags)
        for result in session.upload(limits=tags):
            print(result.tag, result.verdict)
"""
from .errors import (CommunicationError, DriverNotAvailable, FciError, FirmwareTooOld, MemoryFull,
                     SessionNotOpened, TagRefused, TagsError, UploadIncomplete)
from .results import Identity, Limits, Point, Range, Record, UploadedResult, Verdict
from .session import Session, Tag, read_tags

__version__ = "1.3.12"

__all__ = [
    "CommunicationError", "DriverNotAvailable", "FciError", "FirmwareTooOld", "Identity", "Limits", "MemoryFull",
    "Point", "Range", "Record", "Session", "SessionNotOpened", "Tag", "TagRefused", "TagsError", "UploadIncomplete",
    "UploadedResult", "Verdict", "read_tags",
]
