"""hvcsim seen from outside: a serial client on its pty link, and its memory folder."""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import serial

HVCSIM = None  # set from the command line

PROCEDURE = (b'"NM:PT-101\rT:G\rIL:0.0 psi\rIH:100.0 psi\rOL:4.0 mA\rOH:20.0 mA\rNP:3\rMP:\r'
             b'TO:0.50%% SPAN\rIC=I\rOC=PA\rOU=16\rIU=60\rUV=1\rTA=4.00,20.00,0.00,100.00,0,0,0.50\rTF\r'
             b'TN=Enter, USER ID;\rTN=Enter, DUT S/N;\rTP=0.0,0.2500,1\rTP=50.0,0.2500,1\rTP=100.0,0.2500,1\r"')


def checksum(text):
    total = sum(b - 256 if b > 127 else b for b in text)
    rest = abs(total) % 100 * (-1 if total < 0 else 1)
    return b"%02d" % rest


class Simulator:
    def __init__(self, folder, *options):
        self.link = os.path.join(folder, "ttyHVC")
        self.memory = os.path.join(folder, "memory")
        self.process = subprocess.Popen([HVCSIM, "--link", self.link, "--memory", self.memory, *options],
                                        stdout=subprocess.PIPE, text=True)
        ready = self.process.stdout.readline().strip()
        if ready != "ready " + self.link:
            self.process.kill()
            raise AssertionError("hvcsim said %r" % ready)
        self.port = serial.Serial(self.link, 9600, timeout=3)

    def send(self, line):
        """Writes one command and returns everything the instrument sends until the line has
        been quiet for 150 ms after the first byte."""
        self.port.reset_input_buffer()
        self.port.write(line)
        got = self.port.read(1)
        while got:
            time.sleep(0.15)
            waiting = self.port.in_waiting
            if not waiting:
                break
            got += self.port.read(waiting)
        return got

    def stop(self):
        self.port.close()
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        status = self.process.wait(timeout=10)
        self.process.stdout.close()
        return status


class HvcsimTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.sims = []

    def tearDown(self):
        for sim in self.sims:
            if sim.process.poll() is None:
                sim.process.kill()
                sim.process.wait()
            sim.port.close()
            sim.process.stdout.close()
        self.folder.cleanup()

    def start(self, *options):
        sim = Simulator(self.folder.name, *options)
        self.sims.append(sim)
        return sim

    def test_identity_at_the_paced_line_rate_and_a_clean_exit(self):
        sim = self.start("--model", "Q520IS", "--firmware", "1.00", "--serial", "Q-77", "--battery", "6.9")
        self.assertTrue(sim.send(b"#RE?\r").startswith(b"RE="))
        self.assertEqual(sim.send(b"#RI?\r"), b"RI=Q520IS,1.00\r\n")
        self.assertEqual(sim.send(b"#SN?\r"), b"SN=Q-77\r\n")
        self.assertEqual(sim.send(b"#RB?\r"), b"RB=6.9\r\n")
        self.assertEqual(sim.stop(), 0)
        self.assertFalse(os.path.lexists(sim.link))

    def test_both_directions_at_the_line_rate_the_client_set_and_no_byte_early(self):
        """A transfer each way, timed from the write: the bytes per second within 1 % of the rate,
        and none sooner than the line could have carried it."""
        # A pty keeps 8 data bits and no parity whatever it is told; the rate and the stop bits
        # it takes.
        cases = (  # baud, data bits, parity, stop bits, bits a character, bytes each way
            (9600, serial.EIGHTBITS, serial.PARITY_NONE, serial.STOPBITS_ONE, 10, 2000),
            (4800, serial.EIGHTBITS, serial.PARITY_NONE, serial.STOPBITS_TWO, 11, 1000),
        )
        for baud, data_bits, parity, stop_bits, bits, count in cases:
            with self.subTest(baud=baud, bits=bits):
                sim = self.start()
                try:
                    sim.port.apply_settings({"baudrate": baud, "bytesize": data_bits, "parity": parity,
                                             "stopbits": stop_bits})
                    character = bits / baud
                    self.assertEqual(sim.send(b"#KM=R\r"), b"RE=0\r\n")
                    with open(os.path.join(sim.memory, "BIG.1"), "wb") as f:
                        f.write(b"x" * count)

                    # To the host: the file 50 ms after the command has arrived, a character at a
                    # time.
                    command = b"#MU=BIG.1\r"
                    start = time.monotonic()
                    sim.port.write(command)
                    got, times = 0, []
                    while got < count:
                        chunk = sim.port.read(max(1, sim.port.in_waiting))
                        self.assertTrue(chunk, "the file stopped after %d bytes" % got)
                        got += len(chunk)
                        times.append((time.monotonic(), got))
                    for at, received in times:
                        earliest = start + (len(command) + received) * character + 0.050
                        self.assertGreaterEqual(at, earliest, "byte %d came early" % received)
                    took = times[-1][0] - start - 0.050 - len(command) * character
                    self.assertAlmostEqual(count / took, baud / bits, delta=0.01 * baud / bits)

                    # To the instrument, written all at once and in two parts, the second half a
                    # second after the first has arrived: the answer 400 ms after the last byte
                    # has arrived. A part written after a pause starts from its own write.
                    line = b"#MD=" + b"X" * count + b"\r"
                    half = len(line) // 2
                    for parts in ([line], [line[:half], line[half:]]):
                        for number, part in enumerate(parts):
                            if number:
                                time.sleep(len(parts[0]) * character + 0.5)
                            start = time.monotonic()
                            sim.port.write(part)
                        self.assertEqual(sim.port.read(1), b"R")
                        answered = time.monotonic()
                        self.assertGreaterEqual(answered, start + (len(parts[-1]) + 1) * character + 0.400)
                        took = answered - start - 0.400 - character
                        self.assertAlmostEqual(len(parts[-1]) / took, baud / bits, delta=0.01 * baud / bits)
                        self.assertEqual(sim.port.read(6), b"E=40\r\n")  # no procedure
                    self.assertEqual(sim.stop(), 0)
                finally:
                    sim.stop()  # the next case needs the link

    def test_memory_is_the_folder(self):
        sim = self.start("--no-pacing")
        self.assertEqual(sim.send(b"#KM=R\r"), b"RE=0\r\n")
        self.assertEqual(sim.send(b"#MD=" + PROCEDURE + b"\r"), b"RE=0\r\n")
        with open(os.path.join(sim.memory, "PT-101"), "rb") as stored:
            self.assertEqual(stored.read(), PROCEDURE)
        # A file a user puts into the folder is in the instrument's memory at once.
        with open(os.path.join(sim.memory, "OLD.1"), "wb") as extra:
            extra.write(b"FILENAME\tOLD.1\r\n")
        listing = sim.send(b"#ML?\r")
        lines = listing.split(b"\r\n")
        self.assertEqual(lines[0], b"ML=2")
        self.assertEqual([line.split(b"\t")[:3] for line in lines[1:3]],
                         [[b"OLD.1", b"16", b"ASFOUND"], [b"PT-101", b"%d" % len(PROCEDURE), b"PROC"]])
        self.assertTrue(listing.endswith(b"\r\n\r\n"))
        self.assertEqual(sim.send(b"#MU=PT-101\r"), PROCEDURE)
        self.assertEqual(sim.send(b"#MU=NONE\r"), b"!RE=20\r\n")
        self.assertEqual(sim.send(b"#MW=A\r"), b"RE=0\r\n")
        self.assertEqual(os.listdir(sim.memory), [])

    def test_checksum_mode(self):
        sim = self.start("--no-pacing")
        self.assertEqual(sim.send(b"#FC=1:40\r"), b"RE=0:" + checksum(b"RE=0:") + b"\r\n")
        self.assertEqual(sim.send(b"#SN?:" + checksum(b"#SN?:") + b"\r"),
                         b"SN=74012345:" + checksum(b"SN=74012345:") + b"\r\n")
        self.assertEqual(sim.send(b"#SN?\r"), b"RE=4:" + checksum(b"RE=4:") + b"\r\n")
        self.assertEqual(sim.send(b"#FC=0\r"), b"RE=0\r\n")

    def test_field_run_results_follow_the_result_file_rules(self):
        sim = self.start("--no-pacing")
        sim.send(b"#KM=R\r")
        self.assertEqual(sim.send(b"#MD=" + PROCEDURE + b"\r"), b"RE=0\r\n")
        run = subprocess.run([HVCSIM, "field-run", "--memory", sim.memory, "--seed", "5", "PT-101"],
                             capture_output=True, text=True, timeout=30)
        self.assertEqual(run.returncode, 0, run.stderr)
        for name, other in ((b"PT-101.1", "PT-101.2"), (b"PT-101.2", "PT-101.1")):
            text = sim.send(b"#MU=" + name + b"\r")
            with open(os.path.join(sim.memory, name.decode()), "rb") as stored:
                self.assertEqual(stored.read(), text)
            result = read_result(text)
            self.assertEqual(result["FILENAME"], name)
            for key in ("DUT S/N", "USER ID", "DATE:", "TIME:", "AMBIENT TEMP"):
                self.assertTrue(result[key], key)
            self.assertTrue(result["AMBIENT TEMP"].endswith(b" C"))
            self.assertTrue(result["sensor"].isdigit(), result["sensor"])
            self.assertEqual(result["units"], (b"mA", b"psi"))
            self.assertEqual([row[1] for row in result["rows"]], [0.0, 50.0, 100.0])
            for output, applied in result["rows"]:
                self.assertAlmostEqual(output, 4.0 + 0.16 * applied, delta=0.16)
        again = subprocess.run([HVCSIM, "field-run", "--memory", sim.memory, "NOPE"],
                               capture_output=True, text=True, timeout=30)
        self.assertNotEqual(again.returncode, 0)
        self.assertIn("NOPE", again.stderr)

    def test_help_lists_every_option_and_fault(self):
        text = subprocess.run([HVCSIM, "--help"], capture_output=True, text=True, timeout=10).stdout
        for word in ("--link", "--memory", "--model", "--firmware", "--serial", "--battery", "--capacity",
                     "--no-pacing", "--fault", "field-run", "silent", "no-answer=CMD", "garbage", "slow",
                     "nul-in-transfer", "cut-listing", "chatter", "unplug-after=N", "memory-full", "error-stuck",
                     "wrong-model", "old-firmware"):
            self.assertIn(word, text)


    def test_a_link_held_by_a_running_simulator_is_refused_and_a_stale_one_replaced(self):
        first = self.start("--no-pacing")
        second = subprocess.run([HVCSIM, "--link", first.link], capture_output=True, text=True, timeout=10)
        self.assertEqual(second.returncode, 1)
        self.assertIn("held by another running simulator", second.stderr)
        self.assertEqual(first.send(b"#RE?\r"), b"RE=0\r\n")  # the first one still answers there
        first.process.kill()  # leaves its link and its pid file behind
        first.process.wait()
        self.assertTrue(os.path.islink(first.link))
        self.start("--no-pacing")
        with open(first.link + ".pid") as f:
            self.assertEqual(int(f.read()), self.sims[-1].process.pid)

    def test_field_run_refuses_a_missing_folder_and_lists_only_its_options(self):
        missing = os.path.join(self.folder.name, "no-such-memory")
        run = subprocess.run([HVCSIM, "field-run", "--memory", missing], capture_output=True, text=True, timeout=10)
        self.assertEqual(run.returncode, 1)
        self.assertIn("no memory folder " + missing, run.stderr)
        self.assertFalse(os.path.exists(missing))
        text = subprocess.run([HVCSIM, "field-run", "--help"], capture_output=True, text=True, timeout=10).stdout
        for word in ("--seed", "--tags", "--fault", "other-serial"):
            self.assertIn(word, text)
        for word in ("silent", "--link"):
            self.assertNotIn(word, text)

    def test_field_run_types_the_serial_of_the_tags_file_unless_told_otherwise(self):
        memory = os.path.join(self.folder.name, "memory")
        os.mkdir(memory)
        with open(os.path.join(memory, "PT-101"), "wb") as f:
            f.write(PROCEDURE)
        tags = os.path.join(self.folder.name, "tags.json")
        with open(tags, "w") as f:
            f.write('{"tags": [{"tag": "PT-101", "serial": "DP778812", "setup": "Isolate valve"}]}')
        typed = {}
        for options in ([], ["--tags", tags], ["--tags", tags, "--fault", "other-serial"]):
            run = subprocess.run([HVCSIM, "field-run", "--memory", memory, *options], capture_output=True,
                                 text=True, timeout=30)
            self.assertEqual(run.returncode, 0, run.stderr)
            with open(os.path.join(memory, "PT-101.1"), "rb") as f:
                typed[len(options)] = read_result(f.read())["DUT S/N"]
        self.assertEqual(typed[2], b"DP778812")
        self.assertNotEqual(typed[0], b"DP778812")  # no tags file: a serial of its own
        self.assertNotEqual(typed[4], b"DP778812")
        # A tags file that cannot be read, or is none, stops the run before it writes a result.
        os.remove(os.path.join(memory, "PT-101.1"))
        with open(os.path.join(self.folder.name, "broken.json"), "w") as f:
            f.write('{"tags": [')
        for name, reason in (("missing.json", "cannot be read"), ("broken.json", "not valid JSON")):
            path = os.path.join(self.folder.name, name)
            run = subprocess.run([HVCSIM, "field-run", "--memory", memory, "--tags", path], capture_output=True,
                                 text=True, timeout=30)
            self.assertEqual(run.returncode, 1, run.stderr)
            self.assertIn(path + ": " + reason, run.stderr)
            self.assertFalse(os.path.exists(os.path.join(memory, "PT-101.1")))
        # Each program takes only its own faults.
        for command in ([HVCSIM, "field-run", "--memory", memory, "--fault", "silent"],
                        [HVCSIM, "--fault", "other-serial"]):
            refused = subprocess.run(command, capture_output=True, text=True, timeout=10)
            self.assertEqual(refused.returncode, 2, refused.stderr)
            self.assertIn("is a fault of the", refused.stderr)


def read_result(text):
    """Reads a result file by its rules: a key's value follows the last TAB of the key's line;
    the heading line follows the RECORD TYPE line; rows start on the third line after it."""
    def value(key):
        at = text.find(key)
        end = text.find(b"\r", at)
        return text[text.rfind(b"\t", at, end) + 1:end] if at >= 0 else None

    result = {key: value(key.encode()) for key in
              ("FILENAME", "DUT S/N", "USER ID", "DATE:", "TIME:", "AMBIENT TEMP", "NO. OF POINTS", "RECORD TYPE")}
    result = {key.decode() if isinstance(key, bytes) else key: val for key, val in result.items()}
    result["FILENAME"] = value(b"FILENAME")
    at = text.find(b"(", text.find(b"PRESSURE EXT")) + 1
    result["sensor"] = text[at:text.find(b" ", at)]
    lines = text[text.find(b"RECORD TYPE"):].split(b"\r\n")

    def unit(field):
        if field.endswith(b")"):
            field = field[:-3]
        words = field.split(b" ")
        word = words.pop()
        while word[:1] in (b"2", b"4", b"6") and words:
            word = words.pop() + b" " + word
        return word

    headings = lines[1].split(b"\t")
    if result["RECORD TYPE"] == b"1":
        result["units"] = (unit(headings[1]), unit(headings[1]))
    else:
        result["units"] = (unit(headings[0]), unit(headings[1]))
    count = int(result["NO. OF POINTS"])
    result["rows"] = [tuple(float(field) for field in line.split(b"\t")[:2]) for line in lines[3:3 + count]]
    return result


if __name__ == "__main__":
    HVCSIM = sys.argv.pop(1)
    unittest.main(verbosity=2)
