"""Sessions, downloads and uploads through the package, and its failures as fci reports them."""
import copy
import dataclasses
import json
import os
import subprocess

import pytest

import fciclient


def fci_says(calibrator, *arguments):
    """What fci prints for the same job: its lines on standard output, and those on standard error
    without their "fci: " prefixes."""
    run = subprocess.run([calibrator.fci, *arguments], env=calibrator.env, capture_output=True, text=True,
                         timeout=300)
    assert run.returncode != 0, run.stdout
    return run.stdout.splitlines() + [line[len("fci: "):] for line in run.stderr.splitlines()
                                      if line.startswith("fci: ")]


def test_a_whole_job_yields_every_result_with_its_verdicts(calibrator, tags):
    with fciclient.Session(port=1) as session:
        assert session.session_id != 0
        identity = session.identity
        assert (identity.manufacturer, identity.model, identity.serial, identity.firmware) == \
            ("Varek", "HVC740", "74012345", "V2.30")
        session.clear_memory()
        assert session.download_all(tags) == ["PT-101", "FT-201", "PG-301"]
        assert list(session.upload(limits=tags)) == []
        calibrator.field_run(seed=2)
        assert session.results_count() == 3
        # Leaving the loop early aborts the upload; the session goes on.
        for _ in session.upload(limits=tags):
            break
        without_limits = list(session.upload())
        results = list(session.upload(limits=tags))
    assert session.session_id == 0
    # Without limits: the errors, but no verdicts.
    assert len(without_limits) == 3
    for result in without_limits:
        assert result.limits is None and result.limits_reason
        assert result.verdict is None and result.as_found.verdict is None
        assert result.as_found.worst_error_pct_span is not None
    assert sorted(r.tag for r in results) == ["FT-201", "PG-301", "PT-101"]
    points = {t["tag"]: len(t["test"]["points"]) for t in tags}
    for result in results:
        assert result.status == "FCI_OK"
        assert result.limits is not None and result.limits_reason is None
        assert isinstance(result.verdict, fciclient.Verdict)
        for record in (result.as_found, result.as_left):
            assert record.verdict in (fciclient.Verdict.PASS, fciclient.Verdict.FAIL)
            assert len(record.points) == record.num_points == points[result.tag]
            assert all(p.error_pct_span is not None and p.within is not None for p in record.points)
            assert record.test_date is not None
        # The tag's verdict follows from its records, as the calibration library rules.
        found, left = result.as_found.verdict, result.as_left.verdict
        expected = {(fciclient.Verdict.PASS, fciclient.Verdict.PASS): fciclient.Verdict.PASS,
                    (fciclient.Verdict.FAIL, fciclient.Verdict.PASS): fciclient.Verdict.ADJUSTED}
        assert result.verdict == expected.get((found, left), fciclient.Verdict.FAIL)
    # Frozen plain data, for a host to keep.
    with pytest.raises(dataclasses.FrozenInstanceError):
        results[0].tag = "X"


def test_a_refused_tag_raises_with_its_status_and_fcis_words(calibrator, tags, tmp_path):
    bad = copy.deepcopy(tags[0])
    bad["tag"] = "PT-9"
    bad["input"]["units"] = 9999
    with fciclient.Session() as session:
        with pytest.raises(fciclient.TagRefused) as refused:
            session.download(bad)
        with pytest.raises(fciclient.TagRefused) as invalid:
            session.validate(bad)
    assert refused.value.name == invalid.value.name == "FCI_ERR_IN_UNITS"
    path = tmp_path / "bad.json"
    path.write_text(json.dumps({"tags": [bad]}))
    assert refused.value.explanation in fci_says(calibrator, "download", str(path))
    assert str(refused.value).endswith("(FCI_ERR_IN_UNITS)")


def test_tags_that_do_not_read_are_refused_before_anything_is_sent(calibrator, tmp_path):
    path = tmp_path / "tags.json"
    path.write_text('{"tags": [{"tag": "A", "test": {"points": "many"}}]}')
    with pytest.raises(fciclient.TagsError) as error:
        fciclient.read_tags(path)
    assert error.value.name == "FCIC_BAD_TAGS"
    assert error.value.explanation.startswith(str(path) + ": tag 0")


@pytest.mark.parametrize("port, kind, name", [
    (2, fciclient.SessionNotOpened, "FCI_COMM_ERROR"),  # COM2 leads to a device that does not exist
])
def test_no_session_raises_what_fci_says(calibrator, port, kind, name):
    os.environ["FCI_COM%d" % port] = "/nonexistent/tty"
    calibrator.env["FCI_COM%d" % port] = "/nonexistent/tty"
    with pytest.raises(kind) as error:
        fciclient.Session(port=port)
    assert error.value.name == name
    assert error.value.explanation.splitlines() == fci_says(calibrator, "id", "--port", str(port))


def test_a_class_not_registered_is_no_driver(calibrator):
    with pytest.raises(fciclient.DriverNotAvailable) as error:
        fciclient.Session(class_name="Nobody.Here")
    assert error.value.name == "FCIC_NOT_REGISTERED"
    assert error.value.explanation.splitlines() == fci_says(calibrator, "id", "--class", "Nobody.Here")


def test_the_package_ships_its_type_hints():
    assert os.path.exists(os.path.join(os.path.dirname(fciclient.__file__), "py.typed"))


def test_an_upload_that_misses_a_result_raises_after_the_rest(calibrator, tags):
    with fciclient.Session() as session:
        session.clear_memory()
        session.download_all(tags)
        calibrator.field_run(seed=3)
        # A result file cut short in the instrument, as a transfer that broke off leaves it.
        path = os.path.join(calibrator.memory, "FT-201.1")
        with open(path, "rb") as f:
            text = f.read()
        with open(path, "wb") as f:
            f.write(text[:len(text) // 3])
        uploaded = []
        with pytest.raises(fciclient.UploadIncomplete) as incomplete:
            for result in session.upload(limits=tags):
                uploaded.append(result)
    statuses = {r.tag: r.status for r in uploaded}
    assert statuses == {"FT-201": "FCI_FAILED", "PG-301": "FCI_OK", "PT-101": "FCI_OK"}
    cut = next(r for r in uploaded if r.tag == "FT-201")
    assert cut.as_found is None and cut.as_left is None, "no reading that did not come whole"
    assert incomplete.value.name == "FCI_FAILED"
    assert incomplete.value.explanation.splitlines() == [
        "tag FT-201 was not read whole: the driver could not do it: a record was missing or the instrument "
        "refused the command",
        "2 of the 3 results in the instrument came back whole"]

