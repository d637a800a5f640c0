"""The package against hvcsim on a pty, with the driver registered in a hive of the tests' own.

Set FCI_TEST_FCI and FCI_TEST_HVCSIM to the programs, and FCI_CLIENT_LIBRARY to libfciclient
(the test command of the build does all three). The simulator, its hive and COM1 are the same
for every test of a run: the library reads the hive and the port map of this process."""
import os
import shutil
import sys
import tempfile

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "support"))
from simulated_calibrator import SimulatedCalibrator  # noqa: E402

EXAMPLE_TAGS = os.path.join(HERE, "..", "..", "examples", "tags.json")


@pytest.fixture(scope="session")
def calibrator():
    for variable in ("FCI_TEST_FCI", "FCI_TEST_HVCSIM", "FCI_CLIENT_LIBRARY"):
        if not os.environ.get(variable):
            pytest.fail("%s is not set (see conftest.py)" % variable)
    folder = tempfile.mkdtemp(prefix="fci-python-")
    with SimulatedCalibrator(folder, os.environ["FCI_TEST_HVCSIM"], os.environ["FCI_TEST_FCI"]) as simulated:
        saved = dict(os.environ)
        os.environ.update(simulated.env)
        try:
            yield simulated
        finally:
            os.environ.clear()
            os.environ.update(saved)
    shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture
def tags():
    import fciclient
    return fciclient.read_tags(EXAMPLE_TAGS)
